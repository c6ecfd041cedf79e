// Textures: loading through the engine's name space, cache keys, surfaces and pads,
// drawing, saving and copying, on the software device.
#include <gtest/gtest.h>

#include "core/graphics/assetmap.h"
#include "core/graphics/meshrenderseam.h"
#include "core/graphics/model.h"
#include "core/graphics/texturedecoder.h"
#include "platform/ddraw/ddraw_test_config.h"
#include "platform/ddraw/pixelformat.h"
#include "texturefixture.h"

namespace {

// RGBA colours for Halves.
constexpr u32 kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kBlue = 0x0000FFFFu;

}  // namespace

TEST_F(TTextureTest, NamesThatDifferOnlyInSlashesShareOneTextureUnderOneKey) {
  AddPng("a/b.png", TTestImage::Solid(4, 4, 255, 0, 0, 255));
  TTextureRef back = TTexture::Get("a/b.png", 3);
  ASSERT_TRUE(back);
  // Slashes are unified before the key is built, so the second spelling finds the living texture
  // instead of loading a copy.
  EXPECT_EQ(TTexture::Get("a\\b.png", 3), back);
  // The two bits of flags 3 appear in the key as a and m. A request with other flags gets another
  // key and so a texture of its own.
  EXPECT_EQ(mAssets.Find("a/b.png:a:m:tex"), back);
  EXPECT_NE(TTexture::Get("a/b.png", 0), back) << "other flags, other key";
  TTextureRef simple = TTexture::GetSimple("a/b.png");
  // Simple textures carry an s in their key, so they never share an entry with a drawable texture
  // of the same file.
  EXPECT_EQ(mAssets.Find("a/b.png:s:tex"), simple);
}

TEST_F(TTextureTest, CacheHoldsTexturesOnlyWhileSomeoneDoes) {
  AddPng("ball.png", TTestImage::Solid(4, 4, 255, 0, 0, 255));
  TTextureRef first = TTexture::Get("ball.png", kGetTextureNoAlpha);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->HasAlpha());
  // A second request with the same key leaves the first texture's flags alone.
  EXPECT_EQ(TTexture::Get("ball.png", kGetTextureNoAlpha), first);
  // The cache holds no strong reference: giving up the last one outside destroys the texture, and
  // its entry can no longer be found.
  first.reset();
  EXPECT_FALSE(mAssets.Find("ball.png:tex"));
  // The file has an alpha channel. Getting it here shows that the earlier request without alpha
  // left nothing behind once its texture died.
  TTextureRef again = TTexture::Get("ball.png", 0);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->HasAlpha()) << "a fresh texture decides alpha from the file again";
}

TEST_F(TTextureTest, MissingExtensionsAreProbedOnlyForBareNames) {
  AddFile("ball.jpg", EncodeJpeg(TTestImage::Solid(8, 8, 0, 0, 255, 255), 95));
  TTextureRef ball = TTexture::Get("ball", 0);
  ASSERT_TRUE(ball) << "ball finds ball.jpg";
  // The data records the name that probing found, not the bare name that was asked for.
  EXPECT_EQ(ball->GetData()->mFile, TStr("ball.jpg"));
  EXPECT_FALSE(ball->HasAlpha()) << "a JPEG has no alpha";
  // Only ball.jpg exists. Probing would find it, but a name that already has an extension is taken
  // literally.
  EXPECT_FALSE(TTexture::Get("ball.png", 0)) << "a named extension is never swapped for another";
  EXPECT_FALSE(TTexture::Get("nothing", 0));
  EXPECT_FALSE(TTexture::Get("notes.txt", 0)) << "an existing file of no image kind";
}

TEST_F(TTextureTest, OptionsAfterTheQuestionMarkSetFlagsAndStayInTheFileName) {
  // The file is written without an alpha channel, so the alpha seen below can come only from the
  // option in the name.
  AddPng("ball.png", TTestImage::Solid(4, 4, 255, 0, 0, 255), PNG_COLOR_TYPE_RGB);
  TTextureRef ball = TTexture::Get("ball.png?alpha&mipmap", 0);
  ASSERT_TRUE(ball);
  EXPECT_TRUE(ball->HasAlpha()) << "alpha asked for, though the file has none";
  EXPECT_TRUE(ball->GetData()->mFlags & kTexMipmap);
  EXPECT_EQ(ball->GetData()->mFile, TStr("ball.png?alpha&mipmap"));
  EXPECT_EQ(ball->GetSourceName(), TStr("ball.png?alpha&mipmap."));
  // Probing keeps the options too.
  TTextureRef bare = TTexture::Get("ball?simple", 0);
  // The extension is put in before the question mark: ball?simple becomes ball.png?simple, not
  // ball?simple.png.
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->IsSimple());
  EXPECT_EQ(bare->GetData()->mFile, TStr("ball.png?simple"));
}

