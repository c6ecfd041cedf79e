// The display helpers over palettes and GDI: 8-bit palettes shown on the front surface,
// palettes and surfaces from .bmp files (and the damaged files they refuse), images
// stretched onto surfaces, and text drawn on surfaces in the built-in vector font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "ddfixture.h"
#include "logcapture.h"
#include "platform/ddraw/headless/headlesssink.h"
#include "win/display/bmpfile.h"
#include "win/display/dctext.h"
#include "win/display/ddutil.h"
#include "win/display/dxhost.h"
#include "testfolder.h"

namespace {

// A non-null handle to pass when opening the display; no window is created for it.
const HWND kWindow = reinterpret_cast<HWND>(0x10);

// A bitmap to write: values are colour-table indices for 8 bits and below, 0xRRGGBB
// otherwise, rows from the top; a negative height stores the rows top-down.
struct TBmp {
  int bits = 8;
  int width = 5;
  int height = 3;
  std::vector<u32> colours;  // 0xRRGGBB
  std::vector<u32> values;
  // Row y counts from the top whatever the sign of height, because values are kept in that order
  // and only Encode turns them round. With a width of 5, (1, 2) is values[11]. The result is
  // 0xRRGGBB at every depth, so it can be compared with Pixel.
  u32 colour(int x, int y) const {
    const u32 v = values[size_t(y * width + x)];
    return bits <= 8 ? colours[v] : v;
  }
};

// Writes the low byte first, as bitmap files require. The buffer must already reach past the
// field, since nothing here makes it grow.
void Put16(std::vector<u8>& b, size_t at, u32 v) {
  b[at] = u8(v);
  b[at + 1] = u8(v >> 8);
}
void Put32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = u8(v >> (8 * i));
}

