/*
 * Encodes test images in memory, adds them as named files, reads them back through the JPEG 2000
 * reader and compares the result with the source. The fixture registers the codecs around each
 * test, and a decode leaves its buffer in a TDecoded, which frees it when it goes out of scope.
 * Small patterns are compared pixel by pixel for byte order, alpha and repeated edges, while cut,
 * altered and oversized files check how failure is reported. A parameterised suite then sends
 * larger images through the same path under many encoder options and measures the loss.
 */
#include <cstring>

#include "core/files/tfile.h"
#include "core/graphics/codecs/jpeg2000codec.h"
#include "graphicstestutil.h"
#include "imageshapes.h"

namespace {

class Jpeg2000Test : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
  }
  // Registers again instead of clearing, so a test that emptied the codec list does not leave it
  // empty for whatever runs next.
  void TearDown() override {
    RegisterJpeg2000Codecs();
    TGraphicsTest::TearDown();
  }
};

// Owns the pixel buffer of one decode; the destructor also runs after a failed read, with pixels
// still null. Pass it by pointer as Decode does, since a copy would free the same buffer a second
// time.
struct TDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool hasAlpha = false;
  bool ok = false;
  ~TDecoded() { FreeJpeg2000Image(pixels); }
  // Rows are side pixels long, not width: the 7 x 5 image has a side of 8, so pixel (2, 1) is
  // element 10. The four bytes are read as one word with alpha on top, the form Argb gives.
  u32 At(u32 x, u32 y) const { return ((const u32*)pixels)[(size_t)y * side + x]; }
};

void Decode(const char* name, TDecoded* d) {
  d->ok = ReadJpeg2000Image(name, &d->pixels, &d->width, &d->height, &d->side, &d->hasAlpha);
}

// Puts a source pixel into the word form that At returns: red 1, green 2, blue 3, alpha 4 become
// 0x04010203. The cast keeps an alpha of 128 or more from being shifted into the sign bit of an
// int.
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
    // 7 rounds up to a row of 8, so confusing width with side would shift the pixels from the
    // second row on.
    EXPECT_EQ(d.side, 8) << c.name;
    EXPECT_EQ(d.hasAlpha, c.hasAlpha) << c.name;
    for (u32 y = 0; y < 5; ++y)
      for (u32 x = 0; x < 7; ++x) {
        u32 expected = Argb(image.At(x, y));
        // With no alpha component in the file the reader has to supply 0xFF, whatever alpha the
        // pattern holds.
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
      // The multiplication copies the value into all three colour bytes: 0x12 gives 0x121212. As v
      // is at most 255, nothing carries into the alpha byte.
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
  // The row count is rounded up on its own: 3 rows become 4 while side stays 2, so row 3 exists
  // and can be read here.
  for (u32 x = 0; x < 2; ++x) EXPECT_EQ(t.At(x, 3), t.At(x, 2)) << "column " << x;
}

// The same file is tried with the codecs cleared and then registered again. Because the second
// read succeeds, the first can only have failed for want of a codec.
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