TEST_F(TTextureTest, AlphaFollowsTheFileUnlessTheCallerDecides) {
  AddPng("rgb.png", TTestImage::Solid(4, 4, 1, 2, 3, 255), PNG_COLOR_TYPE_RGB);
  AddPng("rgba.png", TTestImage::Solid(4, 4, 1, 2, 3, 128));
  struct TCase {
    const char* name;
    u32 flags;
    bool alpha;
  } cases[] = {{"rgb.png", 0, false},
               {"rgba.png", 0, true},
               {"rgb.png", kGetTextureAlpha, true},
               {"rgba.png", kGetTextureNoAlpha, false}};
  for (const TCase& c : cases) {
    // The reference dies at the end of each pass, so no case is answered by a cached texture of
    // the one before. Flags 0 follow the PNG's colour type, and the alpha flags override it in
    // both directions.
    TTextureRef t = TTexture::Get(c.name, c.flags);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->HasAlpha(), c.alpha) << c.name << " flags " << c.flags;
  }
}

TEST_F(TTextureTest, OnlySlowTexturesMayExceedTheSizeLimit) {
  // Only the width is too large; the height of 10 is harmless, so one side over the limit is
  // enough to refuse the load.
  AddPng("wide.png", TTestImage::Solid(2000, 10, 9, 9, 9, 255));
  EXPECT_FALSE(TTexture::Get("wide.png", 0));
  TTextureRef slow = TTexture::Get("wide.png?slow", 0);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->IsSlow());
  // Asking for slow also makes the texture simple, without the simple option in its name.
  EXPECT_TRUE(slow->IsSimple());
  EXPECT_EQ(slow->GetWidth(), 2000);
}

TEST_F(TTextureTest, SurfaceIsThePowerOfTwoAroundTheImageWithHalfTheSpareAsPads) {
  AddPng("pic.png", TTestImage::Solid(300, 200, 9, 9, 9, 255));
  struct TCase {
    bool square;
    i32 w, h, padX, padY;
  } cases[] = {{false, 512, 256, 106, 28}, {true, 512, 512, 106, 156}};
  for (const TCase& c : cases) {
    // Whether surfaces must be square belongs to the device, so each case needs a new renderer and
    // handler before its display is opened.
    TRenderer::Destroy();
    ASSERT_TRUE(OpenDisplay(64, 64, c.square));
    EXPECT_EQ(Handler()->NeedsSquareTextures(), c.square);
    TTextureRef t = TTexture::Get("pic.png", 0);
    ASSERT_TRUE(t) << "square " << c.square;
    const TTextureData& d = *t->GetData();
    EXPECT_EQ(i32(d.mSurfaceWidth), c.w) << "square " << c.square;
    EXPECT_EQ(i32(d.mSurfaceHeight), c.h) << "square " << c.square;
    // A pad is half the spare space: (512 - 300) / 2 = 106 across, and (256 - 200) / 2 = 28 down.
    // On a square surface the height becomes 512 and the lower pad (512 - 200) / 2 = 156.
    EXPECT_EQ(d.mPadX, c.padX) << "square " << c.square;
    EXPECT_EQ(d.mPadY, c.padY) << "square " << c.square;
    i32 sw = 0, sh = 0;
    t->GetSurfaceSize(&sw, &sh);
    EXPECT_EQ(sw, c.w);
    EXPECT_EQ(sh, c.h);
    EXPECT_EQ(t->GetWidth(), 300);
    EXPECT_EQ(t->GetHeight(), 200);
    // This is the image's last texel, read without adding the pads. The pads describe the spare
    // space and do not shift the image inside the surface.
    EXPECT_EQ(TexturePixel(t, 299, 199), 0xFF090909u) << "the image sits in the top-left corner";
    t.reset();
  }
}

TEST_F(TTextureTest, AutoMergedMaskGivesAJpegItsAlphaFromTheMasksRed) {
  ASSERT_TRUE(OpenDisplay());
  AddFile("tree.jpg", EncodeJpeg(TTestImage::Solid(8, 8, 0, 255, 0, 255), 95));
  // Both halves of the mask are fully opaque and differ only in colour. Alpha 0 on the left and
  // 255 on the right must therefore come from the red channel.
  AddPng("tree.mask.png", Halves(8, 8, 0x000000FFu, 0xFFFFFFFFu));
  TTextureRef plain = TTexture::Get("tree.jpg", 0);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->HasAlpha()) << "without the setting the mask is not looked for";
  // Released so that the next request for the same name cannot be answered by the unmasked texture
  // while it is still alive.
  plain.reset();

  SetSetting("automergemask", "1");
  TTextureRef tree = TTexture::Get("tree.jpg", 0);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->HasAlpha());
  EXPECT_EQ(tree->GetData()->mMaskFile, TStr("tree.mask.png"));
  // Column 1 lies in the black half of the mask and column 6 in the white half.
  EXPECT_EQ(TexturePixel(tree, 1, 1) >> 24, 0u);
  EXPECT_EQ(TexturePixel(tree, 6, 1) >> 24, 255u);
}