// Builds the file in memory: a 14-byte file header, a 40-byte info header, four bytes for each
// colour, then the rows. The buffer starts as zeros, so fields that are not written, such as the
// compression at offset 30, read as 0.
std::vector<u8> Encode(const TBmp& bmp) {
  const int rows = std::abs(bmp.height);
  // Rows are padded to a multiple of four bytes. Five pixels take 4 bytes at 1 bit, 8 at 8 bits,
  // and 16 at 24 bits (15 and one of padding).
  const size_t stride = ((size_t(bmp.width) * size_t(bmp.bits) + 31) / 32) * 4;
  // With 20 colours the pixels start at 54 + 80 = 134.
  const size_t offBits = 14 + 40 + bmp.colours.size() * 4;
  std::vector<u8> b(offBits + stride * size_t(rows), 0);
  b[0] = 'B';
  b[1] = 'M';
  // The fields are the file size at 2, pixel offset at 10, info header size at 14, width at 18,
  // height at 22, depth at 28 and colour count at 46. The damaged-file cases overwrite these same
  // offsets.
  Put32(b, 2, u32(b.size()));
  Put32(b, 10, u32(offBits));
  Put32(b, 14, 40);
  Put32(b, 18, u32(bmp.width));
  // A negative height is stored in two's complement, and its sign alone tells the reader that the
  // rows run top-down.
  Put32(b, 22, u32(bmp.height));
  Put16(b, 26, 1);
  Put16(b, 28, u32(bmp.bits));
  // A count of 0 means a full table for the depth, so only a shorter one is written: 20 of 256 is
  // stored as 20, and 256 of 256 as 0.
  Put32(b, 46, bmp.bits <= 8 && bmp.colours.size() != (size_t(1) << bmp.bits) ? u32(bmp.colours.size()) : 0);
  for (size_t i = 0; i < bmp.colours.size(); ++i) {
    const u32 c = bmp.colours[i];
    // Entries are stored blue, green, red, and a fourth byte that stays 0.
    b[54 + 4 * i] = u8(c);
    b[55 + 4 * i] = u8(c >> 8);
    b[56 + 4 * i] = u8(c >> 16);
  }
  for (int r = 0; r < rows; ++r) {
    // With a positive height the file begins with the bottom row: of three rows, the first one
    // stored is y = 2.
    const int y = bmp.height > 0 ? rows - 1 - r : r;
    u8* row = &b[offBits + size_t(r) * stride];
    for (int x = 0; x < bmp.width; ++x) {
      const u32 v = bmp.values[size_t(y * bmp.width + x)];
      switch (bmp.bits) {
        // The leftmost pixel is the highest bit of its byte. Pixels are merged with OR, which
        // relies on the zeroed buffer and on values that fit the depth.
        case 1: row[x / 8] = u8(row[x / 8] | (v << (7 - x % 8))); break;
        // Two pixels share a byte, the left one in the high half.
        case 4: row[x / 2] = u8(row[x / 2] | (x % 2 ? v : v << 4)); break;
        case 8: row[x] = u8(v); break;
        case 16: {
          // Keeps the top five bits of each channel, red highest: 0xFF0000 >> 9 is 0x7F80, and the
          // mask leaves 0x7C00. The lower three bits are lost, so only suitable colours come back
          // unchanged.
          const u32 p = ((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x1F);
          row[2 * x] = u8(p);
          row[2 * x + 1] = u8(p >> 8);
          break;
        }
        default:
          // Blue goes first. At 32 bits the loop stops after three bytes and the fourth stays 0.
          for (int k = 0; k < bmp.bits / 8 && k < 3; ++k) row[size_t(x * bmp.bits / 8 + k)] = u8(v >> (8 * k));
      }
    }
  }
  return b;
}

// A bitmap of `bits` with a pattern over its colours (or over six direct colours).
TBmp Pattern(int bits, int height = 3, int colourCount = 0) {
  TBmp bmp;
  bmp.bits = bits;
  bmp.height = height;
  // Every channel is 0 or 255, so these colours also survive the trip through five bits per
  // channel in the 16-bit case.
  const u32 direct[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF00FF};
  if (bits <= 8) {
    const int n = colourCount ? colourCount : 1 << bits;
    // Entry 0 is black, and green falls by one with each further entry, so no two entries are
    // alike. Entry 1 has red 37, green 254 and blue 11, which is 0x25FE0B.
    for (int i = 0; i < n; ++i) bmp.colours.push_back(i == 0 ? 0x000000u : (u32(i * 37 % 256) << 16) | (u32(255 - i) << 8) | u32(i * 11 % 256));
  }
  const int count = bits <= 8 ? int(bmp.colours.size()) : 6;
  for (int y = 0; y < std::abs(height); ++y)
    for (int x = 0; x < bmp.width; ++x) {
      // Moves one colour per column and two per row. With six colours the three rows start at 0, 2
      // and 4, so an image turned upside down does not match.
      const int k = (x + 2 * y) % count;
      bmp.values.push_back(bits <= 8 ? u32(k) : direct[k]);
    }
  return bmp;
}

// The colour expected for entries a file does not supply: three bits of red, three of green and
// two of blue, each spread over 0 to 255. Entry 255 is white, entry 32 is red 36, and entry 1 is
// blue 85.
PALETTEENTRY Ramp(int i) {
  return PALETTEENTRY{BYTE(((i >> 5) & 7) * 255 / 7), BYTE(((i >> 2) & 7) * 255 / 7), BYTE((i & 3) * 255 / 3), 0};
}

// Leaves the flags out and the top byte 0, the form that TBmp keeps its colours in.
u32 ArgbOf(const PALETTEENTRY& e) { return (u32(e.peRed) << 16) | (u32(e.peGreen) << 8) | e.peBlue; }

// Gives each test a fresh display, a host and a folder for its files. The display starts closed,
// and a test opens it in the mode it needs.
struct TGdiDisplayTest : ::testing::Test {
  TDxHost host;
  CDisplay display;
  std::string folder;

  void SetUp() override {
    QoResetStandIn();
    SetDxHost(&host);
    folder = MakeTestFolder().string();
  }
  void TearDown() override {
    // The display lets go of its objects while the host is still set; the host is taken away after
    // that.
    display.ReleaseAll();
    // The file map outlives a test, so names registered by one are removed before the next.
    ClearFileMap();
    SetDxHost(nullptr);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(folder, ignored);
  }
  void OpenWindowed() { ASSERT_EQ(display.OpenWindowed(kWindow, nullptr, 320, 200, false, 0), S_OK); }

  // Writes the bytes and returns the engine name of the file.
  std::string Write(const std::string& name, const std::vector<u8>& bytes) {
    const std::string path = folder + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its name is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return "::" + path;
  }

  // Reads one pixel in whatever format the surface has and drops the alpha, so results compare
  // directly with 0xRRGGBB values.
  static u32 Pixel(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    TQoPixelLayout layout(d.ddpfPixelFormat);
    const u32 p = layout.Unpack(layout.Read(static_cast<const u8*>(d.lpSurface) + size_t(y) * size_t(d.lPitch) +
                                            size_t(x) * layout.Bytes()));
    s->Unlock(nullptr);
    return p & 0xFFFFFFu;
  }
  static DWORD Width(CDisplaySurface* s) { return s->GetDesc().dwWidth; }
  static DWORD Height(CDisplaySurface* s) { return s->GetDesc().dwHeight; }
};

}  // namespace

