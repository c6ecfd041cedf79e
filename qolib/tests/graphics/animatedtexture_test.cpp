// Animated textures: frames read from an animation file, shared through the cache, their
// sheet found beside the file, and the current frame drawn about its registration point.
#include <gtest/gtest.h>

#include "core/graphics/assetmap.h"
#include "core/graphics/sprite.h"
#include "texturefixture.h"

namespace {

// Four 16 x 16 frames side by side: red, green, blue-then-white columns, yellow.
TTestImage Sheet() {
  TTestImage sheet(64, 16);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 64; ++x) {
      u8* p = sheet.At(x, y);
      // Integer division picks the frame and the remainder the column in it: x = 35 is frame 2,
      // column 3, still blue, and x = 36 is column 4, the first white one.
      const u32 frame = x / 16, column = x % 16;
      const u32 rgb = frame == 0 ? 0xFF0000u : frame == 1 ? 0x00FF00u : frame == 3 ? 0xFFFF00u
                      : column < 4   ? 0x0000FFu
                                     : 0xFFFFFFu;
      // The cast to u8 keeps only the low byte, so the shifted colour needs no mask. Alpha is full
      // everywhere; the half alpha of frame b comes from the animation file.
      p[0] = u8(rgb >> 16), p[1] = u8(rgb >> 8), p[2] = u8(rgb), p[3] = 255;
    }
  return sheet;
}

// Each frame differs in what it tests: a is centred on its registration point, b has half alpha
// and an anchor, c has an off-centre registration point for mirroring, and d has a transform that
// doubles its size.
const char* const kWalkXml =
    "<sequence name=\"walk\" source=\"walk.src\">\n"
    "  <img w=\"64\" h=\"16\" name=\"sheet.png\"/>\n"
    "  <framelist>\n"
    "    <frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" name=\"a\" regx=\"8\" regy=\"8\"/>\n"
    "    <frame x=\"16\" y=\"0\" w=\"16\" h=\"16\" name=\"b\" regx=\"0\" regy=\"0\" alpha=\"0.5\">\n"
    "      <anchor name=\"hand\" x=\"3\" y=\"4\"/>\n"
    "    </frame>\n"
    "    <frame x=\"32\" y=\"0\" w=\"16\" h=\"16\" name=\"c\" regx=\"2\" regy=\"8\" xform=\"1 0 0 1 0 0\"/>\n"
    "    <frame x=\"48\" y=\"0\" w=\"16\" h=\"16\" name=\"d\" regx=\"8\" regy=\"8\" xform=\"2 0 0 2 0 0\"/>\n"
    "  </framelist>\n"
    "</sequence>\n";

}  // namespace

class TAnimatedTextureTest : public TTextureTest {
 protected:
  // Both files have to exist before Get, which reads the animation and its sheet. The sheet is
  // stored as RGB without alpha.
  TAnimatedTextureRef Walk() {
    AddFile("fx/walk.xml", kWalkXml);
    AddPng("fx/sheet.png", Sheet(), PNG_COLOR_TYPE_RGB);
    return TAnimatedTexture::Get("fx/walk.xml", "", "");
  }
  // Draws the frame of the walk at (32, 32) with the flags.
  void DrawWalk(const TAnimatedTextureRef& walk, i32 frame, u32 flags = 0) {
    // The current frame is part of the texture, and the cache hands the same texture to everyone,
    // so this changes it for every holder of the reference. It also stays set after the drawing.
    walk->SetFrame(frame);
    DrawFrame([&] { walk->Draw(TDrawSpec(TVec2(32, 32), 1, 1, flags)); });
  }
};

