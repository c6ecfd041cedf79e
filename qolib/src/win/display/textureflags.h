// Flag bits of a texture: how its file is read and what surface it gets. Shared by the
// codecs' loading side and the device-side texture data.
#pragma once

#include "core/base/qotypes.h"

enum : u8 {
  kTexAlpha = 0x01,
  kTexAutoAlpha = 0x02,
  kTexMipmap = 0x04,
  kTexSimple = 0x08,  // a plain surface for copies, never bound to the device
  kTexSlow = 0x10,    // kept in system memory
  kTexRenderTarget = 0x40,
};