// --- palettes ---

TEST_F(TGdiDisplayTest, PaletteOnTheFrontSurfaceColoursThePresentedFrame) {
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  // The 8-bit mode is the only one offered, which gives the front surface palette indices in place
  // of colours.
  p.adapters[0].modes = {{640, 480, 8}};
  QoDDrawSetProfile(p);
  ASSERT_EQ(display.OpenFullScreen(kWindow, 640, 480, 8, 0), S_OK);
  ASSERT_EQ(display.Fill(1), S_OK);
  ASSERT_EQ(display.Present(), S_OK);
  TQoHeadlessSink* sink = QoHeadlessSink();
  EXPECT_EQ(sink->Pixel(5, 5) & 0xFFFFFFu, 0x010101u) << "without a palette index i shows grey i";

  TBmp bmp = Pattern(8, 3, 4);
  bmp.colours[1] = 0x2040C0;
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(display.LoadBitmapPalette(&palette, Write("palette.bmp", Encode(bmp)).c_str()), S_OK);
  // Nothing is filled or presented between this call and the check, so the new colour can only
  // come from applying the palette to the index 1 already shown.
  ASSERT_EQ(display.SetFrontPalette(palette), S_OK);
  EXPECT_EQ(sink->Pixel(5, 5) & 0xFFFFFFu, 0x2040C0u) << "shown at once";

  const PALETTEENTRY red{0xFF, 0, 0, 0};
  // The display goes on using this palette object and not a snapshot of its entries, so a later
  // change reaches the screen without another SetFrontPalette.
  ASSERT_EQ(palette->SetEntries(0, 1, 1, &red), DD_OK);
  EXPECT_EQ(sink->Pixel(5, 5) & 0xFFFFFFu, 0xFF0000u) << "a changed entry is shown at once";
  ASSERT_EQ(display.Fill(0), S_OK);
  ASSERT_EQ(display.Present(), S_OK);
  EXPECT_EQ(sink->Pixel(5, 5) & 0xFFFFFFu, 0x000000u) << "flipped frame through the palette";

  ASSERT_EQ(display.SetFrontPalette(nullptr), S_OK);
  palette->Release();
  // Index 3 would be 0x6FFC21 in the palette just removed, so grey shows that it is no longer
  // applied.
  ASSERT_EQ(display.Fill(3), S_OK);
  ASSERT_EQ(display.Present(), S_OK);
  EXPECT_EQ(sink->Pixel(5, 5) & 0xFFFFFFu, 0x030303u) << "palette removed";
}

TEST_F(TGdiDisplayTest, PaletteNeedsAnIndexedFrontSurface) {
  // A display that was never opened answers E_POINTER, even for a null palette.
  CDisplay closed;
  EXPECT_EQ(closed.SetFrontPalette(nullptr), E_POINTER);
  IDirectDrawPalette* palette = nullptr;
  EXPECT_EQ(closed.LoadBitmapPalette(&palette, "x.bmp"), E_POINTER);
  OpenWindowed();
  EXPECT_EQ(display.LoadBitmapPalette(nullptr, "x.bmp"), E_INVALIDARG);
  // Loading a palette works whatever the format of the front surface; only attaching it needs an
  // indexed one.
  ASSERT_EQ(display.LoadBitmapPalette(&palette, Write("p.bmp", Encode(Pattern(4))).c_str()), S_OK);
  EXPECT_EQ(display.SetFrontPalette(palette), DDERR_INVALIDPIXELFORMAT) << "a 32-bit front surface";
  palette->Release();
}

