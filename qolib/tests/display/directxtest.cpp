// TDXContext: creation through the adapter profile and fault injection, its failure
// flags and texts, the adapter work-arounds and the small helpers.
#include <gtest/gtest.h>

#include "ddfixture.h"
#include "logcapture.h"
#include "win/display/directx.h"
#include "win/display/dxhost.h"

namespace {

const HWND kDxWindow = reinterpret_cast<HWND>(0x20);

// Answers as a host embedded in a container, the case in which creation accepts a device without
// hardware rasterization.
class TActiveXHost : public TDxHost {
 public:
  bool IsActiveXMode() override { return true; }
};

struct TContextTest : ::testing::Test {
  TDxHost host;
  void SetUp() override {
    QoResetStandIn();
    SetDxHost(&host);
  }
  void TearDown() override { SetDxHost(nullptr); }
  // Takes a plain function pointer, so the lambdas passed in cannot capture anything. Each call
  // starts from the default profile, which means a second call replaces the first one's changes
  // instead of adding to them. It must run before Create.
  void Profile(void (*change)(TQoDisplayProfile&)) {
    TQoDisplayProfile p = QoDefaultDisplayProfile();
    change(p);
    QoDDrawSetProfile(p);
  }
};

}  // namespace

TEST_F(TContextTest, WindowedAndFullScreenCreationOpenADevice) {
  for (bool fullScreen : {false, true}) {
    // Declared inside the loop, so each context is destroyed before the next one is made and the
    // surface count after the loop covers both kinds of creation.
    TDXContext context;
    ASSERT_TRUE(context.Create(kDxWindow, fullScreen, 800, 600, 32, 1)) << fullScreen;
    EXPECT_NE(context.GetDevice(), nullptr);
    EXPECT_TRUE(context.IsHardwareDevice());
    EXPECT_EQ(context.GetDisplayModeDesc()->ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(context.GetZBufferFormat().dwZBufferBitDepth, 16u);
    EXPECT_EQ(context.ClearZBuffer(D3DCLEAR_ZBUFFER), D3D_OK);
    DDSCAPS2 z{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* depth = nullptr;
    ASSERT_EQ(context.GetBackBuffer()->GetAttachedSurface(&z, &depth), DD_OK);
    // GetAttachedSurface adds a reference for the caller. Without this release the z-buffer would
    // outlive its context and the final count would not be 0.
    depth->Release();
    EXPECT_NE(context.GetDeviceInfo().Find(TStr("DDCAPS: ")), -1);
  }
  EXPECT_EQ(QoDDrawLiveSurfaces(), 0) << "everything released with the contexts";
}

TEST_F(TContextTest, SixteenColourDesktopFailsWithoutTouchingDirectDraw) {
  // Sixteen colours refuse even a full-screen creation. The call count of 0 shows that the check
  // comes before any DirectDraw object is made.
  Profile([](TQoDisplayProfile& p) { p.desktopColors = 16; });
  TDXContext context;
  EXPECT_FALSE(context.Create(kDxWindow, true, 800, 600, 32, 1));
  EXPECT_TRUE(context.IsPaletteTooSmall());
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), 0);
}

TEST_F(TContextTest, TwoHundredFiftySixColourDesktopRefusesOnlyAWindow) {
  Profile([](TQoDisplayProfile& p) { p.desktopColors = 256; });
  TDXContext context;
  // A window has to live with the desktop's 256 colours, while full screen sets a mode of its own.
  // The same context then succeeds in full screen, so the refusal does not stick to the object.
  EXPECT_FALSE(context.Create(kDxWindow, false, 800, 600, 32, 1));
  EXPECT_FALSE(context.IsPaletteTooSmall());
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), 0);
  EXPECT_TRUE(context.Create(kDxWindow, true, 800, 600, 32, 1));
}

TEST_F(TContextTest, DesktopTooSmallRefusesAWindow) {
  Profile([](TQoDisplayProfile& p) { p.desktopWidth = 800, p.desktopHeight = 600; });
  TDXContext context;
  // A window of exactly the desktop's size already counts as too large: 800x600 on an 800x600
  // desktop is refused, 640x480 is not.
  EXPECT_TRUE(context.IsDesktopTooSmall(800, 600));
  EXPECT_FALSE(context.IsDesktopTooSmall(640, 480));
  EXPECT_FALSE(context.Create(kDxWindow, false, 800, 600, 32, 1));
  EXPECT_TRUE(context.Create(kDxWindow, true, 800, 600, 32, 1));
}

