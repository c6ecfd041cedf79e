// The window system in a real platform: a platform with its window manager, window
// script and screen made through the installed window-system seam, a display on the
// software device whose back buffer a test reads by pixel and saves as a PNG.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/window/windowmanager.h"
#include "win/display/displaylinks.h"
#include "win/shell/platform.h"

constexpr i32 kFrameWidth = 320, kFrameHeight = 240;

// The shell's display platform, plus the engine window the display is made in (the
// window layer is not part of these tests).

class WindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TWindowManager* Manager() { return mPlatform->GetWindowManager(); }
  void Send(u32 type, i32 x = 0, i32 y = 0, u32 code = 0, u32 modifiers = 0);
  void ReadBackBuffer();
  u32 Pixel(i32 x, i32 y) const { return mFrame[size_t(y) * kFrameWidth + x]; }
  // Saves the frame read last as a PNG in the test output folder.
  bool SaveFrame(const std::string& name);
  // Writes a PNG of w x h 0xAARRGGBB pixels that the engine loads as "common:<name>".
  void WriteImage(const std::string& name, i32 w, i32 h, const std::vector<u32>& argb);

  std::string mRoot;
  TPlatform* mPlatform = nullptr;
  std::vector<u32> mFrame;
};

// Each channel of the 0xRRGGBB pixel within one step of the wanted one.
bool NearColour(u32 got, u32 want);
