// Draw parameters and the sprite tree: composition, draw order, bounds, hit tests, the
// live count, and textured sprites drawn into a frame.
#include <gtest/gtest.h>

#include <cmath>

#include "core/graphics/sprite.h"
#include "texturefixture.h"

namespace {

// A texture that records its draws instead of drawing.
struct TDraw {
  int id;
  TDrawSpec spec;
};

// Appends each draw to a log that several textures share, so the order of the log is the draw
// order across a whole sprite tree. The log is borrowed, not owned, and has to outlive the
// textures.
class TRecordingTexture : public TTexture {
 public:
  TRecordingTexture(int id, std::vector<TDraw>* log) : mId(id), mLog(log) {}
  void Draw(const TDrawSpec& spec) override { mLog->push_back(TDraw{mId, spec}); }

 private:
  int mId;
  std::vector<TDraw>* mLog;
};

std::vector<int> Ids(const std::vector<TDraw>& log) {
  std::vector<int> ids;
  for (const TDraw& d : log) ids.push_back(d.id);
  return ids;
}

// The local origin picks out only the translation of the matrix, which is where the sprite's
// position ends up after composing with its parents.
TVec2 Origin(const TDrawSpec& spec) { return TransformPoint(TVec2(0, 0), spec.mMatrix); }

}  // namespace

class TSpriteTest : public TTextureTest {
 protected:
  // The sprite's texture keeps a pointer to mLog, so a sprite made here must not be drawn after
  // the fixture is gone.
  TSpriteRef Recorded(i32 layer, int id) {
    return TSprite::Create(layer, std::make_shared<TRecordingTexture>(id, &mLog));
  }
  std::vector<TDraw> mLog;
};

TEST(TDrawSpecTest, ConstructorScalesThenPlaces) {
  TDrawSpec spec(TVec2(5, 7), 0.5f, 2.0f, 3);
  // The translation sits in the last row and the scale on the diagonal. The position stays (5, 7)
  // and is not doubled to (10, 14).
  EXPECT_EQ(spec.mMatrix, TMat3(2, 0, 0, 0, 2, 0, 5, 7, 1));
  EXPECT_EQ(spec.mAlpha, 0.5f);
  EXPECT_EQ(spec.mFlags, 3u);
  // -1 means that the spec has no blend mode of its own, which lets Compose take the parent's.
  EXPECT_EQ(spec.mBlendMode, -1);
  EXPECT_EQ(spec.mSource, TRect(0, 0, 0, 0));
  EXPECT_EQ(spec.mColor.r, 1.0f);
}

TEST(TDrawSpecTest, ComposeAppliesTheChildFirstAndInheritsWhatTheChildLeavesOpen) {
  TDrawSpec parent(TVec2(100, 0), 0.5f, 1.0f, TDrawSpec::kMirror);
  // The turn leaves the parent's own position at (100, 0). If it moved that too, the child could
  // not end at (100, 10).
  parent.mMatrix.Rotate(3.14159265f / 2);
  parent.mBlendMode = 2;
  TDrawSpec child(TVec2(10, 0), 0.5f, 1.0f, TDrawSpec::kMirror | TDrawSpec::kUseSource);
  child.mSource = TRect(1, 2, 3, 4);
  child.mOffset = TVec2(4, 4);
  const TDrawSpec c = child.Compose(parent);
  const TVec2 at = Origin(c);
  EXPECT_NEAR(at.x, 100, 1e-4);
  EXPECT_NEAR(at.y, 10, 1e-4) << "(10, 0) turned a quarter to (0, 10), then moved";
  EXPECT_EQ(c.mAlpha, 0.25f);
  EXPECT_EQ(c.mFlags, u32(TDrawSpec::kUseSource)) << "two mirrors cancel";
  EXPECT_EQ(c.mBlendMode, 2);
  EXPECT_EQ(c.mSource, TRect(1, 2, 3, 4));
  EXPECT_EQ(c.mOffset.x, 4.0f);
  // 0 is a real mode, unlike -1, so Compose must not mistake it for an open value and inherit the
  // parent's 2.
  child.mBlendMode = 0;
  EXPECT_EQ(child.Compose(parent).mBlendMode, 0) << "a child's own blend mode wins";
}