TEST_F(TContextTest, SoftwareOnlyAdapterFailsUnlessEmbedded) {
  TLogCapture log;
  Profile([](TQoDisplayProfile& p) { p.adapters[0].hwRasterization = false; });
  {
    // The inner block destroys the first context while its own host is still registered.
    TDXContext context;
    EXPECT_FALSE(context.Create(kDxWindow, false, 640, 480, 32, 1));
    EXPECT_TRUE(log.Has("TDXContext::Create failed! Could not find a hardware renderer."));
  }
  // Declared before the context, so it is destroyed after it and remains valid for as long as the
  // context exists.
  TActiveXHost embedded;
  SetDxHost(&embedded);
  TDXContext context;
  EXPECT_TRUE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  EXPECT_FALSE(context.IsHardwareDevice());
}

TEST_F(TContextTest, DeviceWithoutThousandPixelTexturesFails) {
  TLogCapture log;
  // A limit of 512 is below the required 1024. The failure has to undo what was created so far,
  // which the null DirectDraw pointer and the surface count of 0 confirm.
  Profile([](TQoDisplayProfile& p) { p.adapters[0].maxTextureWidth = 512; });
  TDXContext context;
  EXPECT_FALSE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  EXPECT_TRUE(log.Has("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
  EXPECT_EQ(context.GetDirectDraw(), nullptr) << "released";
  EXPECT_EQ(QoDDrawLiveSurfaces(), 0);
}

TEST_F(TContextTest, BackBufferOutsideVideoMemoryAsksForVideoMemoryNextTime) {
  // Room for the desktop's primary surface and the z-buffer only: the back buffer lands in
  // system memory, which the hardware device refuses.
  Profile([](TQoDisplayProfile& p) {
    p.desktopWidth = 1024, p.desktopHeight = 768;
    // The desktop takes 3,145,728 bytes and the z-buffer 614,400. With 4,096 to spare, 618,496
    // remain after the primary surface, too few for a 32-bit back buffer of 1,228,800.
    p.adapters[0].videoMemory = 1024 * 768 * 4 + 640 * 480 * 2 + 4096;
  });
  // One context serves all three attempts, because each failure leaves a flag in it that changes
  // the next attempt.
  TDXContext context;
  EXPECT_FALSE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  EXPECT_TRUE(context.IsBackBufferInVideoMemory());
  EXPECT_FALSE(context.IsWindowedOutOfVideoMemory());
  // Now the back buffer is requested in video memory, where it does not fit, so this attempt ends
  // with the out-of-memory flag and a report to the host.
  EXPECT_FALSE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  EXPECT_TRUE(context.IsWindowedOutOfVideoMemory());
  EXPECT_GE(host.mOutOfVideoMemoryReports, 1);
  int creates = QoDDrawCalls(TQoDDrawCall::kCreate);
  // With that flag set, a windowed creation returns before it reaches DirectDraw, so the number of
  // create calls stays the same.
  EXPECT_FALSE(context.Create(kDxWindow, false, 640, 480, 32, 1)) << "refused at once";
  EXPECT_EQ(QoDDrawCalls(TQoDDrawCall::kCreate), creates);
}

TEST_F(TContextTest, DeviceFailuresSetTheirFlags) {
  TDXContext context;
  // Both errors are injected into the same context, so the second Create also shows that a failed
  // creation can be repeated.
  QoD3DFail(TQoD3DCall::kCreateDevice, DDERR_NOPALETTEATTACHED);
  EXPECT_FALSE(context.Create(kDxWindow, true, 800, 600, 32, 1));
  EXPECT_EQ(context.GetDesktopColors(), 32);
  QoD3DFail(TQoD3DCall::kCreateDevice, D3DERR_SURFACENOTINVIDMEM);
  EXPECT_FALSE(context.Create(kDxWindow, true, 800, 600, 32, 1));
  EXPECT_TRUE(context.IsBackBufferInVideoMemory());
}

TEST_F(TContextTest, AdapterDescriptionsSelectTheirWorkArounds) {
  struct TCase {
    const char* description;
    bool brokenIndexed, lowMemoryChip;
  };
  // The near misses matter most: "Intel GMA 965 Express" matches, but "Intel X965 Express" and
  // "Intel GMA 965" do not, and a known number without the Intel name is not enough. The SiS text
  // must match exactly, as one trailing blank defeats it.
  const TCase cases[] = {
      {"Intel(R) 82945G Express", true, false},  {"Intel 82810E", true, false},
      {"Mobile Intel(R) 915GM", true, false},    {"Intel GMA 965 Express", true, false},
      {"Intel X965 Express", false, false},      {"Intel GMA 965", false, false},
      {"NVIDIA 82945", false, false},            {"SiS Mirage 3 Graphics", false, true},
      {"SiS Mirage 3 Graphics ", false, false},
  };
  for (const TCase& c : cases) {
    QoResetStandIn();
    // The work-arounds are recorded in the host, so each case needs a new one; otherwise a "1" set
    // by an earlier description would still be there.
    TDxHost fresh;
    SetDxHost(&fresh);
    TQoDisplayProfile p = QoDefaultDisplayProfile();
    p.adapters[0].description = c.description;
    QoDDrawSetProfile(p);
    TDXContext context;
    ASSERT_TRUE(context.Create(kDxWindow, false, 640, 480, 32, 1)) << c.description;
    EXPECT_EQ(fresh.GetSetting(TStr("brokenindexedverts"), TStr("0")) == TStr("1"), c.brokenIndexed) << c.description;
    EXPECT_EQ(fresh.IsLowMemoryChip(), c.lowMemoryChip) << c.description;
    // Puts the fixture's host back before the local one goes out of scope at the end of the pass.
    SetDxHost(&host);
  }
}

TEST_F(TContextTest, LowMemoryChipRepeatsCreationAtSixteenBits) {
  Profile([](TQoDisplayProfile& p) { p.adapters[0].description = "SiS Mirage 3 Graphics"; });
  host.mSettings[TStr("largevramusage")] = TStr("1");
  TDXContext context;
  // A single call asking for 32 bits succeeds with a 16-bit mode: the chip is recognised during
  // creation, which is then repeated at the lower depth.
  ASSERT_TRUE(context.Create(kDxWindow, true, 800, 600, 32, 1));
  EXPECT_TRUE(host.mForced16Bit);
  EXPECT_EQ(context.GetDisplayModeDesc()->ddpfPixelFormat.dwRGBBitCount, 16u);
}

TEST_F(TContextTest, EachCreationAppendsTheIdentification) {
  TLogCapture log;
  TDXContext context;
  ASSERT_TRUE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  ASSERT_TRUE(context.Create(kDxWindow, false, 640, 480, 32, 1));
  const TStr info = context.GetDeviceInfo();
  const i32 first = info.Find(TStr("Device identifier:"));
  ASSERT_GE(first, 0);
  // The search starts one character after the first hit, so it can only find a second
  // identification and not the same one again.
  EXPECT_GE(info.Find(TStr("Device identifier:"), 0, first + 1), 0);
  EXPECT_NE(info.Find(TStr("  Description: 'Qo Software Adapter'\n")), -1);
  // The id is logged in hexadecimal with its decimal value in brackets: 0x1af4 is 6900.
  EXPECT_TRUE(log.Has("  Vendor ID: 1af4 (6900)"));
}

TEST_F(TContextTest, ExternalParentWindowForcesAWindow) {
  // Reports an outside parent window, which must override the full-screen request made below.
  class TParentHost : public TDxHost {
   public:
    bool HasExternalParentWindow() override { return true; }
  } parent;
  SetDxHost(&parent);
  TDXContext context;
  ASSERT_TRUE(context.Create(kDxWindow, true, 640, 480, 32, 1));
  DDSCAPS2 caps;
  context.GetFrontBuffer()->GetCaps(&caps);
  // A full-screen primary surface belongs to a flipping chain and carries this flag, so its
  // absence shows that a window was opened.
  EXPECT_FALSE(caps.dwCaps & DDSCAPS_FLIP) << "windowed";
}

TEST(ContextHelpers, HexDumpAndVersionTests) {
  const unsigned char bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
  // Each byte gives two upper-case digits with the leading zero kept, so 0x00 becomes "00". A zero
  // or negative length gives an empty string.
  EXPECT_EQ(HexDump(bytes, 4), TStr("001FA0FF"));
  EXPECT_EQ(HexDump(bytes, 0), TStr(""));
  EXPECT_EQ(HexDump(bytes, -3), TStr(""));
  EXPECT_TRUE(IsWindowsXPOrLater());
  // The answer depends on the system the test runs on, so the check is merely that two calls
  // agree.
  EXPECT_EQ(IsWindowsVistaOrLater(), IsWindowsVistaOrLater());
}
