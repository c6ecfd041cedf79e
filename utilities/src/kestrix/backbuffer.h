// The engine's memory back buffer, locked for reading: what the canvas copies into its
// window after each rendered frame.
#pragma once

#include <cstddef>

#include "core/base/qotypes.h"

struct IDirectDrawSurface7;

class TBackBufferView {
 public:
  // Locks the display's back buffer; IsLocked() is false without a display.
  TBackBufferView();
  ~TBackBufferView();
  TBackBufferView(const TBackBufferView&) = delete;
  TBackBufferView& operator=(const TBackBufferView&) = delete;

  bool IsLocked() const { return mPixels != nullptr; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  long GetPitch() const { return mPitch; }
  // Row y: 0x00RRGGBB pixels.
  const u32* Row(int y) const { return reinterpret_cast<const u32*>(mPixels + size_t(y) * size_t(mPitch)); }

 private:
  IDirectDrawSurface7* mSurface = nullptr;
  const u8* mPixels = nullptr;
  long mPitch = 0;
  int mWidth = 0, mHeight = 0;
};
