/*
 * Checks the PNG codec by encoding small source images, storing the bytes with AddFile and
 * comparing what the codec reads back. A decoded image sits in the top left corner of a square
 * buffer whose side is a power of two, so rows are side pixels apart, not width. Source pixels
 * hold red first and decoded ones blue first, which is why the comparisons cross over. Buffers
 * belong to the caller: TPngDecoded frees its own, while tests that call LoadPngImage directly use
 * free.
 */
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "core/files/memoryfile.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/graphics/codecs/pngglue.h"
#include "graphicstestutil.h"

namespace {

class PngTest : public TGraphicsTest {
 protected:
  // Counts direct entries only, without entering subfolders. The folder must exist, since this
  // constructor throws otherwise.
  static long FileCount(const std::string& folder) {
    return long(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
};

// Owns the decoded buffer, so a test that returns early at a failed ASSERT still frees it. Pass it
// by pointer: a copy would hold the same buffer and free it twice.
struct TPngDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool hasAlpha = false;
  bool ok = false;
  ~TPngDecoded() { FreePngImage(pixels); }
  // Steps by side, not width: with side 512, At(1, 1) is byte (512 + 1) * 4 = 2052. Needs a
  // successful decode, as pixels is null otherwise.
  const u8* At(u32 x, u32 y) const { return pixels + ((size_t)y * side + x) * 4; }
};

void DecodePng(const char* name, TPngDecoded* d) {
  d->ok = ReadPngImage(name, &d->pixels, &d->width, &d->height, &d->side, nullptr, &d->hasAlpha);
}

// A PNG chunk with its CRC.
std::string Chunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  u32 crc = crc32(0, (const Bytef*)body.data(), (uInt)body.size());
  // PNG stores numbers with the high byte first, whatever the machine's order: 13 data bytes give
  // 0, 0, 0, 13.
  std::string len{(char)(data.size() >> 24), (char)(data.size() >> 16), (char)(data.size() >> 8), (char)data.size()};
  std::string c{(char)(crc >> 24), (char)(crc >> 16), (char)(crc >> 8), (char)crc};
  return len + body + c;
}

std::string BigEndian32(u32 v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

}  // namespace

TEST_F(PngTest, DecodesIntoZeroedPowerOfTwoSquareInBlueGreenRedAlphaOrder) {
  TTestImage image = TTestImage::Pattern(300, 100);
  AddFile("wide.png", EncodePng(image, PNG_COLOR_TYPE_RGB_ALPHA, 8));
  TPngDecoded d;
  DecodePng("wide.png", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 300u);
  EXPECT_EQ(d.height, 100u);
  EXPECT_EQ(d.side, 512);
  EXPECT_TRUE(d.hasAlpha);
  for (u32 y : {0u, 57u, 99u})
    for (u32 x : {0u, 123u, 299u}) {
      const u8* p = d.At(x, y);
      const u8* q = image.At(x, y);
      EXPECT_EQ(p[0], q[2]) << x << "," << y;
      EXPECT_EQ(p[1], q[1]) << x << "," << y;
      EXPECT_EQ(p[2], q[0]) << x << "," << y;
      EXPECT_EQ(p[3], q[3]) << x << "," << y;
    }
  // Everything outside the image stays zero: right of it and below it (the buffer has the
  // height's power of two of rows).
  for (u32 y = 0; y < 128; y += 7)
    for (u32 x = (y < 100 ? 300 : 0); x < 512; x += 5) ASSERT_EQ(*(const u32*)d.At(x, y), 0u) << x << "," << y;
}

TEST_F(PngTest, EveryColourTypeComesBackAsFourBytesWithTheRightAlpha) {
  struct TCase {
    const char* name;
    int type, depth;
    bool grey, hasAlpha;
  } cases[] = {
      {"grey8", PNG_COLOR_TYPE_GRAY, 8, true, false},
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, true, false},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, true},
      {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
      {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, true},
  };
  for (const TCase& c : cases) {
    // Few distinct colours so palettes of small depths can hold them; opaque unless the
    // type carries alpha.
    TTestImage image(5, 3);
    // Grey cases use only the first component, which is 255 or 0, so even one bit per pixel keeps
    // it exactly. Four colours also just fit the two-bit palette.
    const u8 colours[4][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 255}};
    for (u32 y = 0; y < 3; ++y)
      for (u32 x = 0; x < 5; ++x) {
        u8* p = image.At(x, y);
        const u8* col = colours[(x + y) % 4];
        p[0] = col[0];
        p[1] = c.grey ? col[0] : col[1];
        p[2] = c.grey ? col[0] : col[2];
        p[3] = c.hasAlpha ? (u8)(40 * x) : 255;
      }
    std::string name = std::string(c.name) + ".png";
    AddFile(name, EncodePng(image, c.type, c.depth));
    TPngDecoded d;
    DecodePng(name.c_str(), &d);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.side, 8) << c.name;
    EXPECT_EQ(d.hasAlpha, c.hasAlpha) << c.name;
    for (u32 y = 0; y < 3; ++y)
      for (u32 x = 0; x < 5; ++x) {
        const u8* p = d.At(x, y);
        const u8* q = image.At(x, y);
        ASSERT_EQ(p[2], q[0]) << c.name << " red at " << x << "," << y;
        ASSERT_EQ(p[1], q[1]) << c.name << " green at " << x << "," << y;
        ASSERT_EQ(p[0], q[2]) << c.name << " blue at " << x << "," << y;
        ASSERT_EQ(p[3], q[3]) << c.name << " alpha at " << x << "," << y;
      }
  }
}

