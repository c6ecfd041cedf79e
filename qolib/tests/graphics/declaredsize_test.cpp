// Files that declare far more image than their data holds: the readers refuse them from
// the header, or decode only what is there, instead of working through the declared size.
#include <jpeglib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/jpegcodec_test_config.h"
#include "core/graphics/codecs/pngcodec.h"
#include "graphicstestutil.h"
#include "imageshapes.h"
#include "peakgrowth.h"

namespace {

class DeclaredSizeTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    RegisterJpeg2000Codecs();
    QoJpegResetMessages();
  }
};

void Put16(std::string* s, size_t at, u32 v) {
  (*s)[at] = char(v >> 8);
  (*s)[at + 1] = char(v);
}

void Put32(std::string* s, size_t at, u32 v) {
  Put16(s, at, v >> 16);
  Put16(s, at + 2, v & 0xFFFF);
}

// A small JPEG whose frame header claims w x h.
std::string JpegDeclaring(u32 w, u32 h) {
  std::string bytes = EncodeJpeg(TTestImage::Pattern(8, 8), 80);
  const size_t sof = bytes.find("\xFF\xC0");
  Put16(&bytes, sof + 5, h);
  Put16(&bytes, sof + 7, w);
  return bytes;
}

// The library's own decode of every row, into rows of side 4-byte pixels.
std::vector<u8> LibraryDecode(const std::string& bytes, u32 side) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.emit_message = [](j_common_ptr, int) {};
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  std::vector<u8> pixels(size_t(side) * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * side * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

TEST_F(DeclaredSizeTest, TinyJpegDeclaringAHugeImageIsRefusedOrDecodesOnlyItsData) {
  struct TCase {
    u32 mWidth, mHeight;
    bool mRead;
    const char* mLogged;  // the refusal's log line
  } cases[] = {
      {8193, 8192, false, "image size 8193x8192 refused\n"},  // over the largest side
      // Within the default pixel limit; a few hundred bytes cannot hold them.
      {8192, 8192, false, "image size 8192x8192 refused:"},
      {8192, 4096, false, "image size 8192x4096 refused:"},
      {4096, 4096, false, "image size 4096x4096 refused:"},
      {600, 600, true, nullptr},                              // decoded, the rest filled in
  };
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.mWidth) + "x" + std::to_string(c.mHeight);
    QoJpegResetMessages();
    const std::string bytes = JpegDeclaring(c.mWidth, c.mHeight);
    ASSERT_LT(bytes.size(), 1024u) << what;
    AddFile("huge.jpg", bytes);
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    EXPECT_EQ(ReadJpegImage("huge.jpg", &pixels, &w, &h, &side), c.mRead) << what;
    if (c.mLogged) {
      EXPECT_NE(LogText().find(c.mLogged), std::string::npos) << what << "\n" << LogText();
    }
    if (c.mRead) {
      EXPECT_EQ(h, c.mHeight) << what;
      // Three bands of at most 16 rows came from the library; the last row is mid-grey.
      EXPECT_LE(QoJpegRowsDecoded(), 48u) << what;
      const u8* last = pixels + (size_t(h - 1) * side + w - 1) * 4;
      EXPECT_EQ(std::vector<u8>(last, last + 4), (std::vector<u8>{0x80, 0x80, 0x80, 0xFF})) << what;
    } else {
      EXPECT_EQ(QoJpegRowsDecoded(), 0u) << what;
    }
    FreeJpegImage(pixels);
  }
}

