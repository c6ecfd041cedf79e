// Ogg Vorbis streams: opening, decoding and seeking through the engine's data source, and
// a short sound decoded whole into memory.
#include <vector>

#include "../qolib/tests/sound/oggfixture.h"
#include "fuzzsupport.h"
#include "win/sound/memdatasource.h"
#include "win/sound/oggdatasource.h"

namespace {

std::string Ogg(double seconds, int rate, int channels) {
  std::vector<uint8_t> bytes = EncodeOgg(MakeTone(seconds, rate, channels), rate, channels);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({Ogg(0.05, 8000, 1), Ogg(0.1, 22050, 2)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzMemoryFile file("user:fuzz.ogg", data, size);
  for (bool stream : {false, true}) {
    TOggDataSource source;
    if (!source.Open("user:fuzz.ogg", stream)) continue;
    std::vector<u8> pcm(4096);
    const u64 length = source.GetByteLength();
    for (u32 offset = 0; offset < length && offset < (1u << 20); offset += 4096) source.Read(pcm.data(), offset, 4096);
    source.Read(pcm.data(), static_cast<u32>(length / 2), 4096);  // a seek back
  }
  // Decoded into memory, a sound holds what its data decodes to and never more than it
  // declares. (Declared lengths past 16 MB only cost the run time of decoding them.)
  auto whole = std::make_shared<TOggDataSource>();
  if (whole->Open("user:fuzz.ogg", false) && whole->GetByteLength() <= (16u << 20)) {
    const u64 declared = whole->GetByteLength();
    TMemDataSource memory(whole);
    if (memory.GetByteLength() > declared) __builtin_trap();
    std::vector<u8> pcm(4096);
    if (memory.Read(pcm.data(), 0, 4096) > memory.GetByteLength()) __builtin_trap();
  }
  return 0;
}
