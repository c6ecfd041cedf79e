// Meshes: the "TRIS" loader and the indices it accepts.
#include <initializer_list>

#include "core/graphics/model.h"
#include "fuzzsupport.h"

namespace {

// Low byte first, so 5000 (0x1388) becomes 88 13; a negative value arrives as its two's
// complement.
std::string Le16(u16 v) { return std::string{(char)(v & 0xff), (char)(v >> 8)}; }

// Writes the tag, the vertex and triangle counts, the vertex values, then the indices. The
// three-vertex seed takes 8 + 48 + 6 = 62 bytes, the empty mesh just the 8-byte header.
std::string Mesh(std::initializer_list<std::initializer_list<i16>> vertices, std::initializer_list<u16> indices) {
  std::string s = "TRIS" + Le16((u16)vertices.size()) + Le16((u16)(indices.size() / 3));
  for (const auto& v : vertices)
    for (i16 c : v) s += Le16((u16)c);
  for (u16 i : indices) s += Le16(i);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      Mesh({{-1000, -1000, 5000, 0, 0, 1000, 0, 0}, {1000, -1000, 5000, 0, 0, 1000, 0, 0}, {0, 1000, 5000, 0, 0, 1000, 0, 0}},
           {0, 1, 2}),
      Mesh({}, {}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzMemoryFile file("user:fuzz.mesh", data, size);
  TModel model;
  // A refused file ends the run quietly. With 3 vertices, index 2 passes and 3 traps.
  if (model.Init("user:fuzz.mesh")) {
    // Every index the loader accepted must name a vertex it holds.
    for (u32 i = 0; i < model.GetTriangleCount() * 3; ++i)
      if (model.GetIndices()[i] >= model.GetVertexCount()) __builtin_trap();
  }
  return 0;
}