TEST_F(DeclaredSizeTest, JpegCutShortDecodesOnlyItsDataAndMatchesTheLibrarysFullDecode) {
  const std::string good = EncodeJpeg(TTestImage::Pattern(64, 512), 90);
  for (size_t cut : {good.size() / 3, good.size() - 2}) {  // data ends early; only the end marker lost
    const std::string bytes = good.substr(0, cut);
    AddFile("cut.jpg", bytes);
    QoJpegResetMessages();
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    ASSERT_TRUE(ReadJpegImage("cut.jpg", &pixels, &w, &h, &side)) << cut;
    ASSERT_EQ(h, 512u);
    const std::vector<u8> expected = LibraryDecode(bytes, u32(side));
    size_t same = 0;
    while (same < expected.size() && pixels[same] == expected[same]) ++same;
    EXPECT_EQ(same, expected.size()) << "cut at " << cut << ": first difference in row " << same / (side * 4);
    if (cut < good.size() / 2) {
      EXPECT_LT(QoJpegRowsDecoded(), 400u) << "cut at " << cut;
    } else {
      EXPECT_EQ(QoJpegRowsDecoded(), 512u) << "cut at " << cut;
    }
    FreeJpegImage(pixels);
  }
}

TEST_F(DeclaredSizeTest, Jpeg2000MainHeaderIsCheckedBeforeTheDecoderReadsIt) {
  // SIZ after SOC: length at 4, image end at 8 and 12, origin at 16 and 20, tile size at
  // 24 and 28, tile origin at 32 and 36 (offsets from the code stream's start). COD:
  // levels at 9, code-block width and height (log2 - 2) at 10 and 11.
  constexpr u32 kAsEncoded = 0xFF;
  struct TCase {
    const char* mName;
    u32 mWidth, mHeight, mTileWidth, mTileHeight;
    u32 mLevels, mBlockWidth, mBlockHeight;  // written into the coding style unless kAsEncoded
    bool mRead;
    const char* mLogged;
  } cases[] = {
      {"wide, a tile per column", 65535, 7, 1, 7, kAsEncoded, kAsEncoded, kAsEncoded, false,
       "image size 65535x7 refused"},
      {"a tile per pixel", 8192, 7, 1, 1, kAsEncoded, kAsEncoded, kAsEncoded, false, "layout refused (tiles of 1x1)"},
      {"a column of tiles 1 pixel high", 8, 4096, 8, 1, kAsEncoded, kAsEncoded, kAsEncoded, false,
       "layout refused (tiles of 8x1)"},
      {"too many levels", 8, 8, 8, 8, 40, kAsEncoded, kAsEncoded, false, "decomposition levels refused"},
      {"2048 x 2048 in code-blocks of 4 x 4", 2048, 2048, 2048, 2048, kAsEncoded, 0, 0, false,
       "layout refused (tiles of 2048x2048)"},
      {"2048 x 2048 in code-blocks of 8 x 8", 2048, 2048, 2048, 2048, kAsEncoded, 1, 1, false, "layout refused"},
      {"code-blocks past 4096 samples", 8, 8, 8, 8, kAsEncoded, 5, 5, false, "code-block size damaged"},
      // Over so few samples small code-blocks cost next to nothing.
      {"code-blocks of 4 x 4", 8, 8, 8, 8, kAsEncoded, 0, 0, true, nullptr},
      {"code-blocks of 16 x 32", 8, 8, 8, 8, kAsEncoded, 2, 3, true, nullptr},
      {"code-blocks of 1024 x 4", 8, 8, 8, 8, kAsEncoded, 8, 0, true, nullptr},
      {"code-blocks of 32 x 32", 8, 8, 8, 8, kAsEncoded, 3, 3, true, nullptr},
      {"as encoded", 8, 8, 8, 8, kAsEncoded, kAsEncoded, kAsEncoded, true, nullptr},
  };
  for (bool jp2 : {false, true}) {
    const std::string good = EncodeJpeg2000(TTestImage::Pattern(8, 8), 3, jp2);
    const size_t start = good.find("\xFF\x4F\xFF\x51");
    ASSERT_NE(start, std::string::npos);
    const size_t cod = good.find("\xFF\x52", start + 4);
    ASSERT_NE(cod, std::string::npos);
    for (const TCase& c : cases) {
      const std::string what = std::string(c.mName) + (jp2 ? " (jp2)" : " (code stream)");
      std::string bytes = good;
      Put32(&bytes, start + 8, c.mWidth);
      Put32(&bytes, start + 12, c.mHeight);
      Put32(&bytes, start + 24, c.mTileWidth);
      Put32(&bytes, start + 28, c.mTileHeight);
      if (c.mLevels != kAsEncoded) bytes[cod + 9] = char(c.mLevels);
      if (c.mBlockWidth != kAsEncoded) bytes[cod + 10] = char(c.mBlockWidth);
      if (c.mBlockHeight != kAsEncoded) bytes[cod + 11] = char(c.mBlockHeight);
      ASSERT_LT(bytes.size(), 1024u) << what;
      const size_t before = LogText().size();
      AddFile("head.jp2", bytes);
      u8* pixels = nullptr;
      u32 w = 0, h = 0;
      i32 side = 0;
      EXPECT_EQ(ReadJpeg2000Image("head.jp2", &pixels, &w, &h, &side, nullptr), c.mRead) << what << "\n" << LogText();
      if (c.mLogged) {
        EXPECT_NE(LogText().find(c.mLogged, before), std::string::npos) << what << "\n" << LogText();
      }
      FreeJpeg2000Image(pixels);
    }
  }
}