TEST_F(TTextureTest, MaskedTexturesAreKeyedByBothNamesAndTakeTheMasksAlpha) {
  ASSERT_TRUE(OpenDisplay());
  AddFile("img.jpg", EncodeJpeg(TTestImage::Solid(4, 4, 255, 255, 255, 255), 95));
  // White on the left and black on the right, both opaque: the mask's colour has to decide, since
  // its own alpha would make the whole image solid.
  AddPng("cut.png", Halves(4, 4, 0xFFFFFFFFu, 0x000000FFu));
  TTextureRef t = TTexture::GetMasked("img.jpg", "cut", kGetTextureMipmap);
  ASSERT_TRUE(t) << "the mask name is probed too";
  // The key keeps the mask name as it was asked for, cut, while mMaskFile below holds the probed
  // cut.png. The m comes from the mipmap flag.
  EXPECT_EQ(mAssets.Find("img.jpg:cut:m:tex"), t);
  EXPECT_EQ(t->GetData()->mMaskFile, TStr("cut.png"));
  EXPECT_TRUE(t->HasAlpha());
  EXPECT_EQ(TexturePixel(t, 0, 0) >> 24, 255u);
  EXPECT_EQ(TexturePixel(t, 3, 0) >> 24, 0u);
  // A mask that was asked for by name is required: the load fails rather than giving the image
  // without its alpha.
  EXPECT_FALSE(TTexture::GetMasked("img.jpg", "none.png", 0)) << "a missing mask fails the load";
}

TEST_F(TTextureTest, BrokenImageFileGivesAnEmptyReference) {
  // The signature is a real one, so the data is recognised as a PNG and the failure has to come
  // from the decoder.
  AddFile("broken.png", "\x89PNG\r\n\x1a\n this is not the rest of a PNG");
  // The length is given explicitly: four marker bytes and ten characters of text. It opens like a
  // JPEG and then breaks off.
  AddFile("broken.jpg", std::string("\xFF\xD8\xFF\xE0 truncated", 14));
  EXPECT_FALSE(TTexture::Get("broken.png", 0));
  EXPECT_FALSE(TTexture::Get("broken.jpg", 0));
}

TEST_F(TTextureTest, TexturesMadeInCodeHaveAKeyOfTheirOwnUntilTheyDie) {
  // Textures made in code need a surface at once, unlike loaded ones, which can exist with names
  // and sizes alone.
  EXPECT_FALSE(TTexture::Create(16, 8, false, true)) << "no display, no surface";
  EXPECT_EQ(mAssets.GetCount(), 0) << "the failed texture took its key along";
  ASSERT_TRUE(OpenDisplay());
  TTextureRef a = TTexture::Create(16, 8, false, true);
  TTextureRef b = TTexture::CreateRenderTarget(16, 16, false);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_TRUE(a->IsSimple());
  EXPECT_TRUE(a->HasAlpha());
  EXPECT_FALSE(b->IsSimple());
  EXPECT_TRUE(b->IsRenderTarget());
  // The key is built from the object's address, which is unique only among living textures. The
  // entry has to go when the texture dies, because a later one may be given the same address.
  const TStr key = TStr::Format("%llx:tex:r", (unsigned long long)(uintptr_t)a.get());
  EXPECT_EQ(mAssets.Find(key), a);
  // The count is compared with its earlier value and not with a fixed number, since the render
  // target b is still registered.
  const i32 before = mAssets.GetCount();
  a.reset();
  EXPECT_EQ(mAssets.GetCount(), before - 1) << "the entry goes with the texture";
}

TEST_F(TTextureTest, SaveWritesWhatLoadingReadsBack) {
  ASSERT_TRUE(OpenDisplay());
  // Neither 12 nor 7 is a power of two, so the surface is larger than the image and saving has to
  // leave the spare part out.
  AddPng("pattern.png", TTestImage::Pattern(12, 7));
  TTextureRef t = TTexture::Get("pattern.png", 0);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->Save("user:copy.png", 1.0f));
  TTextureRef copy = TTexture::Get("user:copy.png", 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetWidth(), 12);
  EXPECT_EQ(copy->GetHeight(), 7);
  // PNG is lossless, so each pixel must come back exactly.
  for (i32 y = 0; y < 7; ++y)
    for (i32 x = 0; x < 12; ++x) EXPECT_EQ(TexturePixel(copy, x, y), TexturePixel(t, x, y)) << x << "," << y;

  // JPEG is lossy, so this half of the test uses one flat colour, reads a pixel in the middle and
  // allows 4 steps of error in each channel.
  AddPng("flat.png", TTestImage::Solid(16, 16, 200, 40, 90, 255));
  TTextureRef flat = TTexture::Get("flat.png", 0);
  ASSERT_TRUE(flat->Save("user:flat.jpg", 0.95f));
  TTextureRef jpeg = TTexture::Get("user:flat.jpg", 0);
  ASSERT_TRUE(jpeg);
  const u32 p = TexturePixel(jpeg, 8, 8);
  EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 4);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 40, 4);
  EXPECT_NEAR(int(p & 0xFF), 90, 4);
}

