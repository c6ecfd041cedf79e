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

// Big white squares on the emitter, made at once and never moving.
inline const char* const kStill =
    "SetNumParticles(4)\n"
    "pPosition:Init(dLocus)\n"
    "pScale:Init(Value(20))\n"
    "pColor:Init(Color(1, 1, 1, 1))\n"
    "function Update(s) CreateParticles(4) end\n";

class PreviewOnCanvasTest : public ::testing::Test {
 protected:
  explicit PreviewOnCanvasTest(int width = 320, int height = 240) : mWidth(width), mHeight(height) {}
  void SetUp() override {
    OpenCanvasDisplay(mPlatform, mWidth, mHeight);
    mWindows = mPlatform.GetWindowManager();
    ASSERT_NE(mWindows, nullptr);
    mPreview = CreateAnimWindow(*mWindows, mWidth, mHeight);
  }
  // 0x00RRGGBB of the back buffer; 0xDEAD when it cannot be read.
  u32 Pixel(int x, int y) {
    TBackBufferView back;
    return back.IsLocked() ? back.Row(y)[x] & 0xFFFFFFu : 0xDEADu;
  }

  const int mWidth, mHeight;  // the game screen's
  TPlatform mPlatform{CreatePlatformData(nullptr, nullptr, "--multiple", 1, true)};
  TWindowManager* mWindows = nullptr;
  TAnimWindow* mPreview = nullptr;
};