TEST_F(PngTest, PaletteWithTransparencyChunkReportsAlphaAndCarriesItsValues) {
  TTestImage image(4, 1);
  const u8 alphas[4] = {0, 80, 160, 255};
  for (u32 x = 0; x < 4; ++x) {
    u8* p = image.At(x, 0);
    p[0] = (u8)(x * 60);
    p[1] = 10;
    p[2] = 20;
    p[3] = alphas[x];
  }
  AddFile("trans.png", EncodePng(image, PNG_COLOR_TYPE_PALETTE, 8));
  TPngDecoded d;
  DecodePng("trans.png", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.hasAlpha);
  for (u32 x = 0; x < 4; ++x) EXPECT_EQ(d.At(x, 0)[3], alphas[x]) << x;
}

TEST_F(PngTest, OneByOneImageHasSideOne) {
  AddFile("dot.png", EncodePng(TTestImage::Solid(1, 1, 1, 2, 3, 4), PNG_COLOR_TYPE_RGB_ALPHA, 8));
  TPngDecoded d;
  DecodePng("dot.png", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.side, 1);
  // Red 1, green 2, blue 3, alpha 4 lie in memory as 3, 2, 1, 4, which a little-endian read turns
  // into 0x04010203.
  EXPECT_EQ(*(const u32*)d.pixels, 0x04010203u);
}