TEST_F(TGdiDisplayTest, BitmapPaletteTakesTheFileColoursAndKeepsTheRampForTheRest) {
  OpenWindowed();
  struct TCase {
    const char* name;
    int bits, colourCount;
  };
  // The short table leaves entries 20 to 255 to the ramp, and the 24-bit file has no table, so all
  // 256 entries come from the ramp.
  const TCase cases[] = {{"1 bit", 1, 0}, {"4 bits", 4, 0}, {"8 bits", 8, 0}, {"8 bits, 20 colours", 8, 20}, {"24 bits", 24, 0}};
  for (const TCase& c : cases) {
    const TBmp bmp = Pattern(c.bits, 3, c.colourCount);
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(display.LoadBitmapPalette(&palette, Write("p.bmp", Encode(bmp)).c_str()), S_OK) << c.name;
    DWORD caps = 0;
    palette->GetCaps(&caps);
    // The palette is an 8-bit one with 256 entries even for a file of 1 or 4 bits.
    EXPECT_TRUE(caps & DDPCAPS_8BIT) << c.name;
    PALETTEENTRY entries[256];
    ASSERT_EQ(palette->GetEntries(0, 0, 256, entries), DD_OK);
    for (int i = 0; i < 256; ++i) {
      const u32 want = size_t(i) < bmp.colours.size() ? bmp.colours[size_t(i)] : ArgbOf(Ramp(i));
      // Stops at the first wrong entry, so one mistake does not print hundreds of failures.
      ASSERT_EQ(ArgbOf(entries[i]), want) << c.name << ", entry " << i;
    }
    palette->Release();
  }
}

TEST_F(TGdiDisplayTest, BitmapsAreLookedUpInTheEngineFileSpace) {
  OpenWindowed();
  TBmp bmp = Pattern(1);
  bmp.colours = {0x112233, 0x445566};
  const std::vector<u8> bytes = Encode(bmp);
  // The name exists only in the file map and not on disk, so both loads below succeed only if they
  // look there.
  RegisterMemoryFile(TStr("art/two.bmp"), bytes.data(), u32(bytes.size()));
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(display.LoadBitmapPalette(&palette, "art/two.bmp"), S_OK);
  PALETTEENTRY e[2];
  palette->GetEntries(0, 0, 2, e);
  EXPECT_EQ(ArgbOf(e[1]), 0x445566u);
  palette->Release();
  CDisplaySurface* surface = nullptr;
  ASSERT_EQ(display.CreateSurfaceFromImageFile(&surface, "art/two.bmp", 0, 0), S_OK);
  // Pixel (1, 0) of the pattern has index 1, the second colour.
  EXPECT_EQ(Pixel(surface->GetSurface(), 1, 0), 0x445566u);
  delete surface;
}

// --- images ---

TEST_F(TGdiDisplayTest, SurfaceFromImageFileShowsEachBitDepth) {
  OpenWindowed();
  struct TCase {
    const char* name;
    int bits, height, colourCount;
  };
  const TCase cases[] = {{"1 bit", 1, 3, 0},           {"4 bits", 4, 3, 0},
                         {"8 bits, 20 colours, top-down", 8, -3, 20}, {"16 bits", 16, 3, 0},
                         {"24 bits", 24, 3, 0},         {"24 bits, top-down", 24, -3, 0},
                         {"32 bits", 32, 3, 0}};
  for (const TCase& c : cases) {
    const TBmp bmp = Pattern(c.bits, c.height, c.colourCount);
    // Taken before the load and compared after the delete, so a surface left behind by either one
    // shows up.
    const int live = QoDDrawLiveSurfaces();
    CDisplaySurface* surface = nullptr;
    // A size of 0 x 0 asks for the bitmap's own size.
    ASSERT_EQ(display.CreateSurfaceFromImageFile(&surface, Write("i.bmp", Encode(bmp)).c_str(), 0, 0), S_OK) << c.name;
    EXPECT_EQ(Width(surface), 5u) << c.name;
    EXPECT_EQ(Height(surface), 3u) << c.name;
    EXPECT_TRUE(surface->GetDesc().ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) << c.name;
    // Expected colours count from the top for both row orders, so the top-down cases fail if the
    // sign of the height is ignored.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(surface->GetSurface(), x, y), bmp.colour(x, y)) << c.name << " at " << x << "," << y;
    delete surface;
    EXPECT_EQ(QoDDrawLiveSurfaces(), live) << c.name;
  }
}