TEST_F(TAnimatedTextureTest, GetRegistersTheFramesAndSharesTheTexture) {
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->GetFrameCount(), 4);
  EXPECT_EQ(walk->GetFrame(), 0);
  EXPECT_EQ(walk->FindFrame("c"), 2);
  EXPECT_EQ(walk->GetFolder(), TStr("fx/"));
  // The file has no script, so a default one is made from the frame count. Scripts number frames
  // from 1, while SetFrame and FindFrame count from 0.
  EXPECT_EQ(walk->GetScript(), TStr("function DoAnim()\n    delay(60);\n    frames{1,2,3,4};\nend\n"));
  EXPECT_STREQ(walk->GetClassName(), "TAnimatedTexture");
  EXPECT_TRUE(walk->IsA(TAnimatedTexture::ClassId()));
  EXPECT_TRUE(walk->IsA(TTexture::ClassId()));
  EXPECT_TRUE(walk->IsA(TAsset::ClassId()));
  EXPECT_EQ(TAnimatedTexture::Get("fx/walk.xml", "", ""), walk);
  // The cache key is the file name followed by the two other arguments of Get, each after a colon;
  // both are empty here.
  EXPECT_EQ(mAssets.Find("fx/walk.xml::"), walk);
  EXPECT_EQ(TextureFromAsset(walk.get()), walk) << "an animated texture is a texture";
  EXPECT_EQ(AssetToAnimatedTexture(walk.get()), walk);
  AddPng("plain.png", TTestImage::Solid(2, 2, 1, 1, 1, 255));
  // A plain texture is refused, as is null, so the conversion can serve as a type test.
  EXPECT_FALSE(AssetToAnimatedTexture(TTexture::Get("plain.png", 0).get()));
  EXPECT_FALSE(AssetToAnimatedTexture(nullptr));
}

TEST_F(TAnimatedTextureTest, FrameQueriesFollowTheCurrentFrame) {
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  walk->SetFrame(1);
  EXPECT_EQ(walk->GetWidth(), 16);
  i32 x = 0, y = 0;
  EXPECT_TRUE(walk->GetAnchor("hand", &x, &y));
  EXPECT_EQ(TPoint(x, y), TPoint(3, 4));
  EXPECT_EQ(walk->GetAnchorCount(), 1);
  EXPECT_EQ(walk->GetFrameAlpha(1), 0.5f);
  TRect r;
  walk->GetFrameRect(&r, 3);
  // The rectangle holds edges, not a size: x = 48 with a width of 16 gives a right edge of 64.
  EXPECT_EQ(r, TRect(48, 0, 64, 16));
  // With four frames the last index is 3. An index that is too high is ignored and the old frame
  // stays.
  walk->SetFrame(4);
  EXPECT_EQ(walk->GetFrame(), 1) << "the frame count itself is out of range";
  // Unlike an index that is too high, -1 is accepted and means no frame: the size is then 0 and no
  // anchor is found.
  walk->SetFrame(-1);
  EXPECT_EQ(walk->GetFrame(), -1);
  EXPECT_EQ(walk->GetWidth(), 0);
  EXPECT_EQ(walk->GetHeight(), 0);
  EXPECT_FALSE(walk->GetAnchor("hand", &x, &y));
}

TEST_F(TAnimatedTextureTest, SheetComesFromBesideTheAnimationFirstAndAlwaysHasAlpha) {
  AddFile("fx/walk.xml", kWalkXml);
  AddPng("fx/sheet.png", Sheet(), PNG_COLOR_TYPE_RGB);
  AddPng("sheet.png", Sheet(), PNG_COLOR_TYPE_RGB);
  TAnimatedTextureRef beside = TAnimatedTexture::Get("fx/walk.xml", "", "");
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->GetData()->mFile, TStr("fx/sheet.png"));
  EXPECT_TRUE(beside->HasAlpha()) << "an RGB sheet still gets alpha";
  // With the sheet beside the animation gone, the next Get must fall back to the name as written.
  // The first texture is still held, but the image override gives another key, so it is not simply
  // returned again.
  RemoveFile("fx/sheet.png");
  TAnimatedTextureRef asWritten = TAnimatedTexture::Get("fx/walk.xml", "sheet.png", "");
  ASSERT_TRUE(asWritten) << "the image override, found as written";
  EXPECT_NE(asWritten, beside) << "another key";
  EXPECT_EQ(asWritten->GetData()->mFile, TStr("sheet.png"));
  RemoveFile("sheet.png");
  EXPECT_FALSE(TAnimatedTexture::Get("fx/walk.xml", "gone.png", "")) << "no sheet, no texture";
  EXPECT_FALSE(TAnimatedTexture::Get("fx/none.xml", "", "")) << "no animation file";
}

