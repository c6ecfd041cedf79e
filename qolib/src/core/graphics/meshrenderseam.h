// What a mesh model needs of the renderer: drawing an indexed triangle list of lit mesh
// vertices with the device's current transforms and lights, and the viewport and
// transforms that picking inverts. The renderer installs its implementation; without
// one, models draw nothing and pick nothing.
#pragma once

#include "core/base/tmat4.h"
#include "core/base/trect.h"
#include "core/graphics/renderer/vertex.h"

class TMeshRenderSeam {
 public:
  virtual ~TMeshRenderSeam() = default;
  // Primitive type 4 (triangle list) over vertex kind 0.
  virtual void DrawIndexedMesh(const TMeshVertex* vertices, u32 vertexCount, const u16* indices,
                               u32 indexCount) = 0;
  virtual TRect GetViewport() = 0;
  virtual TMat4 GetProjectionMatrix() = 0;
  virtual TMat4 GetWorldMatrix() = 0;
  virtual TMat4 GetViewMatrix() = 0;
};

void SetMeshRenderSeam(TMeshRenderSeam* seam);  // not owned; null: none
TMeshRenderSeam* GetMeshRenderSeam();