TEST_F(TGdiDisplayTest, SurfaceFromImageFileAtAnotherSizeIsStretched) {
  OpenWindowed();
  const TBmp bmp = Pattern(24);
  CDisplaySurface* surface = nullptr;
  ASSERT_EQ(display.CreateSurfaceFromImageFile(&surface, Write("i.bmp", Encode(bmp)).c_str(), 10, 6), S_OK);
  ASSERT_EQ(Width(surface), 10u);
  ASSERT_EQ(Height(surface), 6u);
  // Each source pixel becomes a 2 x 2 block without blending: (7, 5) shows source pixel (3, 2).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(surface->GetSurface(), x, y), bmp.colour(x / 2, y / 2)) << x << "," << y;
  delete surface;
}

TEST_F(TGdiDisplayTest, DrawImageStretchesAPartOfTheBitmapOverTheSurface) {
  OpenWindowed();
  const TBmp bmp = Pattern(24);
  const std::string name = Write("i.bmp", Encode(bmp));
  HBITMAP bitmap = LoadBitmapFile(TStr(name.c_str()), 0, 0);
  ASSERT_NE(bitmap, nullptr);
  CDisplaySurface* surface = nullptr;
  ASSERT_EQ(display.CreateDisplaySurface(&surface, 4, 3, nullptr, nullptr), S_OK);
  // Columns 3 and 4 of the bitmap, each twice as wide.
  ASSERT_EQ(surface->DrawImage(bitmap, 3, 0, 2, 3), S_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(surface->GetSurface(), x, y), bmp.colour(3 + x / 2, y)) << x << "," << y;
  EXPECT_EQ(surface->DrawImage(nullptr, 0, 0, 0, 0), E_INVALIDARG);
  // DrawImage does not take the bitmap over; the caller still owns it and deletes it.
  EXPECT_TRUE(DeleteObject(bitmap));

  // Here 0 x 0 means the whole bitmap, stretched to the 4 x 3 surface.
  ASSERT_EQ(surface->DrawImageFile(name.c_str(), 0, 0), S_OK);
  // Nearest sampling of 5 columns over 4: column 3 shows column (2 * 3 + 1) * 5 / 8 = 4.
  EXPECT_EQ(Pixel(surface->GetSurface(), 3, 2), bmp.colour(4, 2)) << "the whole bitmap over the surface";
  EXPECT_EQ(surface->DrawImageFile((name + "-missing").c_str(), 0, 0), E_FAIL);
  delete surface;
  CDisplaySurface empty;
  // The file exists, so the error comes from the missing surface and not from the name.
  EXPECT_EQ(empty.DrawImageFile(name.c_str(), 0, 0), E_POINTER);
}

