/*
 * Joins call texts from WM_USER messages of eight bytes each. The static procedure finds the
 * object for a window in gWindows and passes the two parameters to OnPiece(), which collects bytes
 * until a zero byte ends the call. Posted pieces wait in the queue until Pump() runs. TakeCalls()
 * pumps first but TakeMessageCounts() does not, so the counts are taken after the calls.
 */
#include "hostwindow.h"

#include <cstdio>
#include <map>

namespace {

constexpr const char* kClassName = "QoTestPortalHost";
std::map<HWND, TTestHostWindow*> gWindows;

}  // namespace

TTestHostWindow::TTestHostWindow() {
  // A second registration fails harmlessly: the class is the same.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TTestHostWindow::Procedure;
  wc.lpszClassName = kClassName;
  RegisterClassExA(&wc);
  mWindow = CreateWindowExA(0, kClassName, "host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  // Messages sent during creation come before this entry exists and go to DefWindowProcA().
  gWindows[mWindow] = this;
}

TTestHostWindow::~TTestHostWindow() {
  // Removed first, so that messages sent during destruction no longer reach this object.
  gWindows.erase(mWindow);
  if (IsWindow(mWindow)) DestroyWindow(mWindow);
}

std::string TTestHostWindow::WindowOption() const {
  char text[48];
  std::snprintf(text, sizeof(text), "-wnd=%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mWindow)));
  return text;
}

void TTestHostWindow::Pump() {
  MSG msg{};
  while (PeekMessageA(&msg, mWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::vector<std::string> TTestHostWindow::TakeCalls() {
  Pump();
  std::vector<std::string> calls;
  calls.swap(mCalls);
  return calls;
}

std::vector<size_t> TTestHostWindow::TakeMessageCounts() {
  std::vector<size_t> counts;
  counts.swap(mMessageCounts);
  return counts;
}

LRESULT TTestHostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = gWindows.find(window);
  if (message == WM_USER && it != gWindows.end()) {
    it->second->OnPiece(wParam, lParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void TTestHostWindow::OnPiece(WPARAM wParam, LPARAM lParam) {
  const uint32_t words[2] = {static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)};
  char piece[8];
  // Bytes come lowest first, wParam before lParam. "Restart" arrives as 0x74736552 and 0x00747261,
  // and the top byte of the second is the closing zero.
  for (int i = 0; i < 8; ++i) piece[i] = static_cast<char>((words[i / 4] >> (8 * (i % 4))) & 0xFF);
  ++mPendingMessages;
  for (int i = 0; i < 8; ++i) {
    if (piece[i] != '\0') {
      mPending += piece[i];
      continue;
    }
    // The rest of the piece is not text. It is only checked for nonzero bytes, and the next call
    // starts with a new piece.
    for (int j = i + 1; j < 8; ++j)
      if (piece[j] != '\0') mDirty = true;
    mCalls.push_back(mPending);
    mMessageCounts.push_back(mPendingMessages);
    mPending.clear();
    mPendingMessages = 0;
    // Posted and not sent, so the game sees the answer only when it next handles its messages.
    if (mAnswerCode) PostMessageA(mAnswerWindow, WM_USER, mAnswerCode, 0);
    return;
  }
}
