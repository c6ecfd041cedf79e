/*
 * Checks the JPEG reader and writer on files built in memory, mostly by the library's own encoder.
 * Decoded pixels are blue first and are compared within a tolerance, since the format is lossy.
 * Cut, altered and oversized files check that the reader returns and leaves no pixels when it
 * fails, with the library's message state, reset before each test, telling which error or warning
 * occurred. Written files are compared byte for byte with the bare library's output and read back.
 * This header must stay ahead of jpeglib.h, which uses FILE without declaring it.
 */
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>

#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/jpegcodec.h"
#include "core/graphics/codecs/jpegcodec_test_config.h"
#include "core/graphics/codecs/pngcodec.h"
#include "graphicstestutil.h"
#include "imageshapes.h"

namespace {

class JpegTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    // The last message and the warning count live outside the test object, so without this a test
    // could pass on a message left by an earlier one.
    QoJpegResetMessages();
  }
};

// Owns the pixels of one decode and frees them at the end of its scope, also when they are null
// after a failure. It must not be copied, or the buffer would be freed twice.
struct TJpegDecoded {
  u8* pixels = nullptr;
  u32 width = 0, height = 0;
  i32 side = 0;
  bool ok = false;
  ~TJpegDecoded() { FreeJpegImage(pixels); }
  // Points at blue, green, red and alpha in that order. For the 300 x 200 image side is 512, so
  // pixel (1, 1) starts at byte (512 + 1) * 4 = 2052.
  const u8* At(u32 x, u32 y) const { return pixels + ((size_t)y * side + x) * 4; }
};

void DecodeJpeg(const char* name, TJpegDecoded* d) { d->ok = ReadJpegImage(name, &d->pixels, &d->width, &d->height, &d->side); }

// Colour conversion and quantising shift even a flat colour a little, so by default 196 to 204 all
// pass for 200.
bool Near(int a, int b, int tolerance = 4) { return abs(a - b) <= tolerance; }

}  // namespace

TEST_F(JpegTest, DecodesIntoPowerOfTwoSquareWithOpaquePixels) {
  AddFile("wall.jpg", EncodeJpeg(TTestImage::Solid(300, 200, 200, 100, 50, 255), 95));
  TJpegDecoded d;
  DecodeJpeg("wall.jpg", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 300u);
  EXPECT_EQ(d.height, 200u);
  EXPECT_EQ(d.side, 512);
  for (u32 y = 0; y < 200; ++y)
    for (u32 x = 0; x < 300; ++x) {
      const u8* p = d.At(x, y);
      ASSERT_EQ(p[3], 255) << x << "," << y;
      ASSERT_TRUE(Near(p[2], 200) && Near(p[1], 100) && Near(p[0], 50))
          << x << "," << y << ": " << (int)p[2] << " " << (int)p[1] << " " << (int)p[0];
    }
}

TEST_F(JpegTest, GreyAndTinyImagesDecode) {
  // The source is red 90 with no green or blue. A result near 90 shows that the grey file takes
  // the red channel; a luminance mix would give about 27.
  AddFile("grey.jpg", EncodeJpeg(TTestImage::Solid(5, 3, 90, 0, 0, 255), 95, true));
  AddFile("dot.jpg", EncodeJpeg(TTestImage::Solid(1, 1, 10, 20, 30, 255), 100));
  TJpegDecoded grey, dot;
  DecodeJpeg("grey.jpg", &grey);
  DecodeJpeg("dot.jpg", &dot);
  ASSERT_TRUE(grey.ok);
  ASSERT_TRUE(dot.ok);
  const u8* p = grey.At(2, 1);
  EXPECT_TRUE(Near(p[0], 90) && p[0] == p[1] && p[1] == p[2]) << (int)p[0] << " " << (int)p[1] << " " << (int)p[2];
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(dot.side, 1);
  EXPECT_TRUE(Near(dot.At(0, 0)[2], 10) && Near(dot.At(0, 0)[1], 20) && Near(dot.At(0, 0)[0], 30));
}

// The library's stock error handler calls exit, so reaching the checks at all depends on the
// reader using its own.
TEST_F(JpegTest, EmptyFileIsTheEmptyInputErrorAndFailsWithoutEndingTheProcess) {
  AddFile("empty.jpg", "");
  TJpegDecoded d;
  DecodeJpeg("empty.jpg", &d);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(QoJpegLastMessageCode(), JERR_INPUT_EMPTY);
}

