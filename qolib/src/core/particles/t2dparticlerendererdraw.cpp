// The 2-D particle renderer's hand-over to the engine renderer.
#include "core/graphics/renderer/renderer.h"
#include "core/particles/t2dparticlerenderer.h"

namespace {
constexpr i32 kTriangleList = 4;
}

// Texture and blend mode are set once and serve each batch submitted before EndBatches.
void T2dParticleRenderer::BeginBatches() {
  TRenderer* r = TRenderer::GetInstance();
  r->SetTexture(mTexture);
  r->SetBlendMode(mBlendMode);
}

void T2dParticleRenderer::SubmitBatch(const TVertex* vertices, u32 vertexCount, const u16* indices,
                                      u32 indexCount) {
  TVertexSet set(vertices, vertexCount);
  // Without indices the vertices already spell out whole triangles, six per quad.
  if (indices)
    TRenderer::GetInstance()->DrawIndexedVertices(kTriangleList, set, indices, indexCount);
  else
    TRenderer::GetInstance()->DrawVertices(kTriangleList, set);
}

// Returns to blend mode 0, so this renderer's mode does not carry over.
void T2dParticleRenderer::EndBatches() { TRenderer::GetInstance()->SetBlendMode(0); }
