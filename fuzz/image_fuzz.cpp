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
#include "imageshapes.h"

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

// The same JPEG with a frame header that claims 8192 x 8192: a few hundred bytes that
// must be refused, not decoded at full size.
std::string HugeDeclaredJpeg() {
  std::string bytes = Encoded(1, 8, 8);
  const size_t sof = bytes.find("\xFF\xC0");
  if (sof == std::string::npos) return bytes;
  for (size_t at : {sof + 5, sof + 7}) {
    bytes[at] = char(0x20);
    bytes[at + 1] = 0;
  }
  return bytes;
}

// A hand-made code stream claiming 65535 x 7 in tiles of 1 x 7 (the decoder would size
// 65535 tiles from this header alone), and the same with tiles of 1 x 1 over 8192 x 7.
std::string HugeDeclaredCodeStream(bool wide) {
  const unsigned char width = wide ? 0xFF : 0x20, widthLow = wide ? 0xFF : 0x00, tileHeight = wide ? 7 : 1;
  const unsigned char bytes[] = {
      0x03,  // the ".j2k" name
      0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, width, widthLow, 0x00, 0x00, 0x00, 0x07,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, tileHeight,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x07, 0x01, 0x01, 0x07, 0x01, 0x01,
      0x07, 0x01, 0x01, 0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x04, 0x00,
      0x01, 0xFF, 0x5C, 0x00, 0x04, 0x40, 0x40, 0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x01, 0xFF, 0x93, 0x00, 0x00, 0x00, 0xFF, 0xD9};
  return std::string((const char*)bytes, sizeof bytes);
}

// The library's JPEG 2000 of a small picture of 4 tiles' width, as the options ask.
std::string EncodedJpeg2000(const TJpeg2000Options& options) {
  std::vector<u8> rgba(200 * 130 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<u8>(i / 4 % 200 + i / 800);
  return EncodeJpeg2000Pixels(rgba.data(), 200, 130, 4, options);
}

// Files that cost a reader far more than their size, behind their format's choice byte.
std::string Costly(unsigned format, const std::string& bytes) { return std::string(1, char(format)) + bytes; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  WriteSeeds({Encoded(0, 5, 3), Encoded(0, 1, 1), Encoded(1, 9, 7),
              std::string("\x02\x00\x00\x00\x0cjP  \r\n\x87\n", 13), std::string("\x03\xff\x4f\xff\x51", 5),
              HugeDeclaredJpeg(), HugeDeclaredCodeStream(true), HugeDeclaredCodeStream(false),
              Costly(3, TiledCodeStream(129, 127, 1, 0)), Costly(3, TiledCodeStream(31, 33, 16, 40)),
              Costly(1, ProgressiveJpegOfScans(256, 2258)), Costly(0, FlatPng(2048, 1, true, 1)),
              Costly(0, PngWithCompressedText(8, 1 << 20)), Costly(3, TiledCodeStream(4, 3, 64, 0)),
              Costly(3, EncodedJpeg2000({.tileSide = 64, .ratio = 20, .precinctSide = 64})),
              Costly(2, EncodedJpeg2000({.jp2 = true, .ratio = 40, .irreversible = true, .codeBlockSide = 32})),
              Costly(3, EncodedJpeg2000({.tileSide = 64, .ratio = 40, .irreversible = true, .streaming = true})),
              Costly(3, EncodedJpeg2000({.ratio = 40, .irreversible = true, .precincts = {64}})),
              Costly(2, EncodedJpeg2000({.jp2 = true, .ratio = 20, .codeBlockSide = 64, .codeBlockHeight = 4})),
              Costly(3, EncodedJpeg2000({.tileSide = 32, .ratio = 20, .codeBlockSide = 16}))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in = SplitChoice(data, size, 4);
  const char* name = kNames[in.mChoice];
  TFuzzMemoryFile file(name, in.mRest.data(), in.mRest.size());
  // A slow texture on a device taking any shape, decoded as it loads and as the editor
  // decodes it beside its thread (from the bytes read at load), and a plain one on a
  // device taking square textures only (refused from its header above 1024 a side).
  for (int road : {0, 1, 2}) {
    const bool square = road == 2, aside = road == 1;
    TTextureLoadEnv env;
    env.needsSquareTextures = square;
    u8 flags = square ? 0 : u8(kTexSlow | kTexSimple);
    TTextureImage image;
    TTextureDecodePlan plan;
    if (!LoadTextureImage(name, nullptr, env, &flags, &image, aside ? &plan : nullptr)) continue;
    TTextureDecodeError error;
    if (aside && plan.kind && !DecodeTextureImage(plan, &flags, &image, &error)) continue;
    const size_t declared = size_t(image.mWidth) * image.mHeight * 4;
    if (malloc_usable_size(image.mPixels) > 4 * declared + 4096) {
      fprintf(stderr, "%u x %u image decoded into %zu bytes\n", image.mWidth, image.mHeight,
              malloc_usable_size(image.mPixels));
      abort();
    }
  }
  return 0;
}
