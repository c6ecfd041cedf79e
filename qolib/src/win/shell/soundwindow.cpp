// The window that DirectSound cooperates with. A game has its engine window; a program
// that starts sound without one (a tool, a test, the editor before its canvas) gets a
// hidden window that the platform data owns, because DirectSound refuses a null window.
#include "core/base/log.h"
#include "platform/win32/handleapi.h"
#include "platform/win32/winuser.h"
#include "win/shell/platformdata.h"

namespace {

const char kSoundWindowClass[] = "QoSoundWindow";

bool RegisterSoundWindowClass(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = kSoundWindowClass;
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND TPlatformData::GetSoundWindow() {
  if (mWindow) return mWindow;
  if (mSoundWindow && IsWindow(mSoundWindow)) return mSoundWindow;
  mSoundWindow = nullptr;
  if (!RegisterSoundWindowClass(mInstance)) {
    LogPrintf("The sound window class could not be registered (error %u)", GetLastError());
    return nullptr;
  }
  mSoundWindow = CreateWindowExA(0, kSoundWindowClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, mInstance,
                                 nullptr);
  if (!mSoundWindow) LogPrintf("The sound window could not be created (error %u)", GetLastError());
  return mSoundWindow;
}

void TPlatformData::DestroySoundWindow() {
  if (mSoundWindow && IsWindow(mSoundWindow)) DestroyWindow(mSoundWindow);
  mSoundWindow = nullptr;
}