TEST_F(TTextureTest, SaveRefusesOtherFormatsWithAMessage) {
  ASSERT_TRUE(OpenDisplay());
  TTextureRef t = TTexture::Create(4, 4, false, false);
  ASSERT_TRUE(t);
  // The surface is there and could be read, so the extension alone causes the refusal.
  EXPECT_FALSE(t->Save("shot.bmp", 1.0f));
  EXPECT_NE(LogText().find("TTexture::Save only supports .jpg and .png files"), std::string::npos);
  EXPECT_FALSE(PathExistsForTest(Path("user/shot.bmp")));
}

TEST_F(TTextureTest, SaveWithoutASurfaceFailsQuietly) {
  AddPng("ball.png", TTestImage::Solid(4, 4, 255, 0, 0, 255));
  TTextureRef t = TTexture::Get("ball.png", 0);  // no display: names and sizes only
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->Save("user:ball.png", 1.0f));
  // The log message is kept for unsupported formats. A missing surface is reported only by the
  // return value, and no empty file may be left behind.
  EXPECT_EQ(LogText().find("TTexture::Save"), std::string::npos);
  EXPECT_FALSE(PathExistsForTest(Path("user/ball.png")));
}

TEST_F(TTextureTest, CopyToClampsTheSourceAndSkipsRectanglesWithNothingLeft) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("src.png", Halves(8, 8, kRed, kGreen));
  TTextureRef source = TTexture::Get("src.png", 0);
  ASSERT_TRUE(source);
  struct TCase {
    const char* what;
    // False passes a null rectangle, which means the whole image. An empty rectangle is something
    // else and copies nothing.
    bool hasSource;
    TRect rect;
    i32 x, y;
    TPoint probe;
    u32 expected;  // 0xAARRGGBB at probe in the destination
  } cases[] = {
      {"whole image", false, TRect(), 2, 2, TPoint(9, 9), 0xFF00FF00u},
      {"clamped to the image", true, TRect(-4, -4, 100, 100), 0, 0, TPoint(7, 7), 0xFF00FF00u},
      {"part", true, TRect(4, 0, 8, 8), 0, 0, TPoint(0, 0), 0xFF00FF00u},
      {"part leaves the rest", true, TRect(4, 0, 8, 8), 0, 0, TPoint(4, 0), 0u},
      {"empty", true, TRect(3, 3, 3, 6), 0, 0, TPoint(0, 0), 0u},
      {"inverted", true, TRect(6, 6, 2, 2), 0, 0, TPoint(0, 0), 0u},
      {"outside the image", true, TRect(20, 20, 30, 30), 0, 0, TPoint(0, 0), 0u},
  };
  for (const TCase& c : cases) {
    TTextureRef dest = TTexture::Create(16, 16, false, true);
    ASSERT_TRUE(dest);
    // The texture starts out as zero in each channel, so a probe that reads 0 was not written by
    // the copy.
    dest->Clear();
    // For the whole image placed at (2, 2), probe (9, 9) reads source (7, 7), which is green. In
    // the clamped case the copy still starts at (0, 0); moving it along with the cut edge would
    // put red at (7, 7). The part from x 4 to 8 fills columns 0 to 3 and leaves column 4 alone.
    source->CopyTo(c.x, c.y, c.hasSource ? &c.rect : nullptr, dest);
    EXPECT_EQ(TexturePixel(dest, c.probe.x, c.probe.y) & 0xFFFFFFu, c.expected & 0xFFFFFFu) << c.what;
  }
}