// Running out of data inside the image is a warning, not an error: a third of the file is gone,
// yet the read succeeds at full size.
TEST_F(JpegTest, FileCutShortDecodesToTheEndWithTheEarlyEndWarning) {
  std::string good = EncodeJpeg(TTestImage::Pattern(64, 64), 90);
  AddFile("cut.jpg", good.substr(0, good.size() * 2 / 3));
  TJpegDecoded d;
  DecodeJpeg("cut.jpg", &d);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.width, 64u);
  EXPECT_TRUE(QoJpegSawMessage(JWRN_JPEG_EOF));
  EXPECT_GE(QoJpegWarningCount(), 1);
}

TEST_F(JpegTest, CorruptFilesFailAndNeverEndTheProcess) {
  std::string good = EncodeJpeg(TTestImage::Pattern(32, 16), 90);
  struct TCase {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text", "not a jpeg file"},
      {"soi-only", "\xFF\xD8"},
      {"soi-garbage", std::string("\xFF\xD8", 2) + std::string(100, '\x13')},
      {"header-cut", good.substr(0, 30)},
  };
  // Each of these ends before any image data, so unlike the file cut short above it has to fail
  // instead of decoding with a warning.
  for (const TCase& c : cases) {
    std::string name = std::string(c.name) + ".jpg";
    AddFile(name, c.bytes);
    TJpegDecoded d;
    DecodeJpeg(name.c_str(), &d);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.pixels, nullptr) << c.name;
  }
  // Damage anywhere: whatever the outcome, the call returns and a success has pixels.
  for (size_t i = 2; i < good.size(); i += 3) {
    std::string bad = good;
    // The loop starts at 2, which keeps the start-of-image marker whole and puts the damage in
    // what follows it.
    bad[i] = (char)(bad[i] ^ 0xA5);
    AddFile("flip.jpg", bad);
    TJpegDecoded d;
    DecodeJpeg("flip.jpg", &d);
    EXPECT_EQ(d.ok, d.pixels != nullptr) << "byte " << i;
  }
}

TEST_F(JpegTest, EveryTruncationReturns) {
  std::string good = EncodeJpeg(TTestImage::Pattern(16, 16), 80);
  for (size_t n = 0; n < good.size(); ++n) {
    AddFile("trunc.jpg", good.substr(0, n));
    TJpegDecoded d;
    DecodeJpeg("trunc.jpg", &d);
    // Early cuts may fail and late ones may succeed. A success still has to report the width given
    // in the frame header.
    if (d.ok) {
      EXPECT_EQ(d.width, 16u) << "cut at " << n;
    }
  }
}

TEST_F(JpegTest, OversizedFrameHeaderIsRefusedBeforeAllocation) {
  std::string good = EncodeJpeg(TTestImage::Pattern(8, 8), 80);
  size_t sof = good.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Both sizes are below the library's own limit of 65500, so the refusal has to come from the
  // reader.
  for (u16 side : {60000, 9000}) {
    // Counted from the marker, the height is at 5 and the width at 7, high byte first: 60000 is
    // 0xEA60, stored as EA 60.
    std::string big = good;
    // Height and width follow the length (2) and precision (1).
    big[sof + 5] = (char)(side >> 8);
    big[sof + 6] = (char)side;
    big[sof + 7] = (char)(side >> 8);
    big[sof + 8] = (char)side;
    AddFile("big.jpg", big);
    TJpegDecoded d;
    DecodeJpeg("big.jpg", &d);
    EXPECT_FALSE(d.ok) << side;
    EXPECT_NE(LogText().find("image size " + std::to_string(side) + "x"), std::string::npos) << LogText();
  }
}

TEST_F(JpegTest, WriteQualityIsTruncatedNotRounded) {
  TTestImage image = TTestImage::Pattern(24, 16);
  std::vector<u8> bgra(image.rgba.size());
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    // The pattern is red first and the writer takes blue first, so the two are swapped.
    bgra[i] = image.rgba[i + 2];
    bgra[i + 1] = image.rgba[i + 1];
    bgra[i + 2] = image.rgba[i];
    bgra[i + 3] = 0;  // ignored
  }
  // The same pixels compressed by the bare library at a given quality.
  auto reference = [&](int quality) { return CompressJpeg(bgra.data(), 24, 16, 4, JCS_EXT_BGRX, quality); };
  // 0.759 * 100 is 75.9, which truncates to 75 and would round to 76. Checking against both
  // references also proves that the two qualities give different files for this image.
  ASSERT_TRUE(WriteJpegImage("user:q.jpg", 0.759f, 24, 16, 24 * 4, bgra.data()));
  std::string written = ReadFile(Path("user/q.jpg"));
  EXPECT_EQ(written, reference(75));
  EXPECT_NE(written, reference(76));
  EXPECT_FALSE(PathExistsForTest(Path("user/q.jpg.qotmp")));
}

