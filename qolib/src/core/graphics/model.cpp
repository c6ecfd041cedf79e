/*
 * Loads indexed triangle meshes, shares them through the asset manager, and draws or picks them
 * through the installed render seam. Get looks in the cache first and otherwise has Init parse and
 * check the whole file before the model takes the mesh. Draw hands the mesh's arrays to the seam,
 * while HitTest turns a screen point into a model-space ray using the seam's viewport and
 * matrices.
 */
#include "core/graphics/model.h"

#include <cstring>

#include "core/base/log.h"
#include "core/files/tfile.h"
#include "core/graphics/meshrenderseam.h"

constinit static TMeshRenderSeam* gMeshRenderSeam = nullptr;

void SetMeshRenderSeam(TMeshRenderSeam* seam) { gMeshRenderSeam = seam; }
TMeshRenderSeam* GetMeshRenderSeam() { return gMeshRenderSeam; }

std::shared_ptr<TModel> AssetToModel(TAsset* asset) {
  if (!asset || !asset->IsA(TModel::ClassId())) return nullptr;
  // The lock shares ownership with the existing owners; an asset that no shared_ptr owns gives
  // null.
  return std::static_pointer_cast<TModel>(asset->weak_from_this().lock());
}

std::shared_ptr<TModel> TModel::Get(TStr name) {
  TAssetManager* cache = GetAssetManager();
  if (cache) {
    if (std::shared_ptr<TModel> model = AssetCast<TModel>(cache->Find(name))) return model;
  }
  auto model = std::make_shared<TModel>();
  {
    // The inner block ends the loading scope before the model is added to the cache.
    const TAssetLoading loading(&model->GetOrigin());
    if (!model->Init(name.CStr())) return nullptr;
  }
  if (cache) cache->Add(name, model);
  return model;
}

static u16 ReadU16(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
// Signed thousandths: bytes DC 05 read as 1500, giving 1.5; the range is -32.768 to 32.767.
static f32 ReadFixed(const u8* p) { return (f32)((i16)ReadU16(p) / 1000.0); }

static const i32 kMeshHeaderBytes = 8;
static const i32 kMeshVertexBytes = 16;
static const i32 kMeshTriangleBytes = 6;

bool TModel::Init(const char* file) {
  // Dropped first, so every early return below leaves no mesh.
  mMesh.reset();
  TStr name(file);
  if (name.Find(".mesh") < 0) return false;
  TFile f;
  if (!f.Open(name, kFileReadBinary)) {
    LogPrintf("TModel::Init: Failed to load %s", file);
    return false;
  }
  u8 header[kMeshHeaderBytes];
  if (f.Read(header, kMeshHeaderBytes) != kMeshHeaderBytes || memcmp(header, "TRIS", 4) != 0) return false;
  u32 vertexCount = ReadU16(header + 4);
  u32 triangleCount = ReadU16(header + 6);
  // Both counts are 16-bit, so the body is at most about 1.4 MB; it must all be there.
  i32 bodyBytes = (i32)(vertexCount * kMeshVertexBytes + triangleCount * kMeshTriangleBytes);
  std::vector<u8> body((size_t)bodyBytes);
  if (bodyBytes > 0 && f.Read(body.data(), bodyBytes) != bodyBytes) {
    LogPrintf("TModel::Init: %s is shorter than its counts", file);
    return false;
  }
  auto mesh = std::make_unique<TMeshData>();
  mesh->mVertices.resize(vertexCount);
  const u8* p = body.data();
  for (TMeshVertex& v : mesh->mVertices) {
    v.position = TVec3(ReadFixed(p), ReadFixed(p + 2), ReadFixed(p + 4));
    v.normal = TVec3(ReadFixed(p + 6), ReadFixed(p + 8), ReadFixed(p + 10));
    v.uv = TVec2(ReadFixed(p + 12), ReadFixed(p + 14));
    p += kMeshVertexBytes;
  }
  mesh->mIndices.resize((size_t)triangleCount * 3);
  for (u16& index : mesh->mIndices) {
    index = ReadU16(p);
    p += 2;
    // HitTest indexes the vertices unchecked, so a bad index has to fail the load here.
    if (index >= vertexCount) {
      LogPrintf("TModel::Init: %s has an index past its vertices", file);
      return false;
    }
  }
  mesh->mName = name;
  mMesh = std::move(mesh);
  return true;
}

void TModel::Restore() {
  if (!mMesh) return;
  // Copied because Init frees the mesh that holds this string before it reads its argument.
  TStr name = mMesh->mName;
  Init(name.CStr());
}

void TModel::Draw() {
  if (!mMesh || !gMeshRenderSeam) return;
  gMeshRenderSeam->DrawIndexedMesh(mMesh->mVertices.data(), (u32)mMesh->mVertices.size(),
                                   mMesh->mIndices.data(), (u32)mMesh->mIndices.size());
}

// A point through a matrix, divided by the resulting w (a projection's inverse).
static TVec3 TransformCoord(const TVec3& p, const TMat4& m) {
  TVec4 v = TVec4(p, 1.0f) * m;
  if (v.w != 0.0f && v.w != 1.0f) return TVec3(v.x / v.w, v.y / v.w, v.z / v.w);
  return TVec3(v.x, v.y, v.z);
}

bool TModel::HitTest(u32 x, u32 y, f32* distance, TVec3* hitPoint) {
  if (!mMesh || !gMeshRenderSeam) return false;
  TRect view = gMeshRenderSeam->GetViewport();
  if (view.right == view.left || view.bottom == view.top) return false;
  // Maps the viewport's width to -1..1: with 800 pixels from 0, x = 200 gives 200 * 2 / 800 - 1 =
  // -0.5. Below, y is flipped, so the top edge is 1.
  f32 nx = ((f32)x - (f32)view.left) * 2.0f / (f32)(view.right - view.left) - 1.0f;
  f32 ny = 1.0f - ((f32)y - (f32)view.top) * 2.0f / (f32)(view.bottom - view.top);

  TMat4 projection = gMeshRenderSeam->GetProjectionMatrix();
  projection.Scale(-1.0f, 1.0f, 1.0f);
  TMat4 unproject = projection.Inverse();
  TMat4 toModel = (gMeshRenderSeam->GetWorldMatrix() * gMeshRenderSeam->GetViewMatrix()).Inverse();
  // Depths 0 and 1 are unprojected, then taken into model space, so the vertices can be tested
  // without transforming them.
  TVec3 nearPoint = TransformCoord(TransformCoord(TVec3(nx, ny, 0.0f), unproject), toModel);
  TVec3 farPoint = TransformCoord(TransformCoord(TVec3(nx, ny, 1.0f), unproject), toModel);
  TVec3 dir = farPoint - nearPoint;

  bool found = false;
  const std::vector<TMeshVertex>& v = mMesh->mVertices;
  const std::vector<u16>& index = mMesh->mIndices;
  for (size_t i = 0; i + 2 < index.size(); i += 3) {
    f32 t;
    TVec3 point;
    if (!IntersectTriangle(nearPoint, dir, v[index[i]].position, v[index[i + 1]].position,
                           v[index[i + 2]].position, &t, &point))
      continue;
    // Strictly nearer, so of equal hits the first in index order stays. Without a distance, the
    // last hit's point remains in hitPoint.
    if (distance && !(t < *distance)) continue;
    if (distance) *distance = t;
    *hitPoint = point;
    found = true;
  }
  return found;
}