TEST_F(DeclaredSizeTest, Jpeg2000TilesAreOfEncoderSizesAndEachHasATilePart) {
  // A grid of tiles so small that their set-up costs more than their samples is
  // refused; the decoder's cost for a larger tile is in proportion to its samples.
  struct TCase {
    const char* mName;
    u32 mColumns, mRows, mTileSide, mDataBytes;
    const char* mRefusal;  // the log line, null when the tile grid is accepted
  } cases[] = {
      {"65535 tiles of 1 pixel in 917 KB", 255, 257, 1, 0, "layout refused (tiles of 1x1)"},
      {"16383 tiles of 1 pixel in 229 KB", 129, 127, 1, 0, "layout refused (tiles of 1x1)"},
      {"1023 tiles of 16 pixels, 1024 bytes each", 31, 33, 16, 1010, "layout refused (tiles of 16x16)"},
      {"1024 tiles of 32 pixels, an empty packet a component", 32, 32, 32, 3, nullptr},
      {"1024 tiles of 64 pixels, an empty packet a component", 32, 32, 64, 3, nullptr},
      {"one tile of 8 pixels", 1, 1, 8, 3, nullptr},
  };
  for (const TCase& c : cases) {
    const size_t logged = LogText().size();
    AddFile("tiles.j2k", TiledCodeStream(c.mColumns, c.mRows, c.mTileSide, c.mDataBytes));
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    const bool read = ReadJpeg2000Image("tiles.j2k", &pixels, &w, &h, &side, nullptr);
    FreeJpeg2000Image(pixels);
    const std::string log = LogText().substr(logged);
    if (c.mRefusal) {
      EXPECT_FALSE(read) << c.mName;
      EXPECT_NE(log.find(c.mRefusal), std::string::npos) << c.mName << "\n" << log;
    } else {
      EXPECT_TRUE(read) << c.mName << "\n" << log;
    }
  }

  // A grid whose tiles have no tile part costs the decoder a tile's set-up and decode
  // each: the declared grid must be held, every tile by a part of its own.
  const std::string whole = TiledCodeStream(32, 32, 64, 0);
  const size_t first = whole.find("\xFF\x90");
  ASSERT_NE(first, std::string::npos);
  const size_t part = 14;
  std::string allOnTileZero = whole;
  for (size_t at = first; at + part <= whole.size() - 2; at += part) Put16(&allOnTileZero, at + 4, 0);
  struct TPartCase {
    const char* mName;
    std::string mBytes;
    const char* mRefusal;
  } parts[] = {
      {"one tile part of 1024", whole.substr(0, first + part) + "\xFF\xD9", "1023 of 1024 tiles hold no data"},
      {"half the tile parts", whole.substr(0, first + 512 * part) + "\xFF\xD9", "512 of 1024 tiles hold no data"},
      {"every part naming tile 0", allOnTileZero, "1023 of 1024 tiles hold no data"},
      {"a part of 3 bytes", whole.substr(0, first + 6) + std::string("\x00\x00\x00\x03", 4) + whole.substr(first + 10),
       "tile part damaged"},
  };
  for (const TPartCase& c : parts) {
    const size_t logged = LogText().size();
    AddFile("parts.j2k", c.mBytes);
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    EXPECT_FALSE(ReadJpeg2000Image("parts.j2k", &pixels, &w, &h, &side, nullptr)) << c.mName;
    FreeJpeg2000Image(pixels);
    EXPECT_NE(LogText().find(c.mRefusal, logged), std::string::npos) << c.mName << "\n" << LogText().substr(logged);
  }

  // An encoder's file of 64-pixel tiles of noise, the last row and column of tiles cut
  // by the image's edge.
  TTestImage noise(5 * 64 - 20, 4 * 64 - 9);
  u32 seed = 7;
  for (u8& b : noise.rgba) b = u8((seed = seed * 1664525u + 1013904223u) >> 24);
  AddFile("tiled.jp2",
          EncodeJpeg2000Pixels(noise.rgba.data(), noise.width, noise.height, 3, {.jp2 = true, .tileSide = 64}));
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side = 0;
  ASSERT_TRUE(ReadJpeg2000Image("tiled.jp2", &pixels, &w, &h, &side, nullptr)) << LogText();
  EXPECT_EQ(w, noise.width);
  EXPECT_EQ(h, noise.height);
  EXPECT_EQ(Psnr(noise, pixels, side, false), 999) << "lossless";
  FreeJpeg2000Image(pixels);
}

