// What a particle system needs of the thing that draws its particles.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/particles/particlecollection.h"
#include "win/display/textureref.h"

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  virtual void Draw(const TVec3& origin, f32 alpha, const TParticleList& live, u32 capacity) = 0;
  virtual void SetTexture(TTextureRef texture) = 0;
  virtual void SetParameter(TStr name, const f32* values) = 0;
  // The record every new particle starts from, GetParticleSize floats long.
  virtual const f32* GetDefaultParticle() = 0;
  virtual u32 GetParticleSize() = 0;
  // Script text that allocates the renderer's members before the effect's own.
  virtual TStr GetLayoutScript() = 0;
};