TEST_F(TTextureTest, CopyToDoesNothingWhileTheRendererDraws) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("src.png", TTestImage::Solid(4, 4, 255, 0, 0, 255));
  TTextureRef source = TTexture::Get("src.png", 0);
  TTextureRef dest = TTexture::Create(8, 8, false, true);
  ASSERT_TRUE(source && dest);
  dest->Clear();
  // The copy is dropped, not put off until the frame ends: the texture is still black afterwards.
  DrawFrame([&] { source->CopyTo(0, 0, nullptr, dest); });
  EXPECT_EQ(TexturePixel(dest, 1, 1) & 0xFFFFFFu, 0u);
  // The same call outside a frame works, so the refusal above was due to the open frame and not to
  // the arguments.
  source->CopyTo(0, 0, nullptr, dest);
  EXPECT_EQ(TexturePixel(dest, 1, 1) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(TTextureTest, CopyToWithoutDestinationGoesToTheBackBuffer) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("src.png", TTestImage::Solid(4, 4, 0, 0, 255, 255));
  TTextureRef source = TTexture::Get("src.png", 0);
  ASSERT_TRUE(source);
  // An empty frame gives the back buffer a known black content before the copy.
  DrawFrame([] {});
  // An empty reference stands for the back buffer. The 4 x 4 image lands on x 10 to 13 and y 20 to
  // 23, so column 9 is just outside.
  source->CopyTo(10, 20, nullptr, TTextureRef());
  EXPECT_EQ(BackPixel(11, 21), 0x0000FFu);
  EXPECT_EQ(BackPixel(9, 21), 0u);
}

TEST_F(TTextureTest, DrawPlacesTheImageCentredAndFlipsAboutItsCentre) {
  ASSERT_TRUE(OpenDisplay());
  EXPECT_TRUE(Handler()->GetData()->mCalibrated) << "calibration draws textures into render targets";
  EXPECT_EQ(Handler()->GetTexelOffset(), -0.5f);
  AddPng("halves.png", Halves(16, 8, kRed, kBlue));
  TTextureRef t = TTexture::Get("halves.png", 0);
  ASSERT_TRUE(t);
  struct TCase {
    u32 flags;
    u32 left, right;  // colour at (26, 28) and (37, 28): left and right of the centre (32, 32)
  } cases[] = {{0, 0xFF0000u, 0x0000FFu},
               {TDrawSpec::kMirror, 0x0000FFu, 0xFF0000u},
               {TDrawSpec::kMirror | TDrawSpec::kUpsideDown, 0x0000FFu, 0xFF0000u}};
  for (const TCase& c : cases) {
    // The 16 x 8 image is centred on (32, 32). Mirroring about any other line would move it off
    // the columns 24 to 39 as well as swap its colours. Its rows are all alike, so turning it
    // upside down changes no colour and shows only that it stays in place.
    DrawFrame([&] { t->Draw(TDrawSpec(TVec2(32, 32), 1, 1, c.flags)); });
    EXPECT_EQ(BackPixel(26, 30), c.left) << "flags " << c.flags;
    EXPECT_EQ(BackPixel(37, 33), c.right) << "flags " << c.flags;
    EXPECT_EQ(BackPixel(32, 27), 0u) << "image spans y 28..35, flags " << c.flags;
    EXPECT_EQ(BackPixel(22, 32), 0u) << "image spans x 24..39, flags " << c.flags;
  }
}

TEST_F(TTextureTest, HalfTurnEqualsBothFlips) {
  ASSERT_TRUE(OpenDisplay());
  TTestImage image(8, 8);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      u8* p = image.At(x, y);
      // Red fills the left half and green the top half. The quarters become yellow, green, red and
      // black, so any wrong flip or turn changes at least one probe.
      p[0] = x < 4 ? 255 : 0, p[1] = y < 4 ? 255 : 0, p[2] = 0, p[3] = 255;
    }
  AddPng("quad.png", image);
  TTextureRef t = TTexture::Get("quad.png", 0);
  ASSERT_TRUE(t);
  std::vector<u32> flipped, turned;
  // The image covers 12 to 19 both ways, and each probe falls in another quarter: top left, top
  // right, bottom left, bottom right.
  const TPoint probes[] = {{13, 13}, {18, 13}, {13, 18}, {18, 18}};
  DrawFrame([&] { t->DrawAt(16, 16, 1, 1, 0, TDrawSpec::kMirror | TDrawSpec::kUpsideDown); });
  for (const TPoint& p : probes) flipped.push_back(BackPixel(p.x, p.y));
  DrawFrame([&] { t->DrawAt(16, 16, 1, 1, 3.14159265f, 0); });
  for (const TPoint& p : probes) turned.push_back(BackPixel(p.x, p.y));
  EXPECT_EQ(flipped, turned);
  EXPECT_EQ(flipped[0], 0u) << "the bottom-right quarter (black) comes to the top left";
  EXPECT_EQ(flipped[3], 0xFFFF00u) << "the top-left quarter (yellow) comes to the bottom right";
}

