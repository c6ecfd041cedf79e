// Shared fixtures of the graphics tests: a private temporary folder whose files are
// entered in the engine's name space, a captured log, and image files encoded in the
// test with the libraries' own encoders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../files/filetestutil.h"  // LittleEndian32
#include "core/base/qotypes.h"

// RGBA pixels, row by row, 4 bytes each: red, green, blue, alpha.
struct TTestImage {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgba;

  TTestImage() {}
  TTestImage(u32 w, u32 h) : width(w), height(h), rgba((size_t)w * h * 4) {}
  u8* At(u32 x, u32 y) { return &rgba[((size_t)y * width + x) * 4]; }
  // A fixed pattern: red = x * 7, green = y * 11, blue = x + y, alpha = 255 - x.
  static TTestImage Pattern(u32 w, u32 h);
  static TTestImage Solid(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a);
  // What a texture looks like to a lossy coder: smooth shading, detail of a few pixels'
  // period and a little noise in every channel, alpha included.
  static TTestImage Texture(u32 w, u32 h);
};

// Peak signal-to-noise ratio in dB of a decoded buffer (rows of side 4-byte pixels, blue,
// green, red, alpha) against the image over its area: blue, green and red, and alpha when
// withAlpha. 999 when they are the same.
double Psnr(const TTestImage& image, const u8* pixels, i32 side, bool withAlpha);

// PNG of the image in a colour type (PNG_COLOR_TYPE_*) and bit depth. Grey takes the
// red channel; palette images use a palette built from the image's distinct colours
// (at most 256) with a transparency chunk when any alpha is below 255.
std::string EncodePng(const TTestImage& image, int colorType, int bitDepth);
// JPEG at a quality, baseline or progressive; grey takes the red channel.
std::string EncodeJpeg(const TTestImage& image, int quality, bool grey = false, bool progressive = false);
// JPEG-2000, lossless: codestream (jp2 false) or JP2 file; components 1 (grey from
// red), 3 (RGB) or 4 (RGB and an alpha component).
std::string EncodeJpeg2000(const TTestImage& image, int components, bool jp2);

std::string LittleEndian16(u16 v);
std::string Float32(f32 v);

class TGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return mRoot + "/" + name; }
  // Writes the bytes to the test folder and enters them in the name space under name.
  void AddFile(const std::string& name, const std::string& bytes);
  void RemoveFile(const std::string& name);
  std::string ReadFile(const std::string& path) const;
  std::string LogText() const;

  std::string mRoot;
};

bool PathExistsForTest(const std::string& path);
