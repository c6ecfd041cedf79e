// Animations: ".anm" files and XML animation descriptions (the first byte picks).
#include <cstring>

#include "core/graphics/animation.h"
#include "fuzzsupport.h"

namespace {

// Feeds arbitrary bytes to the animation loader and, when a load succeeds, queries the frames. The
// helpers build the binary seed from little-endian words, floats and length-prefixed strings,
// while the XML seed is a literal. Each run puts its input behind an in-memory file whose name
// matches the chosen format, then loads the animation by that name.
std::string Le32(u32 v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}
std::string F32(f32 v) {
  u32 bits;
  memcpy(&bits, &v, 4);
  return Le32(bits);
}
std::string Str(const std::string& s) { return Le32((u32)s.size()) + s; }

// A version-2 ".anm" of two frames, one with an anchor, and a script.
std::string Anm() {
  std::string s = "ANIM" + Le32(0) + Le32(2) + Str("walk") + Str("walk.psd");
  s += "IMGN" + Le32(3) + Le32(4) + Le32(64) + Le32(32) + Str("walk.png") + Str("walk_mask.png");
  s += "FRMS" + Le32(2);
  for (int frame = 0; frame < 2; ++frame) {
    // Frame 1 writes 1, 2, 16, 0, 16, 16; the word after its name is 1 and an anchor follows,
    // while frame 0 has 0 there and no anchor.
    for (i32 v : {1, 2, 16 * frame, 0, 16, 16}) s += Le32((u32)v);
    s += F32(0.5f);
    for (f32 t : {1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 4.0f}) s += F32(t);
    s += Str(frame ? "b" : "a") + Le32((u32)frame);
    if (frame) s += Le32(5) + Le32(6) + Str("tip");
  }
  return s + "SCRP" + Str("return 1");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The zero choice byte is made by count, since a literal beginning with one would convert to an
  // empty string.
  WriteSeeds({
      std::string(1, '\0') + Anm(),
      "\x01<sequence name=\"spark\" source=\"spark.psd\"><img regx=\"7\" regy=\"-8\" w=\"64\" h=\"32\" "
      "name=\"spark.png\" mask=\"m.png\"/><framelist><frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" name=\"a\"/>"
      "<frame x=\"16\" y=\"0\" w=\"16\" h=\"16\" name=\"b\" regx=\"4\" regy=\"5\" xform=\"1 0 0 1 5 7\" alpha=\"0.5\">"
      "<anchor name=\"tip\" x=\"3\" y=\"9\"/></frame></framelist><script>if a == \"b\" then x=1 end</script></sequence>",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in = SplitChoice(data, size, 2);
  const char* name = in.mChoice ? "user:fx/fuzz.xml" : "user:fx/fuzz.anm";
  TFuzzMemoryFile file(name, in.mRest.data(), in.mRest.size());
  TAnimation animation(name);
  if (animation.Load("", "")) {
    TPoint p;
    // Runs one index past each end: two frames give -1, 0, 1 and 2.
    for (i32 i = -1; i <= animation.GetFrameCount(); ++i) {
      animation.GetFrameOffset(&p, i);
      animation.GetFrameAlpha(i);
    }
  }
  return 0;
}