TEST_F(TTextureTest, DrawHonoursSourceRectangleOffsetAnchorScaleAndTint) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("halves.png", Halves(16, 8, kRed, kGreen));
  TTextureRef t = TTexture::Get("halves.png", 0);
  ASSERT_TRUE(t);
  DrawFrame([&] {
    // With the anchor flag, the offset names the image point that lies on the position. The 8 x 8
    // part scaled by 2 covers 10 to 25; centred on the position, it would end at 17 and miss the
    // probe at 24.
    TDrawSpec spec(TVec2(10, 10), 1, 2, TDrawSpec::kUseSource | TDrawSpec::kAnchorOffset);
    spec.mSource = TRect(8, 0, 16, 8);  // the green half only
    spec.mOffset = TVec2(0, 0);         // its top-left corner on the position
    // A pure green tint leaves the green half as it is and would turn a texel from the red half
    // black, so a wrong source rectangle shows.
    spec.mColor = TColor(0, 1, 0, 1);
    t->Draw(spec);
  });
  EXPECT_EQ(BackPixel(11, 11), 0x00FF00u);
  EXPECT_EQ(BackPixel(24, 24), 0x00FF00u) << "scaled by 2: 16 pixels wide";
  EXPECT_EQ(BackPixel(9, 11), 0u);
  EXPECT_EQ(BackPixel(27, 11), 0u);
}

TEST_F(TTextureTest, DrawNeedsTwoDModeAndADrawableTexture) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("red.png", TTestImage::Solid(8, 8, 255, 0, 0, 255));
  TTextureRef drawable = TTexture::Get("red.png", 0);
  // The simple texture has its own key, so it is a second object beside the drawable one of the
  // same file.
  TTextureRef simple = TTexture::GetSimple("red.png");
  ASSERT_TRUE(drawable && simple);
  drawable->DrawAt(20, 20, 1, 1, 0, 0);  // outside any frame: nothing, no crash
  DrawFrame([&] { simple->DrawAt(20, 20, 1, 1, 0, 0); });
  EXPECT_EQ(BackPixel(20, 20), 0u) << "a simple texture is never drawn";
  TRenderer* renderer = TRenderer::GetInstance();
  // This opens a frame without entering 2-D mode, which is a state of its own: an open frame alone
  // does not allow textures to be drawn.
  ASSERT_TRUE(renderer->BeginDraw(false));
  drawable->DrawAt(20, 20, 1, 1, 0, 0);  // in a frame but not in 2-D mode
  renderer->EndDraw(false);
  // The check only rules out the texture's red and makes no claim about what such a frame leaves
  // in the back buffer.
  EXPECT_NE(BackPixel(20, 20), 0xFF0000u);
}

TEST_F(TTextureTest, BlendModeOfTheSpecReachesTheRenderer) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("grey.png", TTestImage::Solid(8, 8, 100, 100, 100, 255));
  TTextureRef t = TTexture::Get("grey.png", 0);
  ASSERT_TRUE(t);
  // The first draw lays down 100 and the second adds another 100, giving 200. If the spec's mode
  // were lost, the opaque second draw would just replace the first and leave 100.
  DrawFrame([&] {
    t->DrawAt(20, 20, 1, 1, 0, 0);
    TDrawSpec spec(TVec2(20, 20));
    spec.mBlendMode = 2;  // additive
    t->Draw(spec);
  });
  const u32 p = BackPixel(20, 20);
  EXPECT_NEAR(int(p & 0xFF), 200, 2) << std::hex << p;
}

TEST_F(TTextureTest, SoftwareCullingSkipsOnlyQuadsWhollyOutsideTheClip) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("red.png", TTestImage::Solid(8, 8, 255, 0, 0, 255));
  TTextureRef t = TTexture::Get("red.png", 0);
  ASSERT_TRUE(t);
  TRenderer* renderer = TRenderer::GetInstance();
  // Draws one frame with the given setting and returns how many primitive draws reached the
  // device. Counting calls is needed because a quad outside the clip shows no pixels whether it
  // was culled or not.
  auto countDraws = [&](const char* culling, f32 x, i32 viewportLeft) {
    SetSetting("softwaretextureculling", culling);
    const int before = QoD3DCalls(TQoD3DCall::kDrawPrimitive);
    DrawFrame([&] {
      renderer->PushViewport(TRect(viewportLeft, 0, 64, 64));
      renderer->PushClipRect(TRect(32, 0, 64, 64));
      t->DrawAt(x, 20, 1, 1, 0, 0);
      renderer->PopClipRect();
      renderer->PopViewport();
    });
    return QoD3DCalls(TQoD3DCall::kDrawPrimitive) - before;
  };
  // The count with culling off is the baseline, so draws made by the frame itself cancel out and a
  // culled quad shows as exactly one fewer.
  const int drawn = countDraws("0", 10, 0);
  const struct {
    const char* culling;
    f32 x;          // the quad spans x - 4 .. x + 4
    i32 viewportLeft;
    bool culled;
  } cases[] = {{"0", 10, 0, false}, {"1", 10, 0, true}, {"1", 28, 0, false} /* touches the clip's edge */,
               {"1", 18, 16, false} /* the clip in viewport terms starts at 16 */, {"1", 10, 16, true}};
  // The clip starts at 32. At x 10 the quad ends at 14 and is culled; at x 28 it ends at 32 and is
  // kept. With the viewport at 16 the clip starts at 32 - 16 = 16, so x 18, spanning 14 to 22, is
  // kept. Without that conversion it would be culled wrongly.
  for (const auto& c : cases)
    EXPECT_EQ(countDraws(c.culling, c.x, c.viewportLeft), c.culled ? drawn - 1 : drawn)
        << "culling " << c.culling << " x " << c.x << " viewport left " << c.viewportLeft;
}