TEST_F(TGdiDisplayTest, DamagedBitmapFilesAreRefusedBeforeAnythingIsAllocated) {
  OpenWindowed();
  struct TCase {
    // Each case starts from a valid file and changes its bytes in place, so there is one reason to
    // refuse it.
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
  };
  const TCase cases[] = {
      {"cut inside the colour table", [](std::vector<u8>& b) { b.resize(14 + 40 + 10); }},
      {"cut inside the pixels", [](std::vector<u8>& b) { b.resize(b.size() - 3); }},
      {"pixels cut short with a matching file size",
       [](std::vector<u8>& b) {
         b.resize(b.size() - 3);
         // The declared size is made to agree with the shortened file, so comparing those two is
         // not enough: the space the pixels need has to be checked as well.
         Put32(b, 2, u32(b.size()));
       }},
      {"cut inside the header", [](std::vector<u8>& b) { b.resize(30); }},
      {"huge width", [](std::vector<u8>& b) { Put32(b, 18, 100000); }},
      {"huge top-down height", [](std::vector<u8>& b) { Put32(b, 22, u32(-2000000000)); }},
      {"most negative height", [](std::vector<u8>& b) { Put32(b, 22, 0x80000000u); }},
      {"16000 x 16000 pixels in a small file",
       [](std::vector<u8>& b) {
         // At 8 bits this needs 256,000,000 bytes of pixels, far more than the file holds, though
         // neither side alone is as extreme as in the cases above.
         Put32(b, 18, 16000);
         Put32(b, 22, 16000);
       }},
      {"more colours than the depth holds", [](std::vector<u8>& b) { Put32(b, 46, 0xFFFFFFFFu); }},
      {"pixel offset beyond the file", [](std::vector<u8>& b) { Put32(b, 10, 0x7FFFFFFF); }},
      {"pixel offset inside the colour table", [](std::vector<u8>& b) { Put32(b, 10, 60); }},
      {"declared file size beyond the file", [](std::vector<u8>& b) { Put32(b, 2, u32(b.size() + 1)); }},
      {"huge info header", [](std::vector<u8>& b) { Put32(b, 14, 0xFFFFFFF0u); }},
      {"not a bitmap", [](std::vector<u8>& b) { b[1] = 'X'; }},
      {"run-length compressed", [](std::vector<u8>& b) { Put32(b, 30, 1); }},
      {"2 bits per pixel", [](std::vector<u8>& b) { Put16(b, 28, 2); }},
      {"empty file", [](std::vector<u8>& b) { b.clear(); }},
  };
  for (const TCase& c : cases) {
    // A new capture for each case, so a message logged for an earlier file cannot satisfy the
    // check below.
    TLogCapture log;
    // The valid file has 54 bytes of headers, 80 of colours and three rows of 8, 158 bytes in all.
    // The colour table spans 54 to 134, so a cut at 64 or a pixel offset of 60 falls inside it.
    std::vector<u8> bytes = Encode(Pattern(8, 3, 20));
    c.damage(bytes);
    const std::string name = Write("bad.bmp", bytes);
    const int live = QoDDrawLiveSurfaces();
    // Starts as a non-null value that must not be used, so the check for null proves that a failed
    // load clears the result.
    IDirectDrawPalette* palette = reinterpret_cast<IDirectDrawPalette*>(0x1);
    EXPECT_EQ(display.LoadBitmapPalette(&palette, name.c_str()), E_FAIL) << c.name;
    EXPECT_EQ(palette, nullptr) << c.name;
    CDisplaySurface* surface = reinterpret_cast<CDisplaySurface*>(0x1);
    EXPECT_EQ(display.CreateSurfaceFromImageFile(&surface, name.c_str(), 0, 0), E_FAIL) << c.name;
    EXPECT_EQ(surface, nullptr) << c.name;
    EXPECT_EQ(QoDDrawLiveSurfaces(), live) << c.name;
    EXPECT_TRUE(log.Has("bad.bmp")) << c.name << ": " << log.Text();
  }
  CDisplaySurface* surface = nullptr;
  EXPECT_EQ(display.CreateSurfaceFromImageFile(&surface, (folder + "/none.bmp").c_str(), 0, 0), E_FAIL);
  // Without a place for the result the call is refused as a bad argument, a different error from
  // an unreadable file.
  EXPECT_EQ(display.CreateSurfaceFromImageFile(nullptr, "x.bmp", 0, 0), E_INVALIDARG);
}

// --- text ---