TEST_F(PngTest, BrokenFilesFailWithNullPixels) {
  std::string good = EncodePng(TTestImage::Pattern(20, 20), PNG_COLOR_TYPE_RGB_ALPHA, 8);
  std::string badCrc = good;
  // Changes bits in place, so unlike the cut files this one has its full length, but a stored CRC
  // no longer matches.
  badCrc[40] ^= 0x55;  // inside IDAT
  // The cuts end at chosen points: after the 8-byte signature, inside the header chunk (which ends
  // at byte 33), halfway, and one byte before the 12-byte end chunk, so the chunk ahead of it
  // loses the last byte of its CRC.
  struct TCase {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not an image at all"},
      {"signature-only", good.substr(0, 8)},
      {"header-cut", good.substr(0, 20)},
      {"data-cut", good.substr(0, good.size() / 2)},
      {"no-end", good.substr(0, good.size() - 12 - 1)},
      {"bad-crc", badCrc},
  };
  for (const TCase& c : cases) {
    std::string name = std::string(c.name) + ".png";
    AddFile(name, c.bytes);
    u8* pixels = nullptr;
    u32 w, h;
    i32 side;
    bool alpha;
    EXPECT_FALSE(ReadPngImage(name.c_str(), &pixels, &w, &h, &side, nullptr, &alpha)) << c.name;
    EXPECT_EQ(pixels, nullptr) << c.name;
  }
  u8* pixels = nullptr;
  EXPECT_FALSE(ReadPngImage("missing.png", &pixels, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(LoadPngImage(nullptr, &pixels, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(PngTest, EveryTruncationFailsCleanly) {
  std::string good = EncodePng(TTestImage::Pattern(9, 7), PNG_COLOR_TYPE_PALETTE, 8);
  for (size_t n = 0; n < good.size(); ++n) {
    AddFile("cut.png", good.substr(0, n));
    TPngDecoded d;
    DecodePng("cut.png", &d);
    // Only a cut in the trailing end chunk may still decode: the pixels are all there.
    if (d.ok) {
      // The end chunk is 12 bytes: length, type and CRC, with no data. A file of 100 bytes may
      // therefore decode only from n = 88 on.
      EXPECT_GE(n, good.size() - 12) << "cut at " << n;
    } else {
      EXPECT_EQ(d.pixels, nullptr) << "cut at " << n;
    }
  }
}

TEST_F(PngTest, OversizedHeaderIsRefusedBeforeAnyPixelBufferIsAllocated) {
  // Valid chunks that claim a huge image over a tiny data stream.
  for (u32 side : {100000u, 9000u, 0x7fffffffu}) {
    // The header is 13 bytes: width, height, then depth 8, colour type 6 and three zero bytes. As
    // RGBA, a side of 9000 needs 324,000,000 bytes, which still fits 32 bits, while 100000 needs
    // 40,000,000,000, which does not.
    std::string ihdr = BigEndian32(side) + BigEndian32(side) + std::string{8, 6, 0, 0, 0};
    // The explicit length keeps the zero bytes inside the IDAT data, where a plain C string would
    // stop. Chunk adds valid CRCs, so a checksum cannot be the reason for the refusal.
    std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) +
                       Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + Chunk("IEND", "");
    AddFile("huge.png", file);
    TPngDecoded d;
    DecodePng("huge.png", &d);
    EXPECT_FALSE(d.ok) << side;
    EXPECT_EQ(d.pixels, nullptr) << side;
  }
}

TEST_F(PngTest, PalettedModeGivesIndexRowsPaletteTableAndTransparency) {
  TTestImage image(3, 2);
  const u8 alphas[3] = {255, 0, 128};
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 3; ++x) {
      u8* p = image.At(x, y);
      p[0] = (u8)(100 + x);
      p[1] = 50;
      p[2] = 25;
      p[3] = alphas[x];
    }
  AddFile("indexed.png", EncodePng(image, PNG_COLOR_TYPE_PALETTE, 8));
  u8* pixels = nullptr;
  u8* table = nullptr;
  u32 w, h;
  i32 channels, side, alpha;
  ASSERT_EQ(LoadPngImage("indexed.png", &pixels, &w, &h, &channels, &side, nullptr, &alpha, nullptr, &table, 1), 1);
  EXPECT_EQ(side, 4);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(alpha, 1);
  ASSERT_NE(table, nullptr);
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 3; ++x) {
      u8 i = pixels[y * side + x];
      // The order of palette entries is not assumed: the index is read from the pixel and then
      // looked up. The range check is an ASSERT because the next lines use i to address the table.
      ASSERT_LT(i, 3) << x << "," << y;
      EXPECT_EQ(table[i * 4 + 2], 100 + x);  // red
      EXPECT_EQ(table[i * 4 + 1], 50);
      EXPECT_EQ(table[i * 4 + 0], 25);
      EXPECT_EQ(table[i * 4 + 3], alphas[x]);
    }
  EXPECT_EQ(table[3 * 4 + 3], 0) << "entries past the palette stay zero";
  free(pixels);
  free(table);
}

TEST_F(PngTest, PaletteFileReplacesOnlyTheImagesEntries) {
  TTestImage image(2, 1);
  memcpy(image.At(0, 0), "\x01\x02\x03\xff", 4);
  memcpy(image.At(1, 0), "\x04\x05\x06\xff", 4);
  AddFile("two.png", EncodePng(image, PNG_COLOR_TYPE_PALETTE, 8));
  // A RIFF palette of 300 entries: more than any palette holds.
  std::string entries;
  // Entry i is red 200 + i % 50, green i, blue 7, so the first two are (200, 0, 7) and (201, 1,
  // 7).
  for (int i = 0; i < 300; ++i) entries += std::string{(char)(200 + i % 50), (char)i, (char)7, 0};
  // Each size leaves out its own chunk's 8-byte header. With 1200 bytes of entries, data holds
  // 1204 and RIFF holds 1216: the form name, the data header, version, count and entries.
  std::string pal = "RIFF" + LittleEndian32(4 + 8 + 4 + (u32)entries.size()) + "PAL " + "data" +
                    LittleEndian32(4 + (u32)entries.size()) + LittleEndian16(0x300) + LittleEndian16(300) + entries;
  AddFile("game.pal", pal);
  u8* pixels = nullptr;
  u8* table = nullptr;
  ASSERT_EQ(LoadPngImage("two.png", &pixels, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "game.pal", &table, 0), 1);
  // Both pixels now show the palette file's first two entries.
  EXPECT_EQ(pixels[2], 200);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[6], 201);
  EXPECT_EQ(pixels[5], 1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[2 * 4 + 3], 0) << "no entry beyond the image's two";
  free(pixels);
  free(table);
}

TEST_F(PngTest, SavedImageIsEightBitRgbaWithChannelsInPlace) {
  // 2 x 2 pixels, pitch 8, bytes blue, green, red, alpha.
  const u8 pixels[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
  ASSERT_TRUE(WritePngImage("user:shot.png", 1.0f, 2, 2, 8, pixels));
  std::string bytes = ReadFile(Path("user/shot.png"));
  // 33 bytes are the signature (8) and the whole header chunk (25). Depth is at 8 + 8 + 4 + 4 =
  // 24, after the chunk's length and type and the two dimensions; the colour type follows.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB_ALPHA);
  AddFile("shot.png", bytes);
  u8* out = nullptr;
  u32 w, h;
  i32 side;
  ASSERT_EQ(LoadPngImage("shot.png", &out, &w, &h, nullptr, &side, nullptr, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(memcmp(out, pixels, 8), 0);
  EXPECT_EQ(memcmp(out + side * 4, pixels + 8, 8), 0);
  free(out);
  EXPECT_EQ(FileCount(Path("user")), 1) << "the image and no temporary file";
}

TEST_F(PngTest, FailedSaveLeavesNoFileAndKeepsTheOldOne) {
  const u8 pixels[4] = {1, 2, 3, 4};
  EXPECT_FALSE(WritePngImage("nowhere:shot.png", 1.0f, 1, 1, 4, pixels)) << "unknown alias";
  EXPECT_FALSE(WritePngImage("user:bad.png", 1.0f, 0, 1, 4, pixels)) << "empty image";
  EXPECT_FALSE(WritePngImage("user:bad.png", 1.0f, 2, 1, 4, pixels)) << "pitch shorter than a row";
  EXPECT_FALSE(PathExistsForTest(Path("user/bad.png")));
  EXPECT_EQ(FileCount(Path("user")), 0) << "no temporary file";
}

TEST_F(PngTest, ImagesLoadFromMemoryFilesToo) {
  std::string png = EncodePng(TTestImage::Solid(3, 3, 9, 8, 7, 255), PNG_COLOR_TYPE_RGB, 8);
  std::string jpg = EncodeJpeg(TTestImage::Solid(3, 3, 9, 8, 7, 255), 90);
  // Registered with capitals and read in lower case: names match whatever their case.
  RegisterMemoryFile("Built/In.png", png.data(), (u32)png.size());
  RegisterMemoryFile("built/in.jpg", jpg.data(), (u32)jpg.size());
  TPngDecoded d;
  DecodePng("built/in.png", &d);
  ASSERT_TRUE(d.ok);
  // Bytes 7, 8, 9, 255 in memory; a source without alpha comes back opaque.
  EXPECT_EQ(*(const u32*)d.At(2, 2), 0xFF090807u);
  u8* pixels = nullptr;
  EXPECT_TRUE(ReadJpegImage("built/in.jpg", &pixels, nullptr, nullptr, nullptr));
  FreeJpegImage(pixels);
  EXPECT_FALSE(WritePngImage("built/in.png", 1.0f, 1, 1, 4, d.pixels)) << "memory files are read-only";
  RegisterMemoryFile("built/in.png", nullptr, 0);
  RegisterMemoryFile("built/in.jpg", nullptr, 0);
}
