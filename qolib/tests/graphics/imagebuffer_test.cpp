// The decoded buffer of every image reader grows with the pixels an image declares, not
// with the square of its longer side, and the pixel limit setting refuses larger images.
#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/base/settingsstore.h"
#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"
#include "graphicstestutil.h"

namespace {

// One image format: how to encode a test image and how to read the file back. The decoder's
// outputs are, in order, the pixel buffer, width, height and row length in pixels.
struct TReader {
  const char* mName;
  const char* mExtension;
  std::function<std::string(const TTestImage&)> mEncode;
  std::function<bool(const char*, u8**, u32*, u32*, i32*)> mDecode;
};

const TReader kReaders[] = {
    {"png", ".png", [](const TTestImage& i) { return EncodePng(i, PNG_COLOR_TYPE_RGB_ALPHA, 8); },
     [](const char* f, u8** p, u32* w, u32* h, i32* s) { return ReadPngImage(f, p, w, h, s, nullptr, nullptr); }},
    {"jpeg", ".jpg", [](const TTestImage& i) { return EncodeJpeg(i, 90); },
     [](const char* f, u8** p, u32* w, u32* h, i32* s) { return ReadJpegImage(f, p, w, h, s); }},
    {"jpeg-2000", ".jp2", [](const TTestImage& i) { return EncodeJpeg2000(i, 4, true); },
     [](const char* f, u8** p, u32* w, u32* h, i32* s) { return ReadJpeg2000Image(f, p, w, h, s, nullptr); }},
};

class ImageBufferTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
  }
  void TearDown() override {
    // gSettings outlives the test, and TearDown runs even after a failed ASSERT, so a limit set
    // here cannot reach the next test.
    gSettings.erase(kSettingMaxImagePixels);
    TGraphicsTest::TearDown();
  }
};

// The smallest power of two that is at least n: 300 gives 512, 5120 gives 8192, 1 gives 1. Needs n
// of at most 2^31, past which p would shift out to 0 and the loop not end.
u32 PowerOfTwo(u32 n) {
  u32 p = 1;
  while (p < n) p <<= 1;
  return p;
}

TEST_F(ImageBufferTest, BufferGrowsWithTheDeclaredPixelsNotTheLongerSide) {
  // For 16 x 5120, a square buffer on the longer side would take 8192 * 8192 * 4 bytes = 256 MB,
  // while rows of 16 pixels need 16 * 8192 * 4 = 512 KB.
  struct {
    u32 mWidth, mHeight;
  } sizes[] = {{16, 5120}, {5120, 16}, {1, 4096}, {4096, 1}, {300, 200}, {3, 2}, {1, 1}};
  for (const TReader& reader : kReaders) {
    for (const auto& size : sizes) {
      const std::string what = std::string(reader.mName) + " " + std::to_string(size.mWidth) + "x" +
                               std::to_string(size.mHeight);
      const std::string name = "tall" + std::string(reader.mExtension);
      AddFile(name, reader.mEncode(TTestImage::Pattern(size.mWidth, size.mHeight)));
      u8* pixels = nullptr;
      u32 w = 0, h = 0;
      i32 side = 0;
      ASSERT_TRUE(reader.mDecode(name.c_str(), &pixels, &w, &h, &side)) << what;
      EXPECT_EQ(w, size.mWidth) << what;
      EXPECT_EQ(h, size.mHeight) << what;
      EXPECT_EQ(u32(side), PowerOfTwo(size.mWidth)) << what << ": rows as long as the width needs";
      // Rows of the width's power of two, as many as the height's: at most four times the
      // declared pixels, whatever the shape.
      const size_t bytes = size_t(side) * PowerOfTwo(size.mHeight) * 4;
      // Rounding up less than doubles a side, so two sides give under 4 times the pixels, at 4
      // bytes each. 300 x 200 takes 512 * 256 * 4 = 524288 bytes against a bound of 960000.
      EXPECT_LE(bytes, 16 * size_t(size.mWidth) * size.mHeight) << what;
      // The allocator reports at least the size asked for, so this shows that the rounded rows
      // fit; the next check leaves 4096 bytes for its own rounding.
      EXPECT_GE(malloc_usable_size(pixels), bytes) << what;
      EXPECT_LE(malloc_usable_size(pixels), bytes + 4096) << what;
      free(pixels);
      RemoveFile(name);
    }
  }
}

TEST_F(ImageBufferTest, TruncatedJpegDeclaringATallImageStaysSmall) {
  // A few hundred bytes that declare 16 x 5120: the rest decodes as the missing end.
  std::string bytes = EncodeJpeg(TTestImage::Pattern(16, 5120), 90);
  bytes.resize(647);
  AddFile("cut.jpg", bytes);
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side = 0;
  ASSERT_TRUE(ReadJpegImage("cut.jpg", &pixels, &w, &h, &side));
  EXPECT_EQ(side, 16);
  // The 5120 declared rows round up to 8192, however few of them the cut file holds.
  EXPECT_LE(malloc_usable_size(pixels), size_t(16) * 8192 * 4 + 4096);
  FreeJpegImage(pixels);
}