TEST_F(TGdiDisplayTest, TextSurfaceIsTheTextCellInTheTwoColours) {
  OpenWindowed();
  LOGFONTA logical{};
  logical.lfHeight = -24;
  HFONT font = CreateFontIndirectA(&logical);
  const COLORREF blue = 0x00FF0000u, yellow = 0x0000FFFFu;  // GDI colours are 0x00BBGGRR
  CDisplaySurface* surface = nullptr;
  // The first colour fills the cell and the second draws the glyphs. The blue 0x00FF0000 in GDI
  // order therefore appears as 0x0000FF in the pixels counted below.
  ASSERT_EQ(display.CreateTextSurface(&surface, font, TStr("Hello"), blue, yellow), S_OK);
  const SIZE cell = MeasureDcText(font, TStr("Hello"));
  EXPECT_EQ(Height(surface), 24u);
  EXPECT_EQ(LONG(Width(surface)), cell.cx);
  EXPECT_GT(cell.cx, 24);
  EXPECT_GT(MeasureDcText(font, TStr("Hello, world")).cx, cell.cx + 24);
  int background = 0, foreground = 0;
  for (DWORD y = 0; y < Height(surface); ++y)
    for (DWORD x = 0; x < Width(surface); ++x) {
      const u32 p = Pixel(surface->GetSurface(), int(x), int(y));
      background += p == 0x0000FFu;
      foreground += p == 0xFFFF00u;
      // Anti-aliased edges mix the two colours: red = green = 255 - blue.
      ASSERT_TRUE((p >> 16) == ((p >> 8) & 0xFF) && (p >> 16) + (p & 0xFF) >= 253 && (p >> 16) + (p & 0xFF) <= 257)
          << std::hex << p << " at " << std::dec << x << "," << y;
    }
  EXPECT_GT(foreground, 20) << "glyph ink";
  EXPECT_GT(background, foreground) << "the rest of the cell";
  delete surface;
  // The font can be deleted, so drawing has not kept hold of it.
  EXPECT_TRUE(DeleteObject(font));

  ASSERT_EQ(display.CreateTextSurface(&surface, nullptr, TStr("A"), blue, yellow), S_OK);
  EXPECT_EQ(Height(surface), 16u) << "no font: the default size";
  delete surface;
}

TEST_F(TGdiDisplayTest, DrawTextAtTouchesOnlyTheTextCell) {
  OpenWindowed();
  CDisplaySurface* surface = nullptr;
  ASSERT_EQ(display.CreateDisplaySurface(&surface, 80, 40, nullptr, nullptr), S_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // Blends of white and black are greys with three equal channels, and this colour is not, so any
  // pixel of the cell that was not painted can be told apart.
  fx.dwFillColor = 0x123456;
  ASSERT_EQ(surface->GetSurface()->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_EQ(surface->DrawTextAt(nullptr, TStr("Wm"), 10, 5, 0x00FFFFFFu, 0), S_OK);
  const SIZE cell = MeasureDcText(nullptr, TStr("Wm"));
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const u32 p = Pixel(surface->GetSurface(), x, y);
      // The cell includes its left and top edges and excludes the right and bottom ones.
      const bool inside = x >= 10 && x < 10 + cell.cx && y >= 5 && y < 5 + cell.cy;
      if (!inside) ASSERT_EQ(p, 0x123456u) << x << "," << y;
      else ASSERT_NE(p, 0x123456u) << x << "," << y;
      // Counts only fully black pixels; the grey edges of the glyphs are left out.
      ink += inside && p == 0;
    }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(Pixel(surface->GetSurface(), 10, 5 + cell.cy - 1), 0xFFFFFFu) << "white cell below the glyphs";
  delete surface;
}

TEST_F(TGdiDisplayTest, EmptyTextIsAnInvalidArgument) {
  OpenWindowed();
  const int live = QoDDrawLiveSurfaces();
  // Non-null at the start, so the null check below shows that the refused call cleared it.
  CDisplaySurface* surface = reinterpret_cast<CDisplaySurface*>(0x1);
  EXPECT_EQ(display.CreateTextSurface(&surface, nullptr, TStr(""), 0, 0xFFFFFF), E_INVALIDARG);
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(QoDDrawLiveSurfaces(), live);
  ASSERT_EQ(display.CreateDisplaySurface(&surface, 8, 8, nullptr, nullptr), S_OK);
  // A default TStr is refused just like one made from an empty literal.
  EXPECT_EQ(surface->DrawTextAt(nullptr, TStr(), 0, 0, 0, 0xFFFFFF), E_INVALIDARG);
  EXPECT_EQ(Pixel(surface->GetSurface(), 0, 0), 0u) << "untouched";
  delete surface;
  CDisplaySurface empty;
  EXPECT_EQ(empty.DrawTextAt(nullptr, TStr("x"), 0, 0, 0, 0), E_POINTER);
  CDisplay closed;
  // The text is valid here, so the error comes from the display not being open.
  EXPECT_EQ(closed.CreateTextSurface(&surface, nullptr, TStr("x"), 0, 0), E_POINTER);
}
