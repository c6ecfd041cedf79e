// Texture images: PNG, JPEG and JPEG-2000 decoding and the surface placement after it.
// The first byte picks the file's extension, the rest are its bytes. A decoded buffer
// never holds more than four times the pixels the image declares.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/graphics/codecs/textureimage.h"
#include "core/files/tfile.h"
#include "fuzzsupport.h"

namespace {

const char* const kNames[] = {"user:fuzz.png", "user:fuzz.jpg", "user:fuzz.jp2", "user:fuzz.j2k"};

// An image written by the engine's own encoders, as a seed for its format.
std::string Encoded(unsigned format, i32 width, i32 height) {
  std::vector<u8> pixels((size_t)width * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 37 + i / 5);
  const std::string name = format == 0 ? "user:seed.png" : "user:seed.jpg";
  if (!WriteTextureImage(name.c_str(), 0.8f, width, height, width * 4, pixels.data())) return std::string();
  TFile f;
  std::string bytes(1, static_cast<char>(format));
  if (!f.Open(name.c_str(), kFileReadBinary)) return bytes;
  std::vector<u8> data((size_t)f.Length());
  f.Read(data.data(), f.Length());
  return bytes + std::string(data.begin(), data.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  WriteSeeds({Encoded(0, 5, 3), Encoded(0, 1, 1), Encoded(1, 9, 7),
              std::string("\x02\x00\x00\x00\x0cjP  \r\n\x87\n", 13), std::string("\x03\xff\x4f\xff\x51", 5)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in = SplitChoice(data, size, 4);
  const char* name = kNames[in.mChoice];
  TFuzzMemoryFile file(name, in.mRest.data(), in.mRest.size());
  for (bool square : {false, true}) {
    TTextureLoadEnv env;
    env.needsSquareTextures = square;
    u8 flags = 0;
    TTextureImage image;
    if (!LoadTextureImage(name, nullptr, env, &flags, &image)) continue;
    const size_t declared = size_t(image.mWidth) * image.mHeight * 4;
    if (malloc_usable_size(image.mPixels) > 4 * declared + 4096) {
      fprintf(stderr, "%u x %u image decoded into %zu bytes\n", image.mWidth, image.mHeight,
              malloc_usable_size(image.mPixels));
      abort();
    }
  }
  return 0;
}