TEST_F(TAnimatedTextureTest, FrameIsDrawnAboutItsRegistrationPointWithItsAlpha) {
  ASSERT_TRUE(OpenDisplay());
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  DrawWalk(walk, 0);  // red, registration (8, 8): covers 24..39
  EXPECT_EQ(BackPixel(25, 25), 0xFF0000u);
  EXPECT_EQ(BackPixel(38, 38), 0xFF0000u);
  EXPECT_EQ(BackPixel(23, 32), 0u);
  EXPECT_EQ(BackPixel(40, 32), 0u);
  DrawWalk(walk, 1);  // green at half alpha, registration (0, 0): covers 32..47
  // Takes the green byte out of the pixel. Half of 255 over black is 127.5, and the tolerance of 2
  // leaves room for rounding.
  EXPECT_NEAR(int((BackPixel(33, 33) >> 8) & 0xFF), 127, 2);
  EXPECT_EQ(BackPixel(31, 33), 0u);
  DrawWalk(walk, -1);
  EXPECT_EQ(BackPixel(32, 32), 0u) << "frame -1 shows nothing";
}

TEST_F(TAnimatedTextureTest, MirroredFrameTurnsAboutItsRegistrationPoint) {
  ASSERT_TRUE(OpenDisplay());
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  // Frame c: columns 0..3 blue, the rest white; registration x 2.
  DrawWalk(walk, 2);
  // Column 0 lands at 32 - 2 = 30, so blue covers 30..33 and white 34..45. Mirrored about x = 32,
  // blue falls on 30..33 again, since the registration point is in the middle of it, and white
  // moves to 18..29.
  EXPECT_EQ(BackPixel(31, 32), 0x0000FFu);
  EXPECT_EQ(BackPixel(40, 32), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(25, 32), 0u);
  DrawWalk(walk, 2, TDrawSpec::kMirror);
  EXPECT_EQ(BackPixel(31, 32), 0x0000FFu) << "the registration column stays in place";
  EXPECT_EQ(BackPixel(40, 32), 0u);
  EXPECT_EQ(BackPixel(25, 32), 0xFFFFFFu);
}

TEST_F(TAnimatedTextureTest, FrameTransformAppliesBeforeTheSpec) {
  ASSERT_TRUE(OpenDisplay());
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  DrawWalk(walk, 3);  // yellow, scaled by 2 about its registration point: 16..47
  EXPECT_EQ(BackPixel(18, 18), 0xFFFF00u);
  EXPECT_EQ(BackPixel(46, 46), 0xFFFF00u);
  EXPECT_EQ(BackPixel(14, 32), 0u);
  TSpriteRef sprite = TSprite::Create(0, walk);
  sprite->GetDrawSpec() = TDrawSpec(TVec2(32, 32));
  // Relies on DrawWalk having left frame 3 current. The doubled frame reaches 16 to each side of
  // 32, so the edges are 16 and 48 and the last pixel drawn is 47.
  EXPECT_EQ(sprite->GetBounds(TDrawSpec(), 0), TRect(16, 16, 48, 48)) << "bounds follow the frame";
  // Only the texture's frame changes, not the sprite, so the sprite must ask the texture for its
  // size at each call.
  walk->SetFrame(0);
  EXPECT_EQ(sprite->GetBounds(TDrawSpec(), 0), TRect(24, 24, 40, 40));
}