TEST_F(TSpriteTest, ChildrenBelowLayerZeroDrawBeforeTheParentAndEqualLayersKeepArrivalOrder) {
  TSpriteRef parent = Recorded(0, 100);
  const struct {
    i32 layer;
    int id;
  } children[] = {{5, 5}, {0, 1}, {-1, -1}, {-2, -2}, {0, 2}};
  // The children arrive out of layer order, so only sorting can give the expected list. Ids 1 and
  // 2 share layer 0 and must keep the order in which they were added.
  for (const auto& c : children) parent->AddChild(Recorded(c.layer, c.id));
  parent->Draw(TDrawSpec(), 1);
  EXPECT_EQ(Ids(mLog), (std::vector<int>{-2, -1, 100, 1, 2, 5}));
  // A layer change re-sorts the parent's list.
  parent->GetChildren()[0]->SetLayer(10);
  // The child just moved was id -2, first in the sorted list. At layer 10 it goes behind id 5 and
  // now also draws after the parent.
  mLog.clear();
  parent->Draw(TDrawSpec(), 1);
  EXPECT_EQ(Ids(mLog), (std::vector<int>{-1, 100, 1, 2, 5, -2}));
}

TEST_F(TSpriteTest, DepthCountsTheLevelsOfChildrenDrawn) {
  TSpriteRef root = Recorded(0, 0);
  TSpriteRef child = Recorded(0, 1);
  child->AddChild(Recorded(0, 2));
  root->AddChild(child);
  const struct {
    u32 depth;
    std::vector<int> ids;
  } cases[] = {{0, {0}}, {1, {0, 1}}, {2, {0, 1, 2}}, {9, {0, 1, 2}}};
  // Depth 0 draws the root alone and each further level adds one generation. This tree has two, so
  // depth 9 gives the same as depth 2.
  for (const auto& c : cases) {
    mLog.clear();
    root->Draw(TDrawSpec(), c.depth);
    EXPECT_EQ(Ids(mLog), c.ids) << "depth " << c.depth;
  }
  // Id 2 stays visible itself, but it is reached only through the hidden child.
  child->SetVisible(false);
  mLog.clear();
  root->Draw(TDrawSpec(), 2);
  EXPECT_EQ(Ids(mLog), (std::vector<int>{0})) << "an invisible child hides its subtree";
}

TEST_F(TSpriteTest, ChildrenDrawWithTheParentsSpecComposedIn) {
  TSpriteRef parent = Recorded(0, 0);
  parent->GetDrawSpec().mMatrix.Rotate(3.14159265f / 2);
  parent->GetDrawSpec().mFlags = TDrawSpec::kMirror;
  parent->GetDrawSpec().mBlendMode = 2;
  TSpriteRef child = Recorded(0, 1);
  child->GetDrawSpec() = TDrawSpec(TVec2(10, 0), 1, 1, TDrawSpec::kMirror);
  parent->AddChild(child);
  // The 0.5 alpha enters here, from the spec handed to Draw. Parent and child both have alpha 1,
  // so the child is logged with 1 * 1 * 0.5.
  parent->Draw(TDrawSpec(TVec2(0, 0), 0.5f), 1);
  // The child is on layer 0 and so follows its parent, which makes entry 1 the child's draw. The
  // size must hold before that entry is read.
  ASSERT_EQ(mLog.size(), 2u);
  const TDrawSpec& c = mLog[1].spec;
  EXPECT_NEAR(Origin(c).x, 0, 1e-4);
  EXPECT_NEAR(Origin(c).y, 10, 1e-4) << "centred at (0, 10)";
  EXPECT_EQ(c.mFlags, 0u) << "mirror under mirror draws unmirrored";
  EXPECT_EQ(c.mBlendMode, 2) << "inherited: additive";
  EXPECT_EQ(c.mAlpha, 0.5f);
}

TEST_F(TSpriteTest, AddingMovesAChildAndRemovingOnlyTakesOwnChildren) {
  TSpriteRef a = TSprite::Create(0, nullptr), b = TSprite::Create(0, nullptr), child = TSprite::Create(0, nullptr);
  a->AddChild(child);
  a->AddChild(child);
  EXPECT_EQ(a->GetChildren().size(), 1u) << "adding an own child again changes nothing";
  // A sprite has at most one parent, so adding it to b also has to take it out of a's list.
  b->AddChild(child);
  EXPECT_TRUE(a->GetChildren().empty());
  EXPECT_EQ(child->GetParent(), b.get());
  // Asking the wrong parent must report false and leave the link to b untouched.
  EXPECT_FALSE(a->RemoveChild(child));
  EXPECT_EQ(child->GetParent(), b.get());
  EXPECT_TRUE(b->RemoveChild(child));
  EXPECT_EQ(child->GetParent(), nullptr);
  b->AddChild(child);
  // This drops the only reference to the parent while the child lives on. Its parent link has to
  // be cleared, or GetParent would return a destroyed sprite.
  b.reset();
  EXPECT_EQ(child->GetParent(), nullptr) << "a destroyed parent detaches its children";
  a->AddChild(a);
  EXPECT_TRUE(a->GetChildren().empty()) << "a sprite is never its own child";
}

