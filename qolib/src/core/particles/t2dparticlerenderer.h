// T2dParticleRenderer: draws each live particle as a textured quad, screen-aligned or
// turned by its up vector, in one draw call per batch of particles. The vertex arrays
// hold one batch at most, written again for each: a block of a million particles costs
// no more memory to draw than one of sixteen thousand.
#pragma once

#include <vector>

#include "core/base/tcolor.h"
#include "core/graphics/renderer/vertex.h"
#include "core/particles/particlerenderer.h"

// 16-bit indices address 65,536 vertices: at most this many 4-vertex quads per call.
constexpr u32 kParticlesPerBatch = 16384;

class T2dParticleRenderer : public TParticleRenderer {
 public:
  T2dParticleRenderer();
  ~T2dParticleRenderer() override;

  u32 Draw(const TVec3& origin, f32 alpha, const TParticleList& live, u32 capacity,
           TDrawAllowance& allowance) override;
  // Every live particle up to `capacity`.
  void Draw(const TVec3& origin, f32 alpha, const TParticleList& live, u32 capacity) {
    TDrawAllowance all;
    Draw(origin, alpha, live, capacity, all);
  }
  f64 Cover(const TVec3& origin, const TParticleList& live, u32 every, const TRect& screen) override;
  void SetTexture(TTextureRef texture) override;
  void SetParameter(TStr name, const f32* values) override;
  const f32* GetDefaultParticle() override { return mDefaultParticle; }
  u32 GetParticleSize() override { return 10; }
  TStr GetLayoutScript() override;

  i32 GetBlendMode() const { return mBlendMode; }
  TVec2 GetSize() const { return mSize; }
  const TTextureRef& GetTexture() const { return mTexture; }
  bool DrawsBrokenIndexedVertices() const { return mBrokenIndexedVerts; }

  // The process-wide arrays every 2-D particle renderer fills, in vertices (at most one
  // batch's worth).
  static const TVertex* GetSharedVertices();
  static u32 GetSharedCapacity();
  static const u16* GetSharedIndices();

 protected:
  // Hands one batch to the engine renderer: quads vertices from vertices on (4 or 6 per
  // particle) with indices for the 4-vertex form (null in the 6-vertex form).
  virtual void BeginBatches();
  virtual void SubmitBatch(const TVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount);
  virtual void EndBatches();

 private:
  // Room for `particles` quads, at most a batch of them.
  void GrowSharedArrays(u32 particles);

  i32 mBlendMode = 0;
  TVec2 mSize = TVec2(1.0f, 1.0f);
  f32 mDefaultParticle[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  TTextureRef mTexture;
  bool mBrokenIndexedVerts = false;
};

// The packed vertex colour of a particle: channels saturated to bytes, the alpha byte
// scaled by the system's alpha.
TColor32 ParticleVertexColor(const f32* rgba, f32 alpha);
