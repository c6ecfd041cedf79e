/*
 * Lets mesh models draw through the renderer and read its viewport and matrices, by handing their
 * module one static object without state.
 */
#include "core/graphics/renderermeshseam.h"

#include "core/graphics/meshrenderseam.h"
#include "core/graphics/renderer/renderer.h"

namespace {

class TRendererMeshSeam : public TMeshRenderSeam {
 public:
  void DrawIndexedMesh(const TMeshVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override {
    // The pointer type picks the TVertexSet constructor and with it the mesh kind, which the
    // device lights; the arrays are borrowed, not copied, by the set.
    TRenderer::GetInstance()->DrawIndexedVertices(4, TVertexSet(vertices, vertexCount), indices, indexCount);
  }
  TRect GetViewport() override {
    TRect viewport;
    TRenderer::GetInstance()->GetViewport(viewport);
    return viewport;
  }
  TMat4 GetProjectionMatrix() override {
    TMat4 m;
    TRenderer::GetInstance()->GetProjectionMatrix(m);
    return m;
  }
  TMat4 GetWorldMatrix() override {
    TMat4 m;
    TRenderer::GetInstance()->GetWorldMatrix(m);
    return m;
  }
  TMat4 GetViewMatrix() override {
    TMat4 m;
    TRenderer::GetInstance()->GetViewMatrix(m);
    return m;
  }
};

constinit TRendererMeshSeam gSeam;

}  // namespace

void InstallRendererMeshSeam() { SetMeshRenderSeam(&gSeam); }
