// The preview's overlays as the engine draws them: the origin's white triangle with its
// black "R", each system's cross (the selected one in magenta), all hidden by the
// markers' switch; the frame-rate text, shown from the first draw on; and a background
// image from a real file, centred on the game screen.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/graphics/codecs/pngcodec.h"
#include "core/window/windowmanager.h"
#include "framerate.h"
#include "modelfixture.h"
#include "preview.h"
#include "previewfixture.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "testfolder.h"

namespace {

constexpr u32 kWhite = 0xFFFFFF, kMagenta = 0xFF00FF, kGrey = 0x4C4C4C;

struct TOffset {
  int dx, dy;
};
// Inside the triangle, clear of the "R" and of a cross centred on the origin.
const TOffset kInsideTriangle[] = {{1, -6}, {-7, 6}, {7, 6}, {-10, 9}, {9, 9}};
// Just outside its edges.
const TOffset kOutsideTriangle[] = {{-4, -7}, {3, -7}, {-9, 2}, {9, 2}, {0, -12}, {-11, 9}, {10, 9}, {0, 11}};

class PreviewOverlays : public PreviewOnCanvasTest {
 protected:
  void Render() { ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0)); }
  // Pixels darker than a quarter on every channel in the box (left, top)-(right, bottom).
  int DarkPixels(int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const u32 c = Pixel(x, y);
        n += (c >> 16) < 0x40 && (c >> 8 & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
      }
    return n;
  }
  void AddSystemAt(f32 x, f32 y) {
    TFxSpriteRef system = TFxSprite::Create(0, "", nullptr);
    system->GetDrawSpec().mMatrix[2] = TVec3(x, y, 1);
    mPreview->GetRoot()->AddChild(system);
  }
};

TEST_F(PreviewOverlays, TheOriginIsAWhiteTriangleWithABlackR) {
  for (const auto& [ox, oy] : {std::pair{160, 120}, std::pair{40, 200}}) {
    mPreview->OnMouseDown(TPoint(160, 120));
    mPreview->OnMouseMove(TPoint(ox, oy));
    mPreview->OnMouseUp(TPoint(ox, oy));
    Render();
    for (const TOffset& p : kInsideTriangle)
      EXPECT_EQ(Pixel(ox + p.dx, oy + p.dy), kWhite) << "inside at " << p.dx << "," << p.dy << " from " << ox << "," << oy;
    for (const TOffset& p : kOutsideTriangle)
      EXPECT_NE(Pixel(ox + p.dx, oy + p.dy), kWhite) << "outside at " << p.dx << "," << p.dy << " from " << ox << "," << oy;
    EXPECT_GE(DarkPixels(ox - 9, oy - 5, ox + 8, oy + 11), 8) << "the R's strokes";
    EXPECT_EQ(DarkPixels(ox - 30, oy - 30, ox + 30, oy - 10), 0) << "and nothing dark above the triangle";
  }
}

TEST_F(PreviewOverlays, EachSystemHasACrossTheSelectedOneInMagenta) {
  AddSystemAt(-60, 40);
  AddSystemAt(60.7f, -50.2f);  // the cross stands on the integer part
  mPreview->SetSelected(1);
  Render();
  const struct {
    int x, y;
    u32 colour;
  } kCrosses[] = {{100, 160, kGrey}, {220, 70, kMagenta}};
  for (const auto& c : kCrosses) {
    for (const TOffset& p : std::vector<TOffset>{{-10, -1}, {9, 0}, {-1, -10}, {0, 9}, {0, 0}})
      EXPECT_EQ(Pixel(c.x + p.dx, c.y + p.dy), c.colour) << "bar at " << p.dx << "," << p.dy << " from " << c.x << "," << c.y;
    for (const TOffset& p : std::vector<TOffset>{{-11, 0}, {10, 0}, {0, -11}, {0, 10}, {5, 5}})
      EXPECT_NE(Pixel(c.x + p.dx, c.y + p.dy), c.colour) << "off at " << p.dx << "," << p.dy << " from " << c.x << "," << c.y;
  }
}

TEST_F(PreviewOverlays, HiddenMarkersLeaveTheFrameRateText) {
  mPreview->SetShowMarkers(false);
  AddSystemAt(-60, 40);
  Render();
  for (const TOffset& p : kInsideTriangle) EXPECT_NE(Pixel(160 + p.dx, 120 + p.dy), kWhite);
  EXPECT_EQ(DarkPixels(151, 115, 168, 131), 0) << "no R";
  EXPECT_EQ(Pixel(90, 160), Pixel(5, 5)) << "no cross";
  int white = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 100; x < 220; ++x) white += Pixel(x, y) == kWhite;
  EXPECT_GT(white, 20) << "the frame rate at the top of the screen";
  EXPECT_EQ(mPreview->GetFrameRateText().rfind("FPS: ", 0), 0u) << mPreview->GetFrameRateText();
}

