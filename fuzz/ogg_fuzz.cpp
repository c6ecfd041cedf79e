// Ogg Vorbis streams: opening, decoding and seeking through the engine's data source.
#include <vector>

#include "../qolib/tests/sound/oggfixture.h"
#include "fuzzsupport.h"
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
  return 0;
}