TEST_F(ImageBufferTest, ImagesOverThePixelLimitSettingAreRefused) {
  gSettings[kSettingMaxImagePixels] = "1000";
  // The limit is on width times height and is inclusive: 40 x 25 is exactly 1000 and is read, 40 x
  // 26 is 1040 and is refused. The one-pixel-wide cases show that shape makes no difference.
  struct {
    u32 mWidth, mHeight;
    bool mRead;
  } cases[] = {{40, 25, true}, {1000, 1, true}, {40, 26, false}, {1001, 1, false}, {1, 1001, false}};
  for (const TReader& reader : kReaders) {
    for (const auto& c : cases) {
      const std::string what = std::string(reader.mName) + " " + std::to_string(c.mWidth) + "x" +
                               std::to_string(c.mHeight);
      const std::string name = "limit" + std::string(reader.mExtension);
      AddFile(name, reader.mEncode(TTestImage::Pattern(c.mWidth, c.mHeight)));
      u8* pixels = nullptr;
      u32 w = 0, h = 0;
      i32 side = 0;
      EXPECT_EQ(reader.mDecode(name.c_str(), &pixels, &w, &h, &side), c.mRead) << what;
      // A refused image must leave the pointer null, which also makes the free below a no-op.
      EXPECT_EQ(pixels != nullptr, c.mRead) << what;
      free(pixels);
      RemoveFile(name);
    }
  }
  // Without the setting the default allows far more.
  gSettings.erase(kSettingMaxImagePixels);
  AddFile("back.png", EncodePng(TTestImage::Pattern(40, 26), PNG_COLOR_TYPE_RGB_ALPHA, 8));
  u8* pixels = nullptr;
  u32 w, h;
  i32 side;
  EXPECT_TRUE(ReadPngImage("back.png", &pixels, &w, &h, &side, nullptr, nullptr));
  FreePngImage(pixels);
}

TEST_F(ImageBufferTest, DefaultPixelLimitTakesAnImageOfTheLargestSides) {
  gSettings.erase(kSettingMaxImagePixels);
  // Sides have a limit of their own: 8193 x 1 is refused though it has far fewer pixels than 8192
  // x 8192, which is taken. The taken sides are powers of two, so row length and byte count come
  // out unrounded.
  struct {
    u32 mWidth, mHeight;
    bool mTaken;
  } cases[] = {{8192, 4096, true}, {4096, 8192, true}, {8192, 8192, true}, {8192, 8193, false}, {8193, 1, false}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.mWidth) + "x" + std::to_string(c.mHeight);
    u32 rowPixels = 0;
    u64 bytes = 0;
    EXPECT_EQ(CheckImageSize(c.mWidth, c.mHeight, 4, &rowPixels, &bytes), c.mTaken) << what;
    if (c.mTaken) {
      EXPECT_EQ(rowPixels, c.mWidth) << what;
      EXPECT_EQ(bytes, u64(c.mWidth) * c.mHeight * 4) << what;
    }
  }
}

TEST_F(ImageBufferTest, PixelLimitSettingTakesOnlyAWholeNumber) {
  // 40 x 26 = 1040 pixels: refused by a limit of 1000, read under any other value, which
  // keeps the default and says so.
  AddFile("limit.png", EncodePng(TTestImage::Pattern(40, 26), PNG_COLOR_TYPE_RGB_ALPHA, 8));
  // A lenient parser would give several of these a limit below 1040 and refuse the image: "1e9"
  // read as 1, "64M" as 64, " 1000" as 1000, "0x400" as 1024. The last value does not fit in 64
  // bits.
  struct {
    const char* mValue;
    bool mRead;
    bool mLogged;
  } cases[] = {
      {"1000", false, false}, {"1040", true, false}, {"1e9", true, true},  {"64M", true, true},
      {"-5", true, true},     {" 1000", true, true}, {"0x400", true, true}, {"0", true, true},
      {"99999999999999999999", true, true},
  };
  for (const auto& c : cases) {
    gSettings[kSettingMaxImagePixels] = c.mValue;
    u8* pixels = nullptr;
    u32 w, h;
    i32 side;
    EXPECT_EQ(ReadPngImage("limit.png", &pixels, &w, &h, &side, nullptr, nullptr), c.mRead) << c.mValue;
    FreePngImage(pixels);
    // The quoted value keeps the cases apart in the log: "1000" does not match the line for "
    // 1000".
    const std::string line = std::string("maximagepixels = \"") + c.mValue + "\" is not a whole number";
    EXPECT_EQ(LogText().find(line) != std::string::npos, c.mLogged) << c.mValue << "\n" << LogText();
  }
}

}  // namespace