TEST(FrameRate, TheFirstFrameShowsAValueAndThenEveryHundredFramesTheAverage) {
  TFrameRate rate(5000);
  EXPECT_EQ(rate.GetText(), "FPS");
  EXPECT_TRUE(rate.Frame(5004));
  EXPECT_EQ(rate.GetText(), "FPS: 1000") << "an average below a millisecond counts as one";
  u32 now = 5004;
  // The refresh counts the frame it follows as well: 2001 ms over 101 frames.
  for (int i = 0; i < 99; ++i) EXPECT_FALSE(rate.Frame(now += 20)) << "frame " << i;
  EXPECT_TRUE(rate.Frame(now += 20));
  EXPECT_EQ(rate.GetText(), "FPS: 52");
  for (int i = 0; i < 99; ++i) rate.Frame(now += 30);
  EXPECT_TRUE(rate.Frame(now += 30));
  EXPECT_EQ(rate.GetText(), "FPS: 34");
}

TEST_F(PreviewOverlays, ABackgroundImageIsDrawnCentredAndAFileThatIsNoImageIsRefused) {
  const TTestFolder folder;
  const std::filesystem::path file = folder.Dir() / "red.png";
  std::vector<u8> red(64 * 64 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 0, red[i + 1] = 0, red[i + 2] = 255, red[i + 3] = 255;
  std::FILE* create = std::fopen(file.c_str(), "wb");  // the engine writes only to files that exist
  ASSERT_NE(create, nullptr);
  std::fclose(create);
  ASSERT_TRUE(WritePngImage(("::" + file.string()).c_str(), 0, 64, 64, 64 * 4, red.data()));
  ASSERT_TRUE(mPreview->SetBackground(file.string()));
  ASSERT_TRUE(mPreview->HasBackground());
  Render();
  EXPECT_EQ(Pixel(130, 90), 0xFF0000u) << "inside the image, centred on (160, 120)";
  EXPECT_EQ(Pixel(126, 90), Pixel(5, 5)) << "outside it";

  // 20,000 random bytes under an image's names, a file that is not there, images too
  // large for a background and one cut short: each is said with its reason in the
  // Output pane and in the message, and the preview is left without a background.
  const std::filesystem::path noise = folder.Dir() / "noise.png";
  std::mt19937 draw(55);
  std::string bytes(20000, '\0');
  for (char& b : bytes) b = char(draw() & 0xFF);
  Spill(noise, bytes);
  Spill(folder.Dir() / "noise.jpg", bytes);
  const auto png = [&](const std::filesystem::path& path, int w, int h) {
    std::vector<u8> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 37 + i / 7);
    std::fclose(std::fopen(path.c_str(), "wb"));
    EXPECT_TRUE(WritePngImage(("::" + path.string()).c_str(), 0, w, h, w * 4, pixels.data())) << path;
  };
  const std::filesystem::path wide = folder.Dir() / "wide.png", vast = folder.Dir() / "vast.png",
                              cut = folder.Dir() / "cut.png";
  png(wide, 2000, 16);
  png(cut, 64, 64);
  std::filesystem::resize_file(cut, 60);
  // Past the side any image may have: written by the library itself.
  {
    std::FILE* out = std::fopen(vast.c_str(), "wb");
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    png_init_io(write, out);
    png_set_IHDR(write, info, 9000, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    std::vector<u8> row(9000, 0x80);
    png_write_row(write, row.data());
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    std::fclose(out);
  }
  const struct {
    std::filesystem::path path;
    const char* why;
  } refused[] = {{noise, "not an image"},
                 {folder.Dir() / "noise.jpg", "not an image"},
                 {folder.Dir() / "missing.png", "not found"},
                 {wide, "too large for a plain texture (2000 x 16 pixels, at most 1024 a side): choose an image of at most 1024"},
                 {vast, "too large for the device (9000 x 1 pixels"},
                 {cut, "damaged"}};
  for (const auto& r : refused) {
    ASSERT_TRUE(mPreview->SetBackground(file.string()));
    TOutputLines output;
    std::string problem;
    EXPECT_FALSE(mPreview->SetBackground(r.path.string(), &problem)) << r.path;
    const Lines lines = output.Take();
    EXPECT_NE(problem.find(r.why), std::string::npos) << problem;
    EXPECT_NE(problem.find(r.path.string()), std::string::npos) << problem;
    ASSERT_EQ(lines.size(), 1u) << r.path;
    EXPECT_EQ(lines[0].rfind("ERROR: Couldn't load background " + r.path.string() + ": ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(r.why), std::string::npos) << lines[0];
    // Change Background has no slow form, and files are named as the user knows them.
    for (const std::string& said : {problem, lines[0]}) {
      EXPECT_EQ(said.find("?slow"), std::string::npos) << said;
      EXPECT_EQ(said.find("::"), std::string::npos) << said;
    }
    EXPECT_FALSE(mPreview->HasBackground()) << r.path;
    Render();
    EXPECT_EQ(Pixel(130, 90), Pixel(5, 5)) << r.path << ": no background drawn";
  }
}

}  // namespace