TEST_F(DeclaredSizeTest, Jpeg2000CodeBlocksThatCostMoreThanTwiceTheDefaultAreRefused) {
  // Small code-blocks, or precincts that make them small at every resolution, multiply
  // the decoder's tables and passes over the same samples.
  const TTestImage image = TTestImage::Texture(256, 192);
  struct TCase {
    const char* mName;
    TJpeg2000Options mOptions;
    const char* mRefusal;
  } cases[] = {
      {"code-blocks of 4", {.ratio = 10, .codeBlockSide = 4}, "layout refused"},
      {"precincts of 8 at every resolution", {.precinctSide = 8}, "layout refused"},
      // Over this small image 8 x 8 blocks cost less than the decoder's own set-up
      // (over 2048 x 2048 they are refused: above).
      {"code-blocks of 8", {.ratio = 10, .codeBlockSide = 8}, nullptr},
      {"code-blocks of 16", {.codeBlockSide = 16}, nullptr},
      {"code-blocks of 64 x 4", {.ratio = 10, .codeBlockSide = 64, .codeBlockHeight = 4}, nullptr},
      {"precincts of 32 at every resolution", {.ratio = 10, .precinctSide = 32}, nullptr},
      {"precincts of 32 halved below", {.ratio = 10, .precincts = {32}}, nullptr},
      {"code-blocks of 32", {.ratio = 10, .codeBlockSide = 32}, nullptr},
      {"precincts of 64", {.precinctSide = 64}, nullptr},
      {"the defaults", {}, nullptr},
  };
  for (const TCase& c : cases) {
    const std::string bytes = EncodeJpeg2000Pixels(image.rgba.data(), image.width, image.height, 3, c.mOptions);
    ASSERT_FALSE(bytes.empty()) << c.mName;
    const size_t logged = LogText().size();
    AddFile("blocks.j2k", bytes);
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    const bool read = ReadJpeg2000Image("blocks.j2k", &pixels, &w, &h, &side, nullptr);
    const std::string log = LogText().substr(logged);
    if (c.mRefusal) {
      EXPECT_FALSE(read) << c.mName;
      EXPECT_NE(log.find(c.mRefusal), std::string::npos) << c.mName << "\n" << log;
    } else {
      ASSERT_TRUE(read) << c.mName << "\n" << log;
      EXPECT_GE(Psnr(image, pixels, side, false), c.mOptions.ratio > 0 ? 30 : 999) << c.mName;
    }
    FreeJpeg2000Image(pixels);
  }
}

