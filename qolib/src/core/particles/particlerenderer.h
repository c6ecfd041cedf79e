// What a particle system needs of the thing that draws its particles.
#pragma once

#include <limits>

#include "core/base/qotypes.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/particles/particlecollection.h"
#include "win/display/textureref.h"

// What a draw may still spend: particles, and fill, the pixels of `screen` their quads'
// bounding boxes cover. A draw takes every `every`-th live particle, the oldest first
// (an even share of the whole list), and stops at the first it cannot pay for; what it
// draws is taken off.
struct TDrawAllowance {
  u32 particles = ~0u;
  f64 fill = std::numeric_limits<f64>::infinity();
  TRect screen;   // in the coordinates of the vertices drawn; read only for a finite fill
  u32 every = 1;  // 0 counts as 1
};

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  // Draws the live particles, at most `capacity` of them, within the allowance; returns
  // how many it drew.
  virtual u32 Draw(const TVec3& origin, f32 alpha, const TParticleList& live, u32 capacity,
                   TDrawAllowance& allowance) = 0;
  // The pixels of `screen` that the quads of every `every`-th live particle would cover,
  // as a draw counts them, without drawing anything.
  virtual f64 Cover(const TVec3& origin, const TParticleList& live, u32 every, const TRect& screen) = 0;
  virtual void SetTexture(TTextureRef texture) = 0;
  virtual void SetParameter(TStr name, const f32* values) = 0;
  // The record every new particle starts from, GetParticleSize floats long.
  virtual const f32* GetDefaultParticle() = 0;
  virtual u32 GetParticleSize() = 0;
  // Script text that allocates the renderer's members before the effect's own.
  virtual TStr GetLayoutScript() = 0;
};