TEST_F(TSpriteTest, LiveCountIsPublishedInTheSettings) {
  // The count spans the whole process, so a sprite left over from an earlier test would shift the
  // numbers below.
  ASSERT_EQ(TSprite::GetLiveCount(), 0u);
  TSpriteRef a = TSprite::Create(0, nullptr), b = TSprite::Create(1, nullptr), c = TSprite::Create(2, nullptr);
  EXPECT_EQ(GetSetting("current_sprite_count", ""), TStr("3"));
  b.reset();
  EXPECT_EQ(GetSetting("current_sprite_count", ""), TStr("2"));
  EXPECT_EQ(TSprite::GetLiveCount(), 2u);
}

TEST_F(TSpriteTest, BoundsCoverTheDrawnQuadAndUniteChildren) {
  AddPng("box.png", TTestImage::Solid(8, 4, 255, 255, 255, 255));
  TTextureRef box = TTexture::Get("box.png", 0);
  ASSERT_TRUE(box);
  TSpriteRef empty = TSprite::Create(0, nullptr);
  // With nothing to draw, the result is an inverted rectangle. It is the neutral start of a union:
  // taking minimum and maximum with a real rectangle gives that rectangle back.
  EXPECT_EQ(empty->GetBounds(TDrawSpec(), 1), TRect(10000000, 10000000, -10000000, -10000000));

  TSpriteRef root = TSprite::Create(0, box);
  root->GetDrawSpec() = TDrawSpec(TVec2(20, 20));
  // The 8 x 4 image is centred on (20, 20), which gives x 16 to 24 and y 18 to 22.
  EXPECT_EQ(root->GetBounds(TDrawSpec(), 0), TRect(16, 18, 24, 22));
  TSpriteRef child = TSprite::Create(0, box);
  child->GetDrawSpec() = TDrawSpec(TVec2(10, 0), 1, 2);  // 16 x 8 around (30, 20)
  root->AddChild(child);
  EXPECT_EQ(root->GetBounds(TDrawSpec(), 0), TRect(16, 18, 24, 22)) << "depth 0: the sprite alone";
  // The child alone covers x 22 to 38 and y 16 to 24. United with the root's 16 to 24 and 18 to
  // 22, the left edge comes from the root and the other three from the child.
  EXPECT_EQ(root->GetBounds(TDrawSpec(), 1), TRect(16, 16, 38, 24));
  root->GetDrawSpec().mMatrix.Rotate(3.14159265f / 2);
  const TRect turned = root->GetBounds(TDrawSpec(), 0);
  EXPECT_EQ(turned.GetWidth(), 4) << "a quarter turn swaps the sides";
  EXPECT_EQ(turned.GetHeight(), 8);
}

TEST_F(TSpriteTest, HitTestIsPixelExactUnlessTheThresholdIsNegative) {
  ASSERT_TRUE(OpenDisplay());
  // Left half transparent, right half opaque.
  AddPng("half.png", Halves(8, 8, 0xFF000000u, 0x00FF00FFu));
  TTextureRef half = TTexture::Get("half.png", 0);
  ASSERT_TRUE(half);
  ASSERT_TRUE(half->HasAlpha());
  TSpriteRef sprite = TSprite::Create(0, half);
  sprite->GetDrawSpec() = TDrawSpec(TVec2(20, 20));  // covers 16..23
  const struct {
    TPoint point;
    // A negative threshold tests the quad alone. Otherwise the alpha at the point has to reach it:
    // x 17 has alpha 0 and fails 128, while x 22 has alpha 255 and passes even 255, so equality
    // counts as a hit.
    i32 threshold;
    bool hit;
  } cases[] = {
      {{17, 20}, -1, true},   {{17, 20}, 128, false}, {{22, 20}, 128, true}, {{22, 20}, 255, true},
      {{24, 20}, -1, false},  {{15, 20}, -1, false},  {{20, 23}, 128, true}, {{20, 24}, 128, false},
  };
  // The quad's right and bottom edges are exclusive: y 23 is hit and y 24 is not.
  for (const auto& c : cases)
    EXPECT_EQ(sprite->HitTest(c.point, TDrawSpec(), c.threshold, 0), c.hit)
        << "(" << c.point.x << "," << c.point.y << ") threshold " << c.threshold;
  // The test also holds under the parent's transform.
  TDrawSpec moved(TVec2(100, 0));
  // Moved by 100, the sprite covers x 116 to 123, so 117 lies in the transparent half and 122 in
  // the opaque one.
  EXPECT_FALSE(sprite->HitTest(TPoint(117, 20), moved, 128, 0));
  EXPECT_TRUE(sprite->HitTest(TPoint(122, 20), moved, 128, 0));
  // Repeating the miss after a hit shows that no pixel of the earlier test is left to be read as a
  // new hit.
  EXPECT_FALSE(sprite->HitTest(TPoint(117, 20), moved, 128, 0));
  // Starts as true so that the expectation also fails if the callback never runs.
  bool hitInsideAFrame = true;
  DrawFrame([&] { hitInsideAFrame = sprite->HitTest(TPoint(22, 20), TDrawSpec(), 128, 0); });
  EXPECT_FALSE(hitInsideAFrame) << "the target cannot be begun while a frame is drawn";
  sprite->SetVisible(false);
  // The threshold of -1 would accept any point of the quad, so only the visibility can turn this
  // into a miss.
  EXPECT_FALSE(sprite->HitTest(TPoint(22, 20), TDrawSpec(), -1, 0));
}