TEST_F(DeclaredSizeTest, Jpeg2000ImageCodedInAFewBytesDecodes) {
  // A flat texture codes to next to nothing: how well a file is compressed says nothing
  // about what decoding it costs.
  const TTestImage flat = TTestImage::Solid(2048, 1024, 40, 90, 200, 255);
  const std::string bytes = EncodeJpeg2000Pixels(flat.rgba.data(), flat.width, flat.height, 3, {.jp2 = true});
  ASSERT_LT(bytes.size(), 8192u);
  AddFile("flat.jp2", bytes);
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side = 0;
  ASSERT_TRUE(ReadJpeg2000Image("flat.jp2", &pixels, &w, &h, &side, nullptr)) << LogText();
  EXPECT_EQ(Psnr(flat, pixels, side, false), 999);
  FreeJpeg2000Image(pixels);
}

TEST_F(DeclaredSizeTest, JpegOfMoreThanAHundredScansIsRefused) {
  struct TCase {
    u32 mSide, mScans;
    bool mRead;
  } cases[] = {{2048, 2258, false}, {64, 2258, false}, {64, 101, false}, {64, 100, true}, {64, 2, true}};
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.mSide) + " pixels, " + std::to_string(c.mScans) + " scans";
    const size_t before = LogText().size();
    const std::string bytes = ProgressiveJpegOfScans(c.mSide, c.mScans);
    AddFile("scans.jpg", bytes);
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    EXPECT_EQ(ReadJpegImage("scans.jpg", &pixels, &w, &h, &side), c.mRead) << what;
    EXPECT_EQ(pixels != nullptr, c.mRead) << what;
    const std::string log = LogText().substr(before);
    EXPECT_EQ(log.find("ReadJpegImage: more than 100 scans refused") != std::string::npos, !c.mRead) << what << "\n" << log;
    if (c.mRead) {
      // Flat grey 0x40 throughout.
      EXPECT_EQ(w, c.mSide);
      const u8* last = pixels + (size_t(h - 1) * side + w - 1) * 4;
      EXPECT_NEAR(last[0], 0x40, 1) << what;
    }
    FreeJpegImage(pixels);
  }
}

TEST_F(DeclaredSizeTest, PngTextChunksArePassedOverUnread) {
  // Eight texts of 7.9 MB each, from 60 KB: the image decodes as if they were not there,
  // and nothing near their size is ever held.
  const std::string bytes = PngWithCompressedText(8, 7900000);
  ASSERT_LT(bytes.size(), 100000u);
  AddFile("text.png", bytes);
  const long grownKb = PeakGrowthKb([] {
    u8* pixels = nullptr;
    u32 w, h;
    i32 side;
    ReadPngImage("text.png", &pixels, &w, &h, &side, nullptr, nullptr);
    FreePngImage(pixels);
  });
  EXPECT_GE(grownKb, 0);
  EXPECT_LT(grownKb, 16 * 1024);
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side = 0;
  bool alpha = true;
  ASSERT_TRUE(ReadPngImage("text.png", &pixels, &w, &h, &side, nullptr, &alpha));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 8u);
  EXPECT_FALSE(alpha);
  EXPECT_EQ(std::vector<u8>(pixels, pixels + 4), (std::vector<u8>{0, 0, 0, 0xFF}));
  FreePngImage(pixels);
}

}  // namespace
