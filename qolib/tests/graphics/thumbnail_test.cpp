// Thumbnails of genuine images the libraries encode: scaled while they are read, so no
// more than one source row is held (a JPEG's at the decoder's reduced size), and none is
// made of an image past the thumbnail cap or the image bounds.
#include <png.h>

#include "core/graphics/codecs/thumbnailreader.h"
#include "graphicstestutil.h"

namespace {

class ThumbnailTest : public TGraphicsTest {};

TEST_F(ThumbnailTest, AnImageIsScaledWhileItIsReadAndNeverHeldWhole) {
  struct TCase {
    const char* name;
    char kind;
    std::string bytes;
    u32 width, height;        // the thumbnail's
    u64 rows, rowBytes;       // rows the decoder put out, and the one row held
    int tolerance;            // of each channel against the solid colour
  } cases[] = {
      // The decoder's eighth: 300 x 150 rows of 300 pixels out of 2400 x 1200.
      {"wide.jpg", 'j', EncodeJpeg(TTestImage::Solid(2400, 1200, 40, 120, 200, 255), 90), 300, 150, 150, 300 * 4, 4},
      {"progressive.jpg", 'j', EncodeJpeg(TTestImage::Solid(1280, 640, 40, 120, 200, 255), 90, false, true), 300, 150,
       160, 320 * 4, 4},
      {"grey.jpg", 'j', EncodeJpeg(TTestImage::Solid(900, 90, 40, 40, 40, 255), 90, true), 300, 30, 45, 450 * 4, 4},
      {"small.jpg", 'j', EncodeJpeg(TTestImage::Solid(40, 20, 40, 120, 200, 255), 90), 40, 20, 20, 40 * 4, 4},
      // A PNG a row at a time: every row read, one held.
      {"tall.png", 'p', EncodePng(TTestImage::Solid(1000, 3000, 40, 120, 200, 255), PNG_COLOR_TYPE_RGB_ALPHA, 8), 100,
       300, 3000, 1000 * 4, 0},
      {"palette.png", 'p', EncodePng(TTestImage::Solid(600, 600, 40, 120, 200, 255), PNG_COLOR_TYPE_PALETTE, 8), 300, 300,
       600, 600 * 4, 0},
      {"grey16.png", 'p', EncodePng(TTestImage::Solid(700, 350, 40, 40, 40, 255), PNG_COLOR_TYPE_GRAY, 16), 300, 150, 350,
       700 * 4, 1},
      {"small.png", 'p', EncodePng(TTestImage::Solid(64, 32, 40, 120, 200, 128), PNG_COLOR_TYPE_RGB_ALPHA, 8), 64, 32, 32,
       64 * 4, 0},
  };
  for (const TCase& c : cases) {
    AddFile(c.name, c.bytes);
    const std::string name = c.name;
    TThumbnail thumbnail;
    ASSERT_TRUE(ReadImageThumbnail(Path(std::string("assets/") + c.name).c_str(), c.kind, 300, &thumbnail)) << c.name;
    EXPECT_EQ(thumbnail.width, c.width) << c.name;
    EXPECT_EQ(thumbnail.height, c.height) << c.name;
    EXPECT_EQ(thumbnail.rowsDecoded, c.rows) << c.name;
    EXPECT_EQ(thumbnail.largestBuffer, c.rowBytes) << c.name;
    ASSERT_EQ(thumbnail.pixels.size(), size_t(c.width) * c.height * 4) << c.name;
    // The middle pixel: blue, green, red, alpha.
    const u8* middle = &thumbnail.pixels[(size_t(c.height / 2) * c.width + c.width / 2) * 4];
    const bool grey = c.name[0] == 'g';
    const int want[4] = {grey ? 40 : 200, grey ? 40 : 120, 40, name == "small.png" ? 128 : 255};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(middle[i], want[i], c.tolerance) << c.name << " channel " << i;
  }
}

TEST_F(ThumbnailTest, AnImagePastTheCapOrTheBoundsGetsNoThumbnailAndNothingOfItIsDecoded) {
  struct TCase {
    u32 width, height;
    TThumbnailFit fit;
  } fits[] = {{4096, 4096, TThumbnailFit::kFits},
              {4097, 4096, TThumbnailFit::kPastThumbnailCap},
              {8192, 8192, TThumbnailFit::kPastThumbnailCap},
              {9000, 400, TThumbnailFit::kPastImageBounds},
              {400, 9000, TThumbnailFit::kPastImageBounds},
              {0, 10, TThumbnailFit::kPastImageBounds}};
  for (const TCase& c : fits) EXPECT_EQ(ThumbnailFitOf(c.width, c.height), c.fit) << c.width << " x " << c.height;

  AddFile("vast.png", EncodePng(TTestImage(9000, 400), PNG_COLOR_TYPE_GRAY, 8));
  AddFile("cut.jpg", EncodeJpeg(TTestImage::Solid(64, 64, 1, 2, 3, 255), 90).substr(0, 40));
  AddFile("text.png", "not an image");
  const struct {
    const char* name;
    char kind;
  } unread[] = {{"vast.png", 'p'}, {"cut.jpg", 'j'}, {"text.png", 'p'}, {"text.png", 'j'}, {"missing.png", 'p'}};
  for (const auto& [name, kind] : unread) {
    TThumbnail thumbnail;
    EXPECT_FALSE(ReadImageThumbnail(Path(std::string("assets/") + name).c_str(), kind, 300, &thumbnail)) << name << " as " << kind;
    EXPECT_EQ(thumbnail.rowsDecoded, 0u) << name;
    EXPECT_TRUE(thumbnail.pixels.empty()) << name;
  }
}

}  // namespace
