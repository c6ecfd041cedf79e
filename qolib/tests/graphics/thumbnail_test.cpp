// Thumbnails of genuine images the libraries encode: scaled while they are read, so no
// more than one source row is held (a JPEG's at the decoder's reduced size), and none is
// made of an image past the thumbnail cap or the image bounds.
#include <png.h>

#include <cstdlib>

#include "core/graphics/codecs/thumbnailreader.h"
#include "graphicstestutil.h"

namespace {

class ThumbnailTest : public TGraphicsTest {};

// An interlaced RGBA PNG of one colour, written by the library pass by pass.
std::string InterlacedPng(u32 width, u32 height, const u8 rgba[4]) {
  std::vector<u8> pixels(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
  std::vector<png_bytep> rows(height);
  for (u32 y = 0; y < height; ++y) rows[y] = &pixels[size_t(y) * width * 4];
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

const u8 kColour[4] = {40, 120, 200, 255};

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
      // Interlaced: the odd rows its last pass holds whole, or a single row built up by
      // every pass.
      {"interlaced.png", 'p', InterlacedPng(900, 600, kColour), 300, 200, 300, 900 * 4, 0},
      {"interlaced-line.png", 'p', InterlacedPng(50, 1, kColour), 50, 1, 1, 50 * 4, 0},
      {"interlaced-thin.png", 'p', InterlacedPng(3, 700, kColour), 1, 300, 350, 3 * 4, 0},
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
    // Every pixel of the one colour (blue, green, red, alpha): no row left out.
    const bool grey = c.name[0] == 'g';
    const int want[4] = {grey ? 40 : 200, grey ? 40 : 120, 40, name == "small.png" ? 128 : 255};
    size_t wrong = 0;
    for (size_t i = 0; i < thumbnail.pixels.size(); ++i) wrong += std::abs(thumbnail.pixels[i] - want[i % 4]) > c.tolerance;
    EXPECT_EQ(wrong, 0u) << c.name;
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