TEST_F(TTextureTest, ReleaseAndRestoreRebuildALoadedTextureFromItsFile) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("red.png", TTestImage::Solid(8, 8, 255, 0, 0, 255));
  TTextureRef t = TTexture::Get("red.png", 0);
  ASSERT_TRUE(t);
  // Only the surfaces go. The texture object, the reference to it and its entry in the map stay,
  // which is what allows it to be restored in place.
  mAssets.ReleaseAll();
  void* pixels = nullptr;
  i32 pitch = 0;
  EXPECT_FALSE(t->Lock(&pixels, &pitch)) << "no surface after release";
  EXPECT_EQ(t->GetWidth(), 8) << "names and sizes stay";
  // The pixels are read from the file again, since nothing else holds them. Holders of the
  // reference need not ask for the texture again.
  mAssets.RestoreAll();
  EXPECT_EQ(TexturePixel(t, 3, 3) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(TTextureTest, DumpNamesSizeUsageAndKind) {
  AddPng("ball.png", TTestImage::Solid(300, 200, 1, 1, 1, 255));
  TTextureRef t = TTexture::Get("ball.png?slow", 0);
  ASSERT_TRUE(t);
  // The usage counts the whole surface at 4 bytes a texel: 512 * 256 * 4 bytes are 512kb, although
  // the image itself is only 300x200. No display is open, so the figure comes from the sizes and
  // not from a real surface.
  EXPECT_EQ(t->DumpDetails(), TStr(" Size: 300x200, Usage: 512kb [slow]"));
  EXPECT_NE(std::string(mAssets.Dump().CStr()).find("  ball.png?slow:tex: TTexture Size: 300x200"), std::string::npos)
      << mAssets.Dump().CStr();
}

TEST_F(TTextureTest, TextureFromAssetAcceptsTexturesOnly) {
  AddPng("ball.png", TTestImage::Solid(4, 4, 1, 1, 1, 255));
  TTextureRef t = TTexture::Get("ball.png", 0);
  // A model is an asset of another class, so the conversion has to look at the class and not
  // merely at whether the pointer is set.
  auto model = std::make_shared<TModel>();
  EXPECT_FALSE(TextureFromAsset(nullptr));
  EXPECT_FALSE(TextureFromAsset(model.get()));
  // The plain pointer gives back a reference to the same object, not a copy.
  EXPECT_EQ(TextureFromAsset(t.get()), t);
  EXPECT_EQ(TextureFromAsset(std::shared_ptr<TAsset>(t)), t);
  EXPECT_STREQ(t->GetClassName(), "TTexture");
  EXPECT_TRUE(t->IsA(TAsset::ClassId()));
}

TEST_F(TTextureTest, AssetMapLoadsTexturesThroughTheInstalledGetter) {
  AddPng("fx/spark.png", TTestImage::Solid(4, 4, 1, 1, 1, 255));
  TAssetMap map;
  // The entry is added with a backslash and asked for with a slash; both have to name the same
  // asset.
  map.AddAsset("fx\\spark", nullptr, false);
  TTextureRef t = TextureFromAsset(map.GetTexture("fx/spark"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetData()->mFile, TStr("fx/spark.png"));
  // The key holds the name without an extension, as the map asked for it, while the texture's data
  // has the file that probing found.
  EXPECT_EQ(mAssets.Find("fx/spark:tex"), t);
  // The entry is known, but its file is an image, so asking for it as a model gives nothing.
  EXPECT_FALSE(map.GetModel("fx/spark"));
}

TEST_F(TTextureTest, CopyToPartlyOutsideTheDestinationCopiesTheVisiblePart) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("src.png", Halves(8, 8, kRed, kGreen));
  TTextureRef source = TTexture::Get("src.png", 0);
  ASSERT_TRUE(source);
  const struct {
    TPoint at, probe;
    u32 expected;
  } cases[] = {{{-2, -2}, {0, 0}, 0xFF0000u}, {{-2, -2}, {2, 5}, 0x00FF00u}, {{-2, -2}, {6, 6}, 0u},
               {{12, 12}, {15, 15}, 0xFF0000u}, {{12, 12}, {11, 12}, 0u}};
  for (const auto& c : cases) {
    TTextureRef dest = TTexture::Create(16, 16, false, true);
    ASSERT_TRUE(dest);
    dest->Clear();
    // At (-2, -2), source (2, 2) lands on (0, 0) and is red. Probe (2, 5) reads source (4, 7), the
    // first green column, and the image ends at 5, so (6, 6) stays black. At (12, 12), probe (15,
    // 15) reads source (3, 3), red.
    source->CopyTo(c.at.x, c.at.y, nullptr, dest);
    EXPECT_EQ(TexturePixel(dest, c.probe.x, c.probe.y) & 0xFFFFFFu, c.expected)
        << "copy at (" << c.at.x << "," << c.at.y << ") probe (" << c.probe.x << "," << c.probe.y << ")";
  }
}

TEST_F(TTextureTest, MeshModelsDrawThroughTheRenderer) {
  ASSERT_TRUE(OpenDisplay());
  TMeshRenderSeam* seam = GetMeshRenderSeam();
  ASSERT_NE(seam, nullptr);
  EXPECT_EQ(seam->GetViewport(), TRect(0, 0, 64, 64));
  // Zeroed vertices are enough, because the renderer refuses the call for its state and nothing is
  // drawn from them.
  const TMeshVertex vertices[3] = {};
  const u16 indices[3] = {0, 1, 2};
  // The seam adds no check of its own that hides the mistake: the call reaches the renderer, whose
  // message in the log proves the connection.
  seam->DrawIndexedMesh(vertices, 3, indices, 3);  // outside 3-D mode: refused by the renderer
  EXPECT_NE(LogText().find("DrawIndexedVertices called when not in Begin2d or Begin3d state"), std::string::npos);
}

// A slow texture decoded beside the loading thread reaches its surface as the surface
// holds its pixels: the hand-over converts no pixel on the loading thread, and what is
// drawn is what a decode on that thread would have written, with alpha and without.
TEST_F(TTextureTest, ASlowTexturesPixelsAreMadeReadyBesideTheLoadingThread) {
  ASSERT_TRUE(OpenDisplay());
  TTestImage varied = TTestImage::Pattern(1100, 40);
  for (u32 y = 0; y < 40; ++y)
    for (u32 x = 0; x < 1100; ++x) varied.At(x, y)[3] = u8(x * 7 + y);
  const struct {
    const char* name;
    const TTestImage& image;
    int colorType;
  } kCases[] = {{"opaque.png", varied, PNG_COLOR_TYPE_RGB}, {"alpha.png", varied, PNG_COLOR_TYPE_RGB_ALPHA}};
  for (const auto& c : kCases) {
    AddPng(c.name, c.image, c.colorType);
    // The same image is stored under a second name, so the direct load below gets a key of its own
    // and cannot be handed the texture already decoded aside.
    AddPng(std::string("direct_") + c.name, c.image, c.colorType);
    TTextureRef aside;
    {
      // Slow textures requested while this object lives are decoded beside the loading thread. The
      // block ends before the direct load, which must be decoded on this thread.
      const TSlowTexturesAside goAside;
      aside = TTexture::Get((std::string(c.name) + "?slow").c_str(), 0);
    }
    ASSERT_TRUE(aside) << c.name;
    // Waiting first makes the result certain: the decode is done, so the hand-over finds exactly
    // one texture ready instead of depending on timing.
    WaitForTextureDecodes();
    // Both counters belong to the calling thread, so the worker's own conversions do not show in
    // them. They are read just before the hand-over, so a rise can only come from that step.
    const u64 packed = QoPixelsPackedOnThisThread(), allocated = QoSurfacePixelBytesOnThisThread();
    EXPECT_EQ(FinishTextureDecodes(), 1u) << c.name;
    EXPECT_EQ(QoPixelsPackedOnThisThread(), packed) << c.name << ": pixels converted at the hand-over";
    // The surface is made around the worker's block: none of its own to clear, then drop.
    EXPECT_EQ(QoSurfacePixelBytesOnThisThread(), allocated) << c.name << ": surface memory allocated at the hand-over";
    const TTextureRef direct = TTexture::Get(("direct_" + std::string(c.name) + "?slow").c_str(), 0);
    ASSERT_TRUE(direct) << c.name;
    // This is the counter-check: it proves that the counter does move when pixels are converted
    // here, so the equal values above mean something.
    EXPECT_GT(QoPixelsPackedOnThisThread(), packed) << c.name << ": a decode on this thread converts here";
    // The probes take the first, a middle and the last row and column, so a wrong pitch or a cut
    // edge would show.
    for (const i32 y : {0, 17, 39})
      for (const i32 x : {0, 513, 1099})
        EXPECT_EQ(TexturePixel(aside, x, y), TexturePixel(direct, x, y)) << c.name << " at " << x << ", " << y;
  }
}
