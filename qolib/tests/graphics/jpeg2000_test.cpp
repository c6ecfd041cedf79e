#include <cstring>

#include "core/files/tfile.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "graphicstestutil.h"

namespace {

class Jpeg2000Test : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
  }
  void TearDown() override {
    RegisterJpeg2000Codecs();
    TGraphicsTest::TearDown();
  }
};

struct TDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool hasAlpha = false;
  bool ok = false;
  ~TDecoded() { FreeJpeg2000Image(pixels); }
  u32 At(u32 x, u32 y) const { return ((const u32*)pixels)[(size_t)y * side + x]; }
};

void Decode(const char* name, TDecoded* d) {
  d->ok = ReadJpeg2000Image(name, &d->pixels, &d->width, &d->height, &d->side, &d->hasAlpha);
}

u32 Argb(const u8* rgba) { return ((u32)rgba[3] << 24) | (rgba[0] << 16) | (rgba[1] << 8) | rgba[2]; }

}  // namespace

TEST_F(Jpeg2000Test, ColourAndAlphaComponentsLandInTheirBytes) {
  TTestImage image = TTestImage::Pattern(7, 5);
  struct TCase {
    const char* name;
    int components;
    bool jp2;
    bool hasAlpha;
  } cases[] = {
      {"rgba.jp2", 4, true, true},
      {"rgb.jp2", 3, true, false},
      {"rgb.jpc", 3, false, false},
  };
  for (const TCase& c : cases) {
    AddFile(c.name, EncodeJpeg2000(image, c.components, c.jp2));
    TDecoded d;
    Decode(c.name, &d);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, 7u) << c.name;
    EXPECT_EQ(d.height, 5u) << c.name;
    EXPECT_EQ(d.side, 8) << c.name;
    EXPECT_EQ(d.hasAlpha, c.hasAlpha) << c.name;
    for (u32 y = 0; y < 5; ++y)
      for (u32 x = 0; x < 7; ++x) {
        u32 expected = Argb(image.At(x, y));
        if (!c.hasAlpha) expected |= 0xFF000000u;
        ASSERT_EQ(d.At(x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(Jpeg2000Test, GreyImageIsOpaqueGreyWithoutAlpha) {
  TTestImage image = TTestImage::Pattern(4, 4);
  AddFile("grey.jp2", EncodeJpeg2000(image, 1, true));
  TDecoded d;
  Decode("grey.jp2", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_FALSE(d.hasAlpha);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) {
      u32 v = image.At(x, y)[0];
      ASSERT_EQ(d.At(x, y), 0xFF000000u + v * 0x10101u) << x << "," << y;
    }
}

TEST_F(Jpeg2000Test, EdgesRepeatTheLastColumnAndRow) {
  // 3 x 2: rows of 4 pixels, two rows; 2 x 3: rows of 2 pixels, four rows.
  TTestImage image = TTestImage::Pattern(3, 2);
  AddFile("small.jp2", EncodeJpeg2000(image, 4, true));
  TDecoded d;
  Decode("small.jp2", &d);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.side, 4);
  for (u32 y = 0; y < 2; ++y) EXPECT_EQ(d.At(3, y), d.At(2, y)) << "row " << y;

  AddFile("tall.jp2", EncodeJpeg2000(TTestImage::Pattern(2, 3), 4, true));
  TDecoded t;
  Decode("tall.jp2", &t);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(t.side, 2);
  for (u32 x = 0; x < 2; ++x) EXPECT_EQ(t.At(x, 3), t.At(x, 2)) << "column " << x;
}

TEST_F(Jpeg2000Test, UnregisteredFormatsAreNotRead) {
  AddFile("pic.jp2", EncodeJpeg2000(TTestImage::Pattern(2, 2), 3, true));
  ClearJpeg2000Codecs();
  EXPECT_EQ(GetJpeg2000CodecCount(), 0);
  TDecoded off;
  Decode("pic.jp2", &off);
  EXPECT_FALSE(off.ok);
  RegisterJpeg2000Codecs();
  EXPECT_EQ(GetJpeg2000CodecCount(), 2);
  TDecoded on;
  Decode("pic.jp2", &on);
  EXPECT_TRUE(on.ok);
}

TEST_F(Jpeg2000Test, BrokenFilesFailCleanly) {
  for (bool jp2 : {true, false}) {
    std::string good = EncodeJpeg2000(TTestImage::Pattern(9, 6), 4, jp2);
    for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 7)) {
      AddFile("cut.jp2", good.substr(0, n));
      TDecoded d;
      Decode("cut.jp2", &d);
      EXPECT_EQ(d.ok, d.pixels != nullptr) << "cut at " << n;
    }
    for (size_t i = 0; i < good.size(); i += 5) {
      std::string bad = good;
      bad[i] = (char)(bad[i] ^ 0x5A);
      AddFile("flip.jp2", bad);
      TDecoded d;
      Decode("flip.jp2", &d);
      EXPECT_EQ(d.ok, d.pixels != nullptr) << "byte " << i;
    }
  }
  AddFile("text.jp2", "plain text, no image");
  TDecoded d;
  Decode("text.jp2", &d);
  EXPECT_FALSE(d.ok);
}

TEST_F(Jpeg2000Test, OversizedHeaderIsRefusedBeforeDecoding) {
  std::string good = EncodeJpeg2000(TTestImage::Pattern(8, 8), 3, false);
  // SIZ follows SOC: marker, length, capabilities, then image size, image offset and
  // tile size (big-endian).
  ASSERT_EQ((u8)good[2], 0xFF);
  ASSERT_EQ((u8)good[3], 0x51);
  std::string big = good;
  const char huge[4] = {0x00, 0x01, (char)0x86, (char)0xA0};  // 100000
  memcpy(&big[8], huge, 4);
  memcpy(&big[12], huge, 4);
  memcpy(&big[24], huge, 4);  // one tile as large as the image
  memcpy(&big[28], huge, 4);
  AddFile("big.jpc", big);
  TDecoded d;
  Decode("big.jpc", &d);
  EXPECT_FALSE(d.ok);
  EXPECT_NE(LogText().find("image size 100000x100000 refused"), std::string::npos) << LogText();
}

TEST_F(Jpeg2000Test, StreamSeekMapsOriginsToTheEngines) {
  AddFile("ten.bin", "0123456789");
  TFile f;
  ASSERT_TRUE(f.Open("ten.bin", kFileReadBinary));
  EXPECT_EQ(Jpeg2000StreamSeek(&f, 4, 0), 4);
  EXPECT_EQ(f.Tell(), 4);
  Jpeg2000StreamSeek(&f, 2, 1);
  EXPECT_EQ(f.Tell(), 6);
  Jpeg2000StreamSeek(&f, -3, 2);
  EXPECT_EQ(f.Tell(), 7);
  u8 b[3];
  EXPECT_EQ(Jpeg2000StreamRead(&f, b, 3), 3);
  EXPECT_EQ(memcmp(b, "789", 3), 0);
  EXPECT_EQ(Jpeg2000StreamClose(&f), 0);
  EXPECT_FALSE(f.IsOpen());
}