// A damaged file may still decode, so the loops accept either outcome and require only that ok and
// a non-null pixel pointer go together. Plain text is the one input here that has to fail.
TEST_F(Jpeg2000Test, BrokenFilesFailCleanly) {
  for (bool jp2 : {true, false}) {
    std::string good = EncodeJpeg2000(TTestImage::Pattern(9, 6), 4, jp2);
    // Every length below 200 is tried, then each seventh: 198, 199, 200, 207 and so on.
    for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 7)) {
      AddFile("cut.jp2", good.substr(0, n));
      TDecoded d;
      Decode("cut.jp2", &d);
      EXPECT_EQ(d.ok, d.pixels != nullptr) << "cut at " << n;
    }
    for (size_t i = 0; i < good.size(); i += 5) {
      std::string bad = good;
      // XOR with a non-zero constant always changes the byte, so no round decodes the undamaged
      // file.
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

// The data behind the altered header still belongs to an 8 x 8 image and could fail to decode for
// other reasons. The log text is what shows that the size check refused it.
TEST_F(Jpeg2000Test, OversizedHeaderIsRefusedBeforeDecoding) {
  std::string good = EncodeJpeg2000(TTestImage::Pattern(8, 8), 3, false);
  // SIZ follows SOC: marker, length, capabilities, then image size, image offset and
  // tile size (big-endian).
  ASSERT_EQ((u8)good[2], 0xFF);
  ASSERT_EQ((u8)good[3], 0x51);
  std::string big = good;
  // The casts are needed because braces do not allow the narrowing of 0x86 and 0xA0 to a signed
  // char.
  const char huge[4] = {0x00, 0x01, (char)0x86, (char)0xA0};  // 100000
  // SOC takes bytes 0 and 1, the marker 2, the length 4 and the capabilities 6, so the width
  // starts at 8 and the height at 12. The image offset fills 16 to 23, which puts the tile size at
  // 24 and 28.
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
  // The seeks build on one another: 4 from the start, then 2 further on gives 6, then 3 back from
  // the end of ten bytes gives 7. That leaves exactly "789" for the read.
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

namespace {

// A file as the library's encoder writes it with its usual options, and how close its
// decode must come to the image encoded.
struct TGenuineJpeg2000 {
  const char* mWhat;
  u32 mSide;
  int mComponents;
  TJpeg2000Options mOptions;
  double mMinPsnr;  // dB over the colour (and alpha) channels; 999: exact
};

// GoogleTest finds this overload through the namespace of the struct, so the two must stay
// together. Without it a failing case would be shown as raw bytes.
void PrintTo(const TGenuineJpeg2000& c, std::ostream* out) { *out << c.mWhat; }

// Deriving from Jpeg2000Test gives each parameter the same codec registration as the plain tests.
class GenuineJpeg2000 : public Jpeg2000Test, public ::testing::WithParamInterface<TGenuineJpeg2000> {};

}  // namespace

TEST_P(GenuineJpeg2000, DecodesWithinTheCodersLoss) {
  const TGenuineJpeg2000& c = GetParam();
  const TTestImage image = TTestImage::Texture(c.mSide, c.mSide);
  const std::string bytes = EncodeJpeg2000Pixels(image.rgba.data(), c.mSide, c.mSide, c.mComponents, c.mOptions);
  ASSERT_FALSE(bytes.empty()) << "the encoder failed";
  if (c.mOptions.ratio > 0) {
    // Before compression a component takes one byte: 2048 x 2048 x 3 is 12582912 bytes. At 40:1
    // the bound is 32, so the file has to stay below 393216 bytes; a smaller one passes.
    const double ratio = double(c.mSide) * c.mSide * c.mComponents / bytes.size();
    EXPECT_GT(ratio, c.mOptions.ratio * 0.8) << bytes.size() << " bytes";
  }
  if (c.mOptions.streaming) {
    // Tile-part lengths, packet lengths, start of packet.
    for (const char* marker : {"\xFF\x55", "\xFF\x58", "\xFF\x91"})
      EXPECT_NE(bytes.find(marker, 0, 2), std::string::npos) << "marker " << std::hex << (u8(marker[1]) | 0xFF00);
  }
  // Bare code streams are named .j2k here and .jpc in the tests above, so both extensions get
  // read.
  const char* name = c.mOptions.jp2 ? "genuine.jp2" : "genuine.j2k";
  AddFile(name, bytes);
  TDecoded d;
  Decode(name, &d);
  ASSERT_TRUE(d.ok) << LogText();
  EXPECT_EQ(d.width, c.mSide);
  EXPECT_EQ(d.height, c.mSide);
  EXPECT_EQ(d.hasAlpha, c.mComponents == 4);
  if (c.mComponents == 1) {
    // Grey takes the encoded image's red channel.
    TTestImage grey = image;
    for (size_t i = 0; i < grey.rgba.size(); i += 4) grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
    EXPECT_GE(Psnr(grey, d.pixels, d.side, false), c.mMinPsnr);
  } else {
    // Alpha counts only when it was encoded. With three components the reader's own 0xFF would be
    // measured against whatever alpha the texture has.
    EXPECT_GE(Psnr(image, d.pixels, d.side, c.mComponents == 4), c.mMinPsnr);
  }
  if (c.mComponents != 4) {
    // The measure above left alpha out for these cases, so opacity is checked separately, at the
    // image's last pixel.
    EXPECT_EQ(d.At(c.mSide - 1, c.mSide - 1) >> 24, 0xFFu);
  }
}

// The designated initialisers have to follow the field order of TJpeg2000Options, and fields left
// out keep their defaults, so {} is a lossless bare stream in one tile. A ratio without
// irreversible is still lossy, through the 5/3 wavelet, and needs a real bound. Bounds fall as the
// ratio rises: 40 dB at 4:1, 20 at 200:1. In tiles of 48, 1024 pixels make 21 whole tiles and a
// last one of 16, which covers tiles cut off at the edge.
INSTANTIATE_TEST_SUITE_P(
    Encoder, GenuineJpeg2000,
    ::testing::Values(
        TGenuineJpeg2000{"rgb 2048 at 40:1", 2048, 3, {.jp2 = true, .ratio = 40, .irreversible = true}, 27},
        TGenuineJpeg2000{"rgb 2048 at 100:1", 2048, 3, {.ratio = 100, .irreversible = true}, 24},
        TGenuineJpeg2000{"rgba 2048 at 40:1", 2048, 4, {.jp2 = true, .ratio = 40, .irreversible = true}, 27},
        TGenuineJpeg2000{"grey 2048 at 100:1", 2048, 1, {.jp2 = true, .ratio = 100}, 24},
        TGenuineJpeg2000{"rgb 2048 in tiles of 64 at 20:1", 2048, 3,
                         {.tileSide = 64, .ratio = 20, .irreversible = true}, 30},
        TGenuineJpeg2000{"rgb 1024 at 4:1", 1024, 3, {.ratio = 4}, 40},
        TGenuineJpeg2000{"rgb 1024 at 200:1", 1024, 3, {.ratio = 200, .irreversible = true}, 20},
        TGenuineJpeg2000{"rgb 1024 in code-blocks of 32 at 40:1", 1024, 3,
                         {.jp2 = true, .ratio = 40, .irreversible = true, .codeBlockSide = 32}, 27},
        TGenuineJpeg2000{"rgb 1024 in precincts of 64 at 40:1", 1024, 3,
                         {.ratio = 40, .irreversible = true, .precinctSide = 64}, 27},
        TGenuineJpeg2000{"rgb 1024 in tiles of 256 for streaming, 3 layers to 40:1", 1024, 3,
                         {.tileSide = 256, .ratio = 40, .irreversible = true, .streaming = true}, 27},
        TGenuineJpeg2000{"rgba 1024 lossless in tiles of 128", 1024, 4, {.jp2 = true, .tileSide = 128}, 999},
        TGenuineJpeg2000{"grey 1024 lossless", 1024, 1, {}, 999},
        // Precincts as the encoder's command line takes them: one size, or fewer sizes
        // than resolutions, the last halved for each lower resolution (down to 8 here).
        TGenuineJpeg2000{"rgb 2048 in precincts of 256 at 40:1", 2048, 3,
                         {.jp2 = true, .ratio = 40, .irreversible = true, .precincts = {256}}, 27},
        TGenuineJpeg2000{"grey 2048 in precincts of 128 at 100:1", 2048, 1,
                         {.jp2 = true, .ratio = 100, .precincts = {128}}, 24},
        TGenuineJpeg2000{"rgb 512 lossless in precincts of 64", 512, 3, {.precincts = {64}}, 999},
        TGenuineJpeg2000{"rgb 1024 in precincts of 256, 128 and 64 at 40:1", 1024, 3,
                         {.ratio = 40, .irreversible = true, .precincts = {256, 128, 64}}, 27},
        TGenuineJpeg2000{"rgb 1024 in code-blocks of 16 x 16 at 40:1", 1024, 3,
                         {.ratio = 40, .irreversible = true, .codeBlockSide = 16}, 27},
        TGenuineJpeg2000{"rgb 1024 lossless in code-blocks of 64 x 4", 1024, 3,
                         {.codeBlockSide = 64, .codeBlockHeight = 4}, 999},
        TGenuineJpeg2000{"rgba 1024 in code-blocks of 32 x 16 at 40:1", 1024, 4,
                         {.jp2 = true, .ratio = 40, .irreversible = true, .codeBlockSide = 32, .codeBlockHeight = 16},
                         27},
        TGenuineJpeg2000{"rgb 1024 lossless in tiles of 32", 1024, 3, {.tileSide = 32}, 999},
        TGenuineJpeg2000{"grey 1024 in tiles of 32 at 20:1", 1024, 1, {.tileSide = 32, .ratio = 20}, 27},
        TGenuineJpeg2000{"rgb 1024 in tiles of 48 at 40:1", 1024, 3,
                         {.tileSide = 48, .ratio = 40, .irreversible = true}, 27}));
