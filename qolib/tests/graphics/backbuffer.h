// The display handler's back buffer read by pixel, for tests that check drawn frames.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/base/qotypes.h"
#include "win/display/directx.h"
#include "win/display/dxdisplayhandler.h"

// The display handler's back buffer as 0xRRGGBB values, row by row.
inline std::vector<u32> ReadBackBuffer(i32 width, i32 height) {
  std::vector<u32> out(size_t(width) * size_t(height));
  IDirectDrawSurface7* back = TDXDisplayHandler::GetInstance()->GetData()->mContext->GetBackBuffer();
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  for (i32 y = 0; y < height; ++y)
    for (i32 x = 0; x < width; ++x)
      out[size_t(y) * size_t(width) + size_t(x)] =
          static_cast<u32*>(d.lpSurface)[size_t(y) * size_t(d.lPitch / 4) + size_t(x)] & 0xFFFFFFu;
  back->Unlock(nullptr);
  return out;
}