TEST_F(JpegTest, WrittenFileReadsBack) {
  std::vector<u8> bgra(3 * 2 * 4);
  // The length is passed explicitly because the last byte is zero. That byte is not used as alpha.
  for (size_t i = 0; i < bgra.size(); i += 4) memcpy(&bgra[i], "\x20\x40\x80\x00", 4);
  ASSERT_TRUE(WriteJpegImage("user:back.jpg", 1.0f, 3, 2, 12, bgra.data()));
  AddFile("back.jpg", ReadFile(Path("user/back.jpg")));
  TJpegDecoded d;
  DecodeJpeg("back.jpg", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.side, 4);
  EXPECT_TRUE(Near(d.At(1, 1)[0], 0x20) && Near(d.At(1, 1)[1], 0x40) && Near(d.At(1, 1)[2], 0x80));
  EXPECT_FALSE(WriteJpegImage("nowhere:x.jpg", 1.0f, 3, 2, 12, bgra.data()));
  // Three pixels of 4 bytes need 12 bytes a row, so 8 must be refused, and no file may be left
  // behind.
  EXPECT_FALSE(WriteJpegImage("user:x.jpg", 1.0f, 3, 2, 8, bgra.data())) << "row bytes below the width";
  EXPECT_FALSE(PathExistsForTest(Path("user/x.jpg")));
}

TEST(ImageReaders, MissingFileFailsInEveryReader) {
  u8* pixels = nullptr;
  u32 w, h;
  i32 side;
  bool alpha;
  // No fixture runs here, so the codecs are registered by hand; otherwise the JPEG 2000 reader
  // could fail for want of a codec and not for the missing file.
  RegisterJpeg2000Codecs();
  EXPECT_FALSE(ReadPngImage("no/such.png", &pixels, &w, &h, &side, nullptr, &alpha));
  EXPECT_FALSE(ReadJpegImage("no/such.jpg", &pixels, &w, &h, &side));
  EXPECT_FALSE(ReadJpeg2000Image("no/such.jp2", &pixels, &w, &h, &side, &alpha));
  EXPECT_EQ(pixels, nullptr);
}

TEST_F(JpegTest, LongSegmentsAreSkippedAcrossBufferRefills) {
  std::string good = EncodeJpeg(TTestImage::Solid(8, 8, 10, 200, 30, 255), 95);
  // A comment segment far longer than the 4096-byte read buffer, right after SOI.
  std::string comment(10000, 'c');
  // The length field counts its own two bytes: 10002 is 0x2712, written as 27 12.
  u16 length = (u16)(comment.size() + 2);
  std::string withComment = good.substr(0, 2) + "\xFF\xFE" + std::string{(char)(length >> 8), (char)length} +
                            comment + good.substr(2);
  AddFile("comment.jpg", withComment);
  TJpegDecoded d;
  DecodeJpeg("comment.jpg", &d);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(Near(d.At(4, 4)[1], 200));
  // A segment that claims more bytes than the file has: the skip runs into the end.
  AddFile("short.jpg", good.substr(0, 2) + "\xFF\xFE\xFF\xF0" + std::string(5000, 'c'));
  // The segment claims 0xFFF0, or 65520 bytes, but only 5000 follow. No frame header is ever
  // reached, so here the end of the data is a failure.
  TJpegDecoded s;
  DecodeJpeg("short.jpg", &s);
  EXPECT_FALSE(s.ok);
}

TEST_F(JpegTest, ProgressiveColourPhotoUpToThePixelBoundDecodes) {
  // A file of several scans keeps every coefficient of the image until its last scan: 18
  // MB for 3000 x 2000 in colour, more than a fixed 16 MB cap leaves room for.
  const TTestImage image = TTestImage::Texture(3000, 2000);
  // The 18 MB are 6 million pixels * 1.5 samples, with the chroma halved both ways, * 2 bytes a
  // coefficient. The second round codes the same pixels without progressive scans, for comparison.
  for (bool progressive : {true, false}) {
    const std::string bytes = EncodeJpeg(image, 90, false, progressive);
    AddFile("photo.jpg", bytes);
    TJpegDecoded d;
    DecodeJpeg("photo.jpg", &d);
    ASSERT_TRUE(d.ok) << "progressive " << progressive << "\n" << LogText();
    EXPECT_EQ(d.width, 3000u);
    EXPECT_EQ(d.height, 2000u);
    EXPECT_EQ(d.side, 4096);
    EXPECT_GE(Psnr(image, d.pixels, d.side, false), 30) << "progressive " << progressive;
    EXPECT_EQ(d.At(2999, 1999)[3], 255);
  }
}
