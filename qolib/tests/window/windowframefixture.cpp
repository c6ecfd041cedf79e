/*
 * Builds a complete platform in a temporary folder for each test, with a software display and a
 * clock the test moves by hand, and takes it all down afterwards. A test sets a display mode,
 * passes events straight to the window manager with Send(), and then calls ReadBackBuffer() to
 * copy the picture into mFrame. Pixel() and SaveFrame() work on that copy, so they show the frame
 * last read, not necessarily the one last drawn.
 */
#include "windowframefixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "../graphics/backbuffer.h"
#include "core/files/filemap.h"
#include "core/graphics/codecs/pngglue.h"
#include "core/graphics/renderer/graphicsshellseams.h"
#include "core/graphics/renderer/quadbuilder.h"
#include "core/graphics/renderer/renderer.h"
#include "core/graphics/texture.h"
#include "core/window/screen.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/windowsystemseams.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/d3dx_test_config.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/win32/processapi_test_config.h"
#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/settings.h"
#include "win/shell/windowsystemseam.h"
#include "testfolder.h"


namespace fs = std::filesystem;

void WindowFrameTest::SetUp() {
  mRoot = MakeTestFolder().string();
  for (const char* sub : {"lock", "data", "common", "desktop", "config", "game/assets"})
    fs::create_directories(mRoot + "/" + sub);
  // The last argument replaces values that are already set, so the platform uses the test's
  // folders and not those of the user running it. This has to happen before the platform is made.
  setenv("QO_LOCK_DIR", (mRoot + "/lock").c_str(), 1);
  setenv("XDG_DATA_HOME", (mRoot + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (mRoot + "/common").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (mRoot + "/desktop").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
  const std::string exe = mRoot + "/game/Game.bin";
  { std::ofstream(exe.c_str()); }
  QoProcessSetModuleFileName(exe.c_str());
  // The software devices and the window layer keep their state for the whole process, so what an
  // earlier test left is cleared first.
  QoDDrawReset();
  QoD3DReset();
  QoD3DXReset();
  QoWinUserReset();
  QoDesktopSetSize(1280, 1024);
  QoTimeSetManual(true, 5000);
  gSettings.clear();

  // The seams come before the platform, which makes its window manager through them while it is
  // being constructed.
  InstallWindowSystemSeams();
  InstallGraphicsShellSeams();
  InstallTextureServices();
  mPlatform = new TPlatform(CreatePlatformData(nullptr, nullptr, "", 1, true));
  mPlatform->GetData()->CreateMainWindow();
  // A foreground window may draw every 12 ms, a background one every 200 ms. The tests move the
  // clock by 100 ms and count on the shorter wait.
  QoSetForegroundWindow(mPlatform->GetData()->mWindow);
  // The software cursor would draw into the frames these tests read.
  mPlatform->GetData()->StopCursorThread();
}

void WindowFrameTest::TearDown() {
  // The platform goes first, while the seams it was built with are still installed, and its folder
  // goes last.
  delete mPlatform;
  RemoveGraphicsShellSeams();
  RemoveWindowSystemSeams();
  QoTimeReset();
  QoProcessSetModuleFileName(nullptr);
  gSettings.clear();
  ClearFileMap();
  std::error_code ignored;
  // The error_code form does not throw, so a folder that cannot be removed does not fail the test.
  fs::remove_all(mRoot, ignored);
}

void WindowFrameTest::Send(u32 type, i32 x, i32 y, u32 code, u32 modifiers) {
  TInputEvent event;
  event.Set(type, static_cast<i16>(x), static_cast<i16>(y), code, modifiers);
  Manager()->HandleEvent(event);
}

// The leading :: is needed because the member of the same name hides the free function, which
// takes the size.
void WindowFrameTest::ReadBackBuffer() { mFrame = ::ReadBackBuffer(kFrameWidth, kFrameHeight); }

bool WindowFrameTest::SaveFrame(const std::string& name) {
  std::vector<u8> pixels(mFrame.size() * 4);
  for (size_t i = 0; i < mFrame.size(); ++i) {
    // The alpha byte is forced to 255 so that the saved picture is opaque. Red 0x00FF0000 becomes
    // 0xFFFF0000.
    const u32 p = mFrame[i] | 0xFF000000u;  // blue, green, red, alpha in memory
    std::memcpy(&pixels[i * 4], &p, 4);
  }
  const std::string path = mRoot + "/" + name;
  // An old file is removed first, so that the existence check at the end proves this call wrote
  // it.
  fs::remove(path);
  const TStr saved = gCommonDataDir;
  // "common:" names resolve against this global folder, so it points at the test's root during the
  // save and is put back afterwards.
  gCommonDataDir = TStr(mRoot.c_str());
  const bool ok = SavePngImage(("common:" + name).c_str(), pixels.data(), kFrameWidth, kFrameHeight, kFrameWidth * 4) == 1;
  gCommonDataDir = saved;
  return ok && fs::exists(path);
}

void WindowFrameTest::WriteImage(const std::string& name, i32 w, i32 h, const std::vector<u32>& argb) {
  fs::create_directories(gCommonDataDir.CStr());
  // 0xAARRGGBB words are blue, green, red, alpha in memory.
  ASSERT_EQ(SavePngImage(("common:" + name).c_str(), reinterpret_cast<const u8*>(argb.data()), w, h, w * 4), 1)
      << name;
}

bool NearColour(u32 got, u32 want) {
  // The loop covers the three low bytes and ignores alpha. 0x7F against 0x80 passes, 0x7F against
  // 0x81 does not.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1) return false;
  return true;
}
