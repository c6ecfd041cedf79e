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
  // 24 and 28, tile origin at 32 and 36 (offsets from the code stream's start).
  struct TCase {
    const char* mName;
    u32 mWidth, mHeight, mTileWidth, mTileHeight;
    u32 mLevels;  // written into the coding style; 0: left as encoded
    bool mRead;
    const char* mLogged;
  } cases[] = {
      {"wide, a tile per column", 65535, 7, 1, 7, 0, false, "image size 65535x7 refused"},
      {"a tile per pixel", 8192, 7, 1, 1, 0, false, "57344 tiles refused"},
      {"one big tile of nothing", 4000, 4000, 4000, 4000, 0, false, "image size 4000x4000 refused:"},
      {"too many levels", 8, 8, 8, 8, 40, false, "decomposition levels refused"},
      {"as encoded", 8, 8, 8, 8, 0, true, nullptr},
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
      if (c.mLevels) bytes[cod + 9] = char(c.mLevels);
      ASSERT_LT(bytes.size(), 1024u) << what;
      AddFile("head.jp2", bytes);
      u8* pixels = nullptr;
      u32 w = 0, h = 0;
      i32 side = 0;
      EXPECT_EQ(ReadJpeg2000Image("head.jp2", &pixels, &w, &h, &side, nullptr), c.mRead) << what;
      if (c.mLogged) {
        EXPECT_NE(LogText().find(c.mLogged), std::string::npos) << what << "\n" << LogText();
      }
      FreeJpeg2000Image(pixels);
    }
  }
}

TEST_F(DeclaredSizeTest, Jpeg2000TileGridIsHeldByTheCodeStream) {
  // Any file may declare 256 tiles; past that each takes 1024 bytes of code stream.
  struct TCase {
    const char* mName;
    u32 mColumns, mRows, mTileSide, mDataBytes;
    const char* mRefusal;  // the log line, null when the tile grid is accepted
  } cases[] = {
      {"65535 empty tiles in 917 KB", 255, 257, 1, 0, "65535 tiles refused: a code stream of 917"},
      {"16383 empty tiles in 229 KB", 129, 127, 1, 0, "16383 tiles refused: a code stream of 229"},
      {"257 tiles of 100 bytes", 257, 1, 16, 100, "257 tiles refused"},
      {"256 empty tiles", 16, 16, 1, 0, nullptr},
      {"1023 tiles of 1024 bytes", 31, 33, 16, 1010, nullptr},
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
      EXPECT_EQ(log.find("tiles refused"), std::string::npos) << c.mName << "\n" << log;
    }
  }

  // An encoder's file of 272 tiles, each of noise that takes more than 1024 bytes.
  TTestImage noise(17 * 24, 16 * 24);
  u32 seed = 7;
  for (u8& b : noise.rgba) b = u8((seed = seed * 1664525u + 1013904223u) >> 24);
  AddFile("tiled.jp2", EncodeJpeg2000Pixels(noise.rgba.data(), noise.width, noise.height, 3, true, 24));
  u8* pixels = nullptr;
  u32 w = 0, h = 0;
  i32 side = 0;
  ASSERT_TRUE(ReadJpeg2000Image("tiled.jp2", &pixels, &w, &h, &side, nullptr)) << LogText();
  EXPECT_EQ(w, noise.width);
  EXPECT_EQ(h, noise.height);
  const u8* last = noise.At(w - 1, h - 1);
  const u8* got = pixels + (size_t(h - 1) * side + w - 1) * 4;  // blue, green, red, alpha
  EXPECT_EQ(std::vector<u8>(got, got + 4), (std::vector<u8>{last[2], last[1], last[0], 0xFF}));
  FreeJpeg2000Image(pixels);
}

TEST_F(DeclaredSizeTest, Jpeg2000SamplesPastFourMillionNeedAByteForEveryThirtyTwo) {
  // One tile of three components; the code stream's length is what counts.
  struct TCase {
    u32 mSide, mDataBytes;
    bool mRefused;
  } cases[] = {
      {2048, 20000, true},     // 12.6 million samples: 393,216 bytes needed
      {8192, 196700, true},    // enough for a byte every 1024 samples, not every 32
      {1182, 4200, false},     // 4.19 million: any file may declare them
  };
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.mSide) + " in " + std::to_string(c.mDataBytes) + " bytes";
    const size_t before = LogText().size();
    AddFile("one.j2k", TiledCodeStream(1, 1, c.mSide, c.mDataBytes));
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    i32 side = 0;
    const bool read = ReadJpeg2000Image("one.j2k", &pixels, &w, &h, &side, nullptr);
    FreeJpeg2000Image(pixels);
    const std::string refusal = "image size " + std::to_string(c.mSide) + "x" + std::to_string(c.mSide) + " refused:";
    const std::string log = LogText().substr(before);
    EXPECT_EQ(log.find(refusal) != std::string::npos, c.mRefused) << what << "\n" << log;
    if (c.mRefused) {
      EXPECT_FALSE(read) << what;
    }
  }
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
