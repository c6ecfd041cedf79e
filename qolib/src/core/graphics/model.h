// TModel: an indexed triangle mesh read from a ".mesh" file ("TRIS", 16-bit counts,
// fixed-point vertices, 16-bit indices), drawn with the device's current transforms and
// lights, and picked by a screen point.
#pragma once

#include <memory>
#include <vector>

#include "core/files/asset.h"
#include "core/graphics/renderer/vertex.h"

struct TMeshData {
  std::vector<TMeshVertex> mVertices;
  std::vector<u16> mIndices;  // three per triangle, each below the vertex count
  TStr mName;                 // the file the mesh was loaded from
};

class TModel : public TAsset {
  QO_ASSET_CLASS(TModel, TAsset)

 public:
  TModel() {}

  // The model cached under the name, else a new one loaded from the file and cached;
  // null when it cannot be loaded.
  static std::shared_ptr<TModel> Get(TStr name);

  // Loads the mesh. Names without ".mesh" (case-sensitive) fail without a message; a
  // file that does not open or whose counts and indices do not match its contents fails
  // with a log line. On failure the model holds no mesh.
  bool Init(const char* file);
  void Release() override {}
  void Restore() override;  // reloads from the stored name when a mesh is held

  void Draw();
  // Casts a ray through screen point (x, y) and finds the triangles it hits. With a
  // distance pointer, only hits nearer than *distance count, and the nearest one is
  // written back with its point; without one, every hit counts. True when one counted.
  bool HitTest(u32 x, u32 y, f32* distance, TVec3* hitPoint);

  bool IsLoaded() const { return mMesh != nullptr; }
  const TMeshVertex* GetVertices() const { return mMesh ? mMesh->mVertices.data() : nullptr; }
  u32 GetVertexCount() const { return mMesh ? (u32)mMesh->mVertices.size() : 0; }
  const u16* GetIndices() const { return mMesh ? mMesh->mIndices.data() : nullptr; }
  u32 GetTriangleCount() const { return mMesh ? (u32)mMesh->mIndices.size() / 3 : 0; }
  TStr GetName() const { return mMesh ? mMesh->mName : TStr(); }

 private:
  std::unique_ptr<TMeshData> mMesh;
};

// The model behind an asset pointer, or null when it is null or not a model.
std::shared_ptr<TModel> AssetToModel(TAsset* asset);
