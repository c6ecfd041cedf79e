// The renderer's vertex records (all 32 bytes, every field 32 bits) and TVertexSet, a
// handle that describes caller-owned vertices without copying them.
#pragma once

#include "core/base/tcolor.h"
#include "core/base/tvec.h"

enum TVertexKind : i32 {
  kMeshVertex = 0,         // TMeshVertex: lit by the device
  kVertex = 2,             // TVertex: 2-D drawing, textures, particles
  kTransformedVertex = 3,  // TTransformedVertex: screen positions (vector shapes)
};

struct TMeshVertex {
  TVec3 position;
  TVec3 normal;
  TVec2 uv;
};

struct TVertex {
  TVertex() : position(0, 0, 0), color(0u), color2(0u), uv(0, 0) {}
  TVec3 position;
  f32 reserved;  // left unset, as the device ignores it
  TColor32 color;
  TColor32 color2;
  TVec2 uv;
};

struct TTransformedVertex {
  f32 sx = 0.0f, sy = 0.0f, sz = 0.0f, rhw = 1.0f;
  TColor32 color;
  TColor32 color2;
  TVec2 uv;
};

static_assert(sizeof(TMeshVertex) == 32 && sizeof(TVertex) == 32 && sizeof(TTransformedVertex) == 32,
              "vertex records are 32 bytes");

class TVertexSet {
 public:
  TVertexSet(const TMeshVertex* vertices, u32 count);
  TVertexSet(const TVertex* vertices, u32 count);
  TVertexSet(const TTransformedVertex* vertices, u32 count);
  TVertexSet(const TVertexSet& other);
  TVertexSet& operator=(const TVertexSet& other);
  ~TVertexSet();

  i32 GetKind() const { return mDesc->kind; }
  const void* GetVertices() const { return mDesc->vertices; }
  u32 GetCount() const { return mDesc->count; }
  void SetCount(u32 count) { mDesc->count = count; }

 private:
  struct TDesc {
    i32 kind;
    const void* vertices;
    u32 count;
  };
  TDesc* mDesc;
};
