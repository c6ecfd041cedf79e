// An engine at 320 x 240 with the game screen filled and the preview on the window
// manager's modal stack, as the canvas starts it; pixels read back as the canvas reads them.
#pragma once

#include <gtest/gtest.h>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/window/windowmanager.h"
#include "preview.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

class PreviewOnCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPlatform.SetDisplayMode(320, 240, false);
    mWindows = mPlatform.GetWindowManager();
    ASSERT_NE(mWindows, nullptr);
    FillGameScreen(*mWindows);
    mPreview = CreateAnimWindow(*mWindows, 320, 240);
  }
  // 0x00RRGGBB of the back buffer; 0xDEAD when it cannot be read.
  u32 Pixel(int x, int y) {
    TBackBufferView back;
    return back.IsLocked() ? back.Row(y)[x] & 0xFFFFFFu : 0xDEADu;
  }

  TPlatform mPlatform{CreatePlatformData(nullptr, nullptr, "--multiple", 1, true)};
  TWindowManager* mWindows = nullptr;
  TAnimWindow* mPreview = nullptr;
};
