/*
 * Each set owns a small heap record, so changing the count of a copy leaves the original alone,
 * while the vertices stay the caller's.
 */
#include "core/graphics/renderer/vertex.h"

TVertexSet::TVertexSet(const TMeshVertex* vertices, u32 count) : mDesc(new TDesc{kMeshVertex, vertices, count}) {}

TVertexSet::TVertexSet(const TVertex* vertices, u32 count) : mDesc(new TDesc{kVertex, vertices, count}) {}

TVertexSet::TVertexSet(const TTransformedVertex* vertices, u32 count)
    : mDesc(new TDesc{kTransformedVertex, vertices, count}) {}

TVertexSet::TVertexSet(const TVertexSet& other) : mDesc(new TDesc(*other.mDesc)) {}

// Overwrites the existing record; self-assignment changes nothing.
TVertexSet& TVertexSet::operator=(const TVertexSet& other) {
  *mDesc = *other.mDesc;
  return *this;
}

TVertexSet::~TVertexSet() { delete mDesc; }