TEST_F(TAnimatedTextureTest, CallersSourceRectangleIsTakenInsideTheFrame) {
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  walk->SetFrame(1);  // at (16, 0) in the sheet
  TDrawSpec spec(TVec2(0, 0), 1, 1, TDrawSpec::kUseSource);
  // The rectangle counts from the frame's own corner. Frame 1 starts at 16 in the sheet, so 0..8
  // becomes 16..24, divided by the sheet's width of 64 and, downwards, by its height of 16.
  spec.mSource = TRect(0, 0, 8, 8);
  TVec2 corners[4], uv[2];
  ASSERT_TRUE(walk->GetQuad(spec, corners, uv));
  EXPECT_EQ(uv[0].x, 16.0f / 64);
  EXPECT_EQ(uv[1].x, 24.0f / 64);
  EXPECT_EQ(uv[1].y, 8.0f / 16);
  EXPECT_EQ(corners[2].x - corners[0].x, 8.0f) << "only the 8 x 8 part";
}

TEST_F(TAnimatedTextureTest, SaveWritesTheWholeSheet) {
  ASSERT_TRUE(OpenDisplay());
  TAnimatedTextureRef walk = Walk();
  ASSERT_TRUE(walk);
  ASSERT_TRUE(walk->Save("user:sheet.png", 1.0f));
  TTextureRef saved = TTexture::Get("user:sheet.png", 0);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetWidth(), 64);
  // 50 / 16 is 3, the yellow frame, so the saved file holds the whole sheet and not just the
  // current frame. The mask drops the alpha byte.
  EXPECT_EQ(TexturePixel(saved, 50, 3) & 0xFFFFFFu, 0xFFFF00u);
}

TEST_F(TAnimatedTextureTest, AssetMapFindsAnimationsBeforeImages) {
  AddFile("fx/walk.xml", kWalkXml);
  AddPng("fx/sheet.png", Sheet());
  AddPng("fx/walk.png", Sheet());
  TAssetMap map;
  // Added with a backslash but looked up with a slash: the map treats both as the same name, and
  // the cache key uses the slash.
  map.AddAsset("fx\\walk", nullptr, false);
  TAnimatedTextureRef walk = AssetToAnimatedTexture(map.GetAnimatedTexture("fx/walk").get());
  ASSERT_TRUE(walk) << ".xml comes before .png";
  EXPECT_EQ(TextureFromAsset(map.GetTexture("fx/walk")), walk);
  EXPECT_EQ(mAssets.Find("fx/walk::"), walk);
}

TEST_F(TAnimatedTextureTest, AnmFileRegistersFramesToo) {
  // Strings are stored as a 32-bit little-endian length followed by the bytes without a closing
  // NUL; an empty string is just a zero length.
  auto text = [](const std::string& s) { return LittleEndian32(u32(s.size())) + s; };
  std::string anm = "ANIM" + LittleEndian32(0) + LittleEndian32(2) + text("run") + text("");
  anm += "IMGN" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(64) + LittleEndian32(16) +
         text("sheet.png") + text("");
  anm += "FRMS" + LittleEndian32(1);
  // The fields have no names in this format, so their order is all that tells them apart: the
  // registration point (4, 4) comes first, and the alpha of 0.25 follows the six integers.
  anm += LittleEndian32(4) + LittleEndian32(4) + LittleEndian32(48) + LittleEndian32(0) + LittleEndian32(16) +
         LittleEndian32(16) + Float32(0.25f);
  for (f32 v : {-10000000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) anm += Float32(v);
  anm += text("only") + LittleEndian32(0);
  AddFile("fx/run.anm", anm);
  AddPng("fx/sheet.png", Sheet());
  TAnimatedTextureRef run = TAnimatedTexture::Get("fx/run", "", "");
  ASSERT_TRUE(run) << "the .anm extension is found for the bare name";
  EXPECT_EQ(run->GetFrameCount(), 1);
  EXPECT_EQ(run->GetFrameAlpha(0), 0.25f);
  TPoint reg;
  run->GetFrameOffset(&reg, 0);
  EXPECT_EQ(reg, TPoint(4, 4));
  // The default script is built for this format too, here with the single frame 1.
  EXPECT_EQ(run->GetScript(), TStr("function DoAnim()\n    delay(60);\n    frames{1};\nend\n"));
}