TEST_F(TSpriteTest, SpritesWithoutTextureAreHitOnlyThroughChildrenWhenEnabled) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("dot.png", TTestImage::Solid(4, 4, 255, 255, 255, 255));
  TSpriteRef group = TSprite::Create(0, nullptr);
  TSpriteRef dot = TSprite::Create(0, TTexture::Get("dot.png", 0));
  dot->GetDrawSpec() = TDrawSpec(TVec2(10, 10));
  group->AddChild(dot);
  EXPECT_FALSE(group->HitTest(TPoint(10, 10), TDrawSpec(), 1, 1));
  // The same call as above now succeeds, so the setting is looked up after the sprites were built
  // and not fixed at their creation.
  SetSetting("hittestchildren", "1");
  EXPECT_TRUE(group->HitTest(TPoint(10, 10), TDrawSpec(), 1, 1));
  EXPECT_FALSE(group->HitTest(TPoint(10, 10), TDrawSpec(), 1, 0)) << "depth 0 leaves the children out";
}

TEST_F(TSpriteTest, TexturedSpriteTreeDrawsIntoTheFrame) {
  ASSERT_TRUE(OpenDisplay());
  AddPng("red.png", TTestImage::Solid(16, 16, 255, 0, 0, 255));
  AddPng("green.png", TTestImage::Solid(8, 8, 0, 255, 0, 255));
  AddPng("blue.png", TTestImage::Solid(8, 8, 0, 0, 255, 255));
  TSpriteRef root = TSprite::Create(0, TTexture::Get("red.png", 0));
  root->GetDrawSpec() = TDrawSpec(TVec2(32, 32));
  TSpriteRef under = TSprite::Create(-1, TTexture::Get("green.png", 0));
  under->GetDrawSpec() = TDrawSpec(TVec2(-8, 0));  // half under the red square
  TSpriteRef over = TSprite::Create(1, TTexture::Get("blue.png", 0));
  over->GetDrawSpec() = TDrawSpec(TVec2(8, 0));  // half over it
  // The upper sprite is added before the lower one, so the picture is right only if layers and not
  // arrival decide the order.
  root->AddChild(over);
  root->AddChild(under);
  // On row 32 green covers x 20 to 27, red 24 to 39 and blue 36 to 43. The probes at 26 and 38
  // therefore fall in the overlaps, those at 21 and 43 outside the red.
  DrawFrame([&] { root->Draw(TDrawSpec(), 1); });
  EXPECT_EQ(BackPixel(21, 32), 0x00FF00u) << "green left of the red square";
  EXPECT_EQ(BackPixel(26, 32), 0xFF0000u) << "green drawn first: red covers it";
  EXPECT_EQ(BackPixel(32, 32), 0xFF0000u);
  EXPECT_EQ(BackPixel(38, 32), 0x0000FFu) << "blue drawn last: over the red";
  EXPECT_EQ(BackPixel(43, 32), 0x0000FFu);
  EXPECT_EQ(BackPixel(32, 20), 0u);
  // Red at half alpha over black gives about 255 * 0.5 = 127. The frame starts out black again, or
  // the green of the first frame would still be at (21, 32).
  DrawFrame([&] { root->Draw(TDrawSpec(TVec2(0, 0), 0.5f), 0); });
  const u32 p = BackPixel(32, 32);
  EXPECT_NEAR(int(p >> 16), 127, 2) << "the parent's alpha reaches the texture";
  EXPECT_EQ(BackPixel(21, 32), 0u) << "depth 0: no children";
}
