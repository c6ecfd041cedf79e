// TDxTextureData over a software device: sizes, formats, pixels in and out, locks,
// copies and restores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ddfixture.h"
#include "logcapture.h"
#include "win/display/dxhost.h"
#include "win/display/dxtexturedata.h"
#include "testfolder.h"

namespace {

// A device whose screen surface is the render target, as the display handler sets it up.
struct TTextureTest : ::testing::Test {
  // Declared before the device so that it is destroyed after it. SetDxHost is handed its address,
  // which is why TearDown clears that pointer while both still exist.
  TDxHost host;
  std::unique_ptr<TDeviceFixture> device;
  // Tests call this again to change the screen format or the device's abilities. The host's
  // pointers must then be set anew, because reset destroys the previous fixture, and the cached
  // alpha formats are dropped since they belong to the old device.
  void Open(TQoPixelKind screen, const TQoDisplayProfile* profile = nullptr) {
    device.reset(new TDeviceFixture(64, 64, screen, true, profile));
    host.mDirectDraw = device->dd;
    host.mDevice = device->device;
    host.mScreen = device->mTarget;
    SetDxHost(&host);
    D3DXInitialize();
    TDxTextureData::ClearAlphaFormatCache();
  }
  void SetUp() override { Open(TQoPixelKind::kX8R8G8B8); }
  void TearDown() override {
    D3DXUninitialize();
    SetDxHost(nullptr);
  }
  // Needs a texture whose CreateSurface has succeeded: the surface pointer is used without a
  // check.
  static DDPIXELFORMAT FormatOf(const TDxTextureData& t) {
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    t.GetSurface()->GetPixelFormat(&f);
    return f;
  }
};

// Gives each pixel its own colour, so a swapped or shifted one is noticed: x = 3, y = 2 gives
// 0x80181040. Width and height must not exceed 32, or x * 8 and y * 8 spill into the neighbouring
// channel.
std::vector<u32> Gradient(int w, int h) {
  std::vector<u32> p(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = 0x80000000u | u32(x * 8) << 16 | u32(y * 8) << 8 | 0x40u;
  return p;
}

}  // namespace

TEST_F(TTextureTest, SquareOnlyDevicePadsTheRequestedSize) {
  // 100 and 50 go up to powers of two, 128 and 64, and the larger is used for both sides. The
  // spare space is halved into the pads: (128 - 100) / 2 = 14 and (128 - 50) / 2 = 39.
  host.mSquareOnly = true;
  TDxTextureData t;
  ASSERT_TRUE(t.CreateSurface(100, 50, false));
  EXPECT_EQ(t.mSurfaceWidth, 128u);
  EXPECT_EQ(t.mSurfaceHeight, 128u);
  EXPECT_EQ(t.mPadX, 14);
  EXPECT_EQ(t.mPadY, 39);
  EXPECT_EQ(t.mWidth, 100u);
  EXPECT_EQ(t.mHeight, 50u);
}

TEST_F(TTextureTest, FormatsFollowTheScreenDepth) {
  struct TCase {
    TQoPixelKind screen;
    bool alpha;
    TQoPixelKind want;
  };
  const TCase cases[] = {{TQoPixelKind::kR5G6B5, true, TQoPixelKind::kA4R4G4B4},
                         {TQoPixelKind::kR5G6B5, false, TQoPixelKind::kR5G6B5},
                         {TQoPixelKind::kX8R8G8B8, true, TQoPixelKind::kA8R8G8B8},
                         {TQoPixelKind::kX8R8G8B8, false, TQoPixelKind::kX8R8G8B8}};
  for (const TCase& c : cases) {
    Open(c.screen);
    // Local to the loop body, so its surface is released before the next Open replaces the device.
    TDxTextureData t;
    // The flags have to be set before CreateSurface, which picks the pixel format from them and
    // the screen's depth.
    t.mFlags = c.alpha ? kTexAlpha : 0;
    ASSERT_TRUE(t.CreateSurface(16, 16, false));
    EXPECT_TRUE(t.IsLoadedThroughD3DX());
    EXPECT_EQ(QoPixelKindOf(FormatOf(t)), c.want) << "screen " << int(c.screen) << " alpha " << c.alpha;
  }
}

TEST_F(TTextureTest, SixteenBitTextureOnA32BitScreenIsReported) {
  TLogCapture log;
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  // Only 16-bit formats are on offer, so the 32-bit request that follows from the screen cannot be
  // met. Creation still succeeds, with a log line and one report to the host.
  p.adapters[0].textureFormats = {QoMakePixelFormat(TQoPixelKind::kA4R4G4B4), QoMakePixelFormat(TQoPixelKind::kR5G6B5)};
  Open(TQoPixelKind::kX8R8G8B8, &p);
  TDxTextureData t;
  t.mFlags = kTexAlpha;
  ASSERT_TRUE(t.CreateSurface(16, 16, false));
  EXPECT_EQ(QoPixelKindOf(FormatOf(t)), TQoPixelKind::kA4R4G4B4);
  EXPECT_TRUE(log.Has("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits."));
  EXPECT_EQ(host.mOutOfVideoMemoryReports, 1);
}

TEST_F(TTextureTest, AnyOtherFormatThanTheOneRequestedIsReported) {
  TLogCapture log;
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  p.adapters[0].textureFormats = {QoMakePixelFormat(TQoPixelKind::kA8R8G8B8)};
  Open(TQoPixelKind::kX8R8G8B8, &p);
  TDxTextureData t;  // opaque: X8R8G8B8 asked for, the only 32-bit format offered is A8R8G8B8
  ASSERT_TRUE(t.CreateSurface(16, 16, false));
  ASSERT_EQ(QoPixelKindOf(FormatOf(t)), TQoPixelKind::kA8R8G8B8);
  // The wording is the same although the surface has 32 bits: the formats are compared as a whole,
  // not by depth, so a mere extra alpha channel is reported too.
  EXPECT_TRUE(log.Has("Created a 16 bit texture when requesting 32 bits.")) << log.Text();
  EXPECT_EQ(host.mOutOfVideoMemoryReports, 1);
}

TEST_F(TTextureTest, RefusedAlphaRenderSurfaceOnASquareOnlyDeviceKeepsTheRequestedSize) {
  host.mSquareOnly = true;
  TDxTextureData t;
  t.mFlags = kTexAlpha | kTexRenderTarget;
  // Every direct creation of the render surface fails; the plain texture after it works.
  QoDDrawFail(TQoDDrawCall::kCreateSurface, DDERR_OUTOFVIDEOMEMORY, 3);
  ASSERT_TRUE(t.CreateSurface(100, 50, false));
  // The fallback drops the render target flag, so the texture no longer claims to be something the
  // device refused.
  EXPECT_FALSE(t.mFlags & kTexRenderTarget);
  EXPECT_TRUE(t.IsLoadedThroughD3DX());
  // The fallback must start again from 100 by 50. Starting from the padded 128 by 128 would leave
  // both pads at 0 and lose the real size.
  EXPECT_EQ(t.mWidth, 100u);
  EXPECT_EQ(t.mHeight, 50u);
  EXPECT_EQ(t.mSurfaceWidth, 128u);
  EXPECT_EQ(t.mSurfaceHeight, 128u);
  EXPECT_EQ(t.mPadX, 14);
  EXPECT_EQ(t.mPadY, 39);
}

TEST_F(TTextureTest, PixelsRoundTripThroughEachPath) {
  struct TCase {
    const char* name;
    TQoPixelKind screen;
    u8 flags;
  };
  const TCase cases[] = {{"32-bit D3DX", TQoPixelKind::kX8R8G8B8, kTexAlpha},
                         {"16-bit D3DX", TQoPixelKind::kR5G6B5, kTexAlpha},
                         {"32-bit direct", TQoPixelKind::kX8R8G8B8, kTexAlpha | kTexRenderTarget},
                         {"16-bit simple", TQoPixelKind::kR5G6B5, kTexSimple}};
  for (const TCase& c : cases) {
    Open(c.screen);
    TDxTextureData t;
    t.mFlags = c.flags;
    ASSERT_TRUE(t.CreateSurface(8, 4, true)) << c.name;
    const std::vector<u32> pixels = Gradient(8, 4);
    ASSERT_TRUE(t.SetPixels(8, 4, pixels.data())) << c.name;
    // Sized and indexed by the surface, not by the 8 by 4 request, because the surface may be
    // larger than what was asked for.
    std::vector<u32> back(size_t(t.mSurfaceWidth) * t.mSurfaceHeight);
    ASSERT_TRUE(t.CopyPixelsTo(i32(t.mSurfaceWidth), i32(t.mSurfaceHeight), back.data())) << c.name;
    TQoPixelLayout layout(FormatOf(t));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        // The expected pixel takes the same loss as the stored one, by packing it into the
        // surface's format and unpacking it again. Without an alpha flag it counts as opaque
        // first: 0x80181040 becomes 0xFF181040.
        u32 want = layout.Unpack(layout.Pack(pixels[size_t(y * 8 + x)] | ((c.flags & kTexAlpha) ? 0u : 0xFF000000u)));
        ASSERT_EQ(back[size_t(y) * t.mSurfaceWidth + size_t(x)], want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(TTextureTest, SetPixelsWritesOnlyWhatTheCreatedSurfaceHolds) {
  // The device gives at most 32 x 32: a 100 x 70 request gets a smaller surface, and
  // the full-size pixel block must neither overrun it nor fail.
  TQoDisplayProfile p = QoDefaultDisplayProfile();
  p.adapters[0].maxTextureWidth = p.adapters[0].maxTextureHeight = 32;
  Open(TQoPixelKind::kX8R8G8B8, &p);
  for (u8 flags : {u8(kTexAlpha), u8(kTexSimple)}) {
    TDxTextureData t;
    t.mFlags = flags;
    ASSERT_TRUE(t.CreateSurface(100, 70, false));
    // The 32 by 32 size is only required of the alpha texture; for the simple one the test relies
    // on whatever size it reports.
    if (flags == kTexAlpha) {
      EXPECT_EQ(t.mSurfaceWidth, 32u);
      EXPECT_EQ(t.mSurfaceHeight, 32u);
    }
    const std::vector<u32> pixels(100 * 70, 0xFF123456u);
    EXPECT_TRUE(t.SetPixels(100, 70, pixels.data())) << int(flags);
    std::vector<u32> back(size_t(t.mSurfaceWidth) * t.mSurfaceHeight);
    ASSERT_TRUE(t.CopyPixelsTo(i32(t.mSurfaceWidth), i32(t.mSurfaceHeight), back.data()));
    // The last element is the bottom right pixel of the surface, so the copy must have filled it
    // to its end.
    EXPECT_EQ(back.back(), 0xFF123456u) << int(flags);
  }
}

TEST_F(TTextureTest, LockingASixteenBitTextureWorksOnACopyUntilUnlock) {
  Open(TQoPixelKind::kR5G6B5);
  TDxTextureData t;
  t.mFlags = kTexAlpha;
  ASSERT_TRUE(t.CreateSurface(8, 8, false));
  const std::vector<u32> zero(64, 0);
  // A black, transparent start makes the single white pixel written through the lock stand out.
  t.SetPixels(8, 8, zero.data());
  void* pixels = nullptr;
  i32 pitch = 0;
  ASSERT_TRUE(t.Lock(&pixels, &pitch));
  // The pitch counts pixels, not bytes, so pitch + 1 below is column 1 of row 1, element 9 of an
  // 8-wide copy.
  EXPECT_EQ(pitch, i32(t.mSurfaceWidth));
  static_cast<u32*>(pixels)[pitch + 1] = 0xFFFFFFFFu;
  std::vector<u32> back(64);
  t.CopyPixelsTo(8, 8, back.data());
  EXPECT_EQ(back[9], 0u) << "not written before Unlock";
  t.Unlock();
  t.CopyPixelsTo(8, 8, back.data());
  // White is used because it survives the trip through a 16-bit format unchanged.
  EXPECT_EQ(back[9], 0xFFFFFFFFu);
}

TEST_F(TTextureTest, LockingA32BitAlphaTextureIsInPlace) {
  TDxTextureData t;
  t.mFlags = kTexAlpha;
  ASSERT_TRUE(t.CreateSurface(8, 8, false));
  void* pixels = nullptr;
  i32 pitch = 0;
  ASSERT_TRUE(t.Lock(&pixels, &pitch));
  static_cast<u32*>(pixels)[0] = 0x11223344u;
  t.Unlock();
  u32 first = 0;
  t.CopyPixelsTo(1, 1, &first);
  // The value would lose bits in a 16-bit format; its exact return shows that the 32-bit pixels
  // were written as they are.
  EXPECT_EQ(first, 0x11223344u);
}

TEST_F(TTextureTest, RenderTargetWithAlphaGetsADepthBufferAndIsSwitchedTo) {
  TDxTextureData t;
  t.mFlags = kTexAlpha | kTexRenderTarget;
  ASSERT_TRUE(t.CreateSurface(16, 16, true));
  EXPECT_FALSE(t.IsLoadedThroughD3DX());
  EXPECT_EQ(host.mRenderTargetSwitches, 1);
  DDSCAPS2 z{DDSCAPS_ZBUFFER, 0, 0, 0};
  IDirectDrawSurface7* depth = nullptr;
  ASSERT_EQ(t.GetSurface()->GetAttachedSurface(&z, &depth), DD_OK);
  // GetAttachedSurface adds a reference, as GetRenderTarget does below, so each result is released
  // once it has been checked.
  depth->Release();
  IDirectDrawSurface7* target = nullptr;
  host.mDevice->GetRenderTarget(&target);
  EXPECT_EQ(target, host.mScreen) << "switched back";
  target->Release();
}

TEST_F(TTextureTest, RestoreOfATextureMadeInMemoryComesBackCleared) {
  TDxTextureData t;
  // No file is named, so Restore has nothing to load from and can only make an empty surface
  // again.
  t.mFlags = kTexRenderTarget;
  ASSERT_TRUE(t.CreateSurface(4, 4, true));
  const std::vector<u32> white(16, 0xFFFFFFFFu);
  t.SetPixels(4, 4, white.data());
  t.ReleaseSurface();
  EXPECT_EQ(t.GetSurface(), nullptr);
  EXPECT_GT(host.mTextureMemoryReleased, 0u);
  t.Restore();
  ASSERT_NE(t.GetSurface(), nullptr);
  // Starts at 1 so that a copy which writes nothing fails the check instead of passing as black.
  u32 first = 1;
  t.CopyPixelsTo(1, 1, &first);
  EXPECT_EQ(first & 0xFFFFFF, 0u);
}

TEST_F(TTextureTest, RestoreFromAMissingFileLeavesDirectXUnbroken) {
  TLogCapture log;
  TDxTextureData t;
  t.mFile = TStr("::/nonexistent/qo-texture");
  t.Restore();
  EXPECT_TRUE(log.Has("TDxTextureData::Restore: Failed to restore from file ::/nonexistent/qo-texture."));
  // A missing image is the file's problem, not the device's, so the host must not be marked as
  // broken.
  EXPECT_FALSE(host.mBroken);
}

TEST_F(TTextureTest, CopyToTheScreenAndToAnotherTexture) {
  TDxTextureData a, b;
  a.mFlags = b.mFlags = kTexAlpha;
  ASSERT_TRUE(a.CreateSurface(4, 4, false));
  ASSERT_TRUE(b.CreateSurface(8, 8, false));
  const std::vector<u32> red(16, 0xFFFF0000u);
  a.SetPixels(4, 4, red.data());
  // Right and bottom are exclusive, so this is a block of 2 by 2 pixels. Placed at (5,6) it ends
  // at (6,7), and row 5 above it stays untouched.
  TRect part(1, 1, 3, 3);
  a.CopyTo(5, 6, &part, &b);
  std::vector<u32> back(64);
  b.CopyPixelsTo(8, 8, back.data());
  EXPECT_EQ(back[6 * 8 + 5], 0xFFFF0000u);
  EXPECT_EQ(back[7 * 8 + 6], 0xFFFF0000u);
  EXPECT_EQ(back[5 * 8 + 5], 0u);
  // Without a rectangle the whole texture is copied, and without a destination it goes to the
  // screen: 4 by 4 pixels from (10,12) end at (13,15).
  a.CopyTo(10, 12, nullptr, nullptr);
  EXPECT_EQ(device->Pixel(13, 15), 0xFFFF0000u);
  host.mScreen = nullptr;
  a.CopyTo(0, 0, nullptr, nullptr);
  EXPECT_TRUE(host.mBroken) << "no screen to copy to";
}

TEST(TextureHelpers, ImageFileExistsTriesTheKnownExtensions) {
  const TTestFolder folder;
  const std::string dir = folder.Dir().string();
  // The content is no real image: the check only looks for the file and never decodes it.
  std::ofstream(dir + "/picture.png") << "x";
  std::ofstream(dir + "/photo.jpg.png") << "x";
  const TStr base = TStr("::") + dir.c_str();
  // The part from the question mark on is not in the file's name and has to be cut off before
  // looking.
  EXPECT_TRUE(TDxTextureData::ImageFileExists(base + "/picture.png?frame=2"));
  EXPECT_TRUE(TDxTextureData::ImageFileExists(base + "/picture"));
  EXPECT_TRUE(TDxTextureData::ImageFileExists(base + "/photo.jpg")) << "extension added after an existing one";
  EXPECT_FALSE(TDxTextureData::ImageFileExists(base + "/missing.png"));
  // The smallest result is 2, even for 1. A power of two is kept as it is, and 33 goes up to 64.
  EXPECT_EQ(TDxTextureData::NextPowerOfTwo(1), 2u);
  EXPECT_EQ(TDxTextureData::NextPowerOfTwo(2), 2u);
  EXPECT_EQ(TDxTextureData::NextPowerOfTwo(33), 64u);
}
