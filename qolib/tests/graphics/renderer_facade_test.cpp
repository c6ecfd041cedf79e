// TRenderer: the state checks with their refusal texts, the clip stack, rectangles
// relative to the viewport, the current and screen textures, the frame rate, vertex
// sets and the quad builder. The display handler is a recording stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "../display/dxdisplayhandler_fixture.h"
#include "core/graphics/renderer/blendmode.h"
#include "core/graphics/renderer/quadbuilder.h"
#include "core/graphics/renderer/renderer.h"

namespace {

// Stands in for the device: begin calls succeed unless beginResult is false, and drawing calls are
// noted instead of carried out. A refusal seen in a test therefore comes from TRenderer itself.
// The lists keep call order and are not cleared between calls, so tests read back() or the size.
class TRecordingHandler : public TDXDisplayHandler {
 public:
  bool BeginDraw(bool) override { return beginResult; }
  void EndDraw(bool present) override { ends.push_back(present); }
  bool Begin2d() override { return true; }
  void End2d() override { ++end2d; }
  bool Begin3d() override { return true; }
  // Records the vertices in the set, whereas the indexed form below records the number of indices;
  // both go into one list.
  void DrawVertices(i32, const TDXVertexSetView& set) override { drawn.push_back(set.count); }
  void DrawIndexedVertices(i32, const TDXVertexSetView&, const u16*, u32 count) override { drawn.push_back(count); }
  bool BeginRenderTarget(const TTextureRef&, i32) override { return true; }
  void EndRenderTarget() override {}
  void DrawRect(i32 l, i32 t, i32 r, i32 b, const TColor&, const TTextureRef&) override {
    rects.push_back(TRect(l, t, r, b));
  }
  void GetViewport(i32* l, i32* t, i32* r, i32* b) const override {
    *l = viewport.left, *t = viewport.top, *r = viewport.right, *b = viewport.bottom;
  }
  void SetTexture(const TTextureRef& texture) override { bound.push_back(texture); }
  bool SetClipRect(const TRect& r) override {
    clips.push_back(r);
    return true;
  }

  bool beginResult = true;
  std::vector<bool> ends;
  int end2d = 0;
  std::vector<u32> drawn;
  std::vector<TRect> rects;
  TRect viewport{0, 0, 640, 480};
  std::vector<TTextureRef> bound;
  std::vector<TRect> clips;
};

class TRendererFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDisplayPlatform(&mPlatform);
    SetDisplayTextureLink(&mTextures);
    SetDisplayHandlerFactory([]() -> TDXDisplayHandler* { return new TRecordingHandler; });
    mRenderer = TRenderer::GetInstance();
    mHandler = static_cast<TRecordingHandler*>(mRenderer->GetDisplayHandler());
  }
  void TearDown() override {
    TRenderer::Destroy();
    SetDisplayHandlerFactory(nullptr);
    SetDisplayTextureLink(nullptr);
    SetDisplayPlatform(nullptr);
  }

  TFakeDisplayPlatform mPlatform;
  TFakeTextures mTextures;
  TRenderer* mRenderer = nullptr;
  TRecordingHandler* mHandler = nullptr;
};

}  // namespace

TEST_F(TRendererFacadeTest, WrongStateCallsAreRefusedWithTheirText) {
  // arrange brings a new renderer into the starting state and act makes the one call under test.
  // Lambdas without captures are used because they convert to plain function pointers.
  struct TCase {
    const char* name;
    void (*arrange)(TRenderer*);
    bool (*act)(TRenderer*);  // the call's result (true for calls without one)
    const char* text;
    bool result;
  };
  auto none = [](TRenderer*) {};
  auto inFrame = [](TRenderer* r) { r->BeginDraw(false); };
  auto in2d = [](TRenderer* r) { r->BeginDraw(false), r->Begin2d(); };
  auto in3d = [](TRenderer* r) { r->BeginDraw(false), r->Begin3d(); };
  // Calls without a result return true through the comma operator. The two that end a mode after
  // EndDraw return the negated mode query instead, so they also prove that the mode is off
  // although an error is logged.
  const TCase cases[] = {
      {"Begin2d twice", in2d, [](TRenderer* r) { return r->Begin2d(); },
       "Begin2d called when already in Begin2d state", false},
      {"Begin2d in 3-D", in3d, [](TRenderer* r) { return r->Begin2d(); },
       "Begin2d called when already in Begin3d state", false},
      {"Begin2d outside a frame", none, [](TRenderer* r) { return r->Begin2d(); },
       "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!", false},
      {"Begin3d in 2-D", in2d, [](TRenderer* r) { return r->Begin3d(); },
       "Begin3d called when already in Begin2d state", false},
      {"Begin3d twice", in3d, [](TRenderer* r) { return r->Begin3d(); },
       "Begin3d called when already in Begin3d state", false},
      {"Begin3d outside a frame", none, [](TRenderer* r) { return r->Begin3d(); },
       "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!", false},
      {"End2d without Begin2d", inFrame, [](TRenderer* r) { return r->End2d(), true; },
       "End2d called when not in Begin2d state", true},
      {"End3d without Begin3d", inFrame, [](TRenderer* r) { return r->End3d(), true; },
       "End3d called when not in Begin3d state", true},
      {"End2d after EndDraw", [](TRenderer* r) { r->BeginDraw(false), r->Begin2d(), r->EndDraw(false); },
       [](TRenderer* r) { return r->End2d(), !r->IsIn2d(); }, "ERROR: Calling End2d after EndDraw or EndRenderTarget!",
       true},
      {"End3d after EndDraw", [](TRenderer* r) { r->BeginDraw(false), r->Begin3d(), r->EndDraw(false); },
       [](TRenderer* r) { return r->End3d(), !r->IsIn3d(); }, "Calling End3d after EndDraw or EndRenderTarget!", true},
      {"DrawVertices outside 2-D", inFrame,
       [](TRenderer* r) {
         TVertex v[3];
         r->DrawVertices(4, TVertexSet(v, 3));
         return true;
       },
       "DrawVertices called when not in Begin2d or Begin3d state", true},
      {"DrawIndexedVertices outside 2-D", inFrame,
       [](TRenderer* r) {
         TVertex v[3];
         const u16 indices[3] = {0, 1, 2};
         r->DrawIndexedVertices(4, TVertexSet(v, 3), indices, 3);
         return true;
       },
       "DrawIndexedVertices called when not in Begin2d or Begin3d state", true},
  };
  for (const TCase& c : cases) {
    // A new renderer for each case, since a mode or open frame left by the previous one would
    // change which check answers. The handler pointer goes stale with the old renderer and is
    // fetched again.
    TRenderer::Destroy();
    mRenderer = TRenderer::GetInstance();
    mHandler = static_cast<TRecordingHandler*>(mRenderer->GetDisplayHandler());
    c.arrange(mRenderer);
    TLogCapture log;
    EXPECT_EQ(c.act(mRenderer), c.result) << c.name;
    EXPECT_TRUE(log.Has(c.text)) << c.name << ": log was\n" << log.Text();
    EXPECT_TRUE(mHandler->drawn.empty()) << c.name;
  }
}

TEST_F(TRendererFacadeTest, ModesFollowTheFrameAndTheRenderTarget) {
  EXPECT_TRUE(mRenderer->BeginDraw(false));
  EXPECT_TRUE(mRenderer->IsDrawing());
  EXPECT_TRUE(mRenderer->Begin2d());
  TVertex v[4];
  mRenderer->DrawVertices(6, TVertexSet(v, 4));
  EXPECT_EQ(mHandler->drawn, std::vector<u32>{4});
  mRenderer->End2d();
  EXPECT_FALSE(mRenderer->IsIn2d());
  TTextureRef target = mTextures.Make(8, 8);
  // A target and a frame exclude each other: the same texture is refused here and accepted once
  // EndDraw has closed the frame.
  EXPECT_FALSE(mRenderer->BeginRenderTarget(target, 0)) << "not inside a frame";
  mRenderer->EndDraw(true);
  EXPECT_EQ(mHandler->ends, std::vector<bool>{true});
  EXPECT_FALSE(mRenderer->IsDrawing());
  EXPECT_FALSE(mRenderer->BeginRenderTarget(mTextures.Make(8, 8, true), 0)) << "a simple texture";
  EXPECT_TRUE(mRenderer->BeginRenderTarget(target, 1));
  EXPECT_TRUE(mRenderer->IsInRenderTarget());
  EXPECT_TRUE(mRenderer->Begin2d()) << "2-D inside a render target";
  mRenderer->End2d();
  mRenderer->EndRenderTarget();
  EXPECT_FALSE(mRenderer->IsDrawing());
  // The handler's failure must be passed on and must not leave the renderer marked as drawing, or
  // later calls would pass their state checks.
  mHandler->beginResult = false;
  EXPECT_FALSE(mRenderer->BeginDraw(false));
  EXPECT_FALSE(mRenderer->IsDrawing()) << "a frame the handler could not begin";
}

TEST_F(TRendererFacadeTest, Begin2dScopeEndsOnlyWhatItBegan) {
  mRenderer->BeginDraw(false);
  {
    TBegin2dScope scope;
    EXPECT_TRUE(scope.IsBegun());
    // The inner scope finds 2-D already on and begins nothing. It is destroyed first and must
    // leave the mode alone; the outer one then ends it, so End2d reaches the handler once.
    TBegin2dScope nested;
    EXPECT_FALSE(nested.IsBegun());
  }
  EXPECT_FALSE(mRenderer->IsIn2d());
  EXPECT_EQ(mHandler->end2d, 1);
}

TEST_F(TRendererFacadeTest, ClipStackKeepsItsFirstRectangle) {
  EXPECT_EQ(mRenderer->GetClipRect(), TRect()) << "empty stack";
  mRenderer->SetClipRect(TRect(0, 0, 640, 480));
  EXPECT_EQ(mRenderer->GetClipRect(), TRect(0, 0, 640, 480)) << "set on an empty stack pushes";
  // Makes the stack two deep. The next SetClipRect replaces the top, the first pop uncovers the
  // 640 x 480 rectangle, and the other two pops change nothing. The handler thus sees four calls:
  // set, push, set and one pop.
  mRenderer->PushClipRect(TRect(10, 10, 20, 20));
  mRenderer->SetClipRect(TRect(1, 2, 3, 4));
  EXPECT_EQ(mRenderer->GetClipRect(), TRect(1, 2, 3, 4));
  mRenderer->PopClipRect();
  mRenderer->PopClipRect();
  mRenderer->PopClipRect();
  EXPECT_EQ(mRenderer->GetClipRect(), TRect(0, 0, 640, 480)) << "the first rectangle is never popped";
  EXPECT_EQ(mHandler->clips.back(), TRect(0, 0, 640, 480));
  EXPECT_EQ(mHandler->clips.size(), 4u) << "each change applied once";
}

TEST_F(TRendererFacadeTest, UntexturedRectangleIsRelativeToTheViewport) {
  struct TCase {
    TRect viewport;
    TRect expected;
  };
  // The first case shifts by the viewport's corner: 10 + 100 = 110 and 10 + 50 = 60. The second
  // has no shift but cuts the right and bottom edges from 20 to 15.
  const TCase cases[] = {
      {TRect(100, 50, 400, 300), TRect(110, 60, 120, 70)},
      {TRect(0, 0, 15, 15), TRect(10, 10, 15, 15)},
  };
  for (const TCase& c : cases) {
    mHandler->viewport = c.viewport;
    mRenderer->DrawRect(TRect(10, 10, 20, 20), TColor(1, 1, 1, 1), TTextureRef());
    EXPECT_EQ(mHandler->rects.back(), c.expected) << c.viewport.left << "," << c.viewport.top;
  }
  // The viewport is still the 15 x 15 one of the last case, so an unchanged rectangle shows that
  // neither shift nor cut was applied.
  mRenderer->DrawRect(TRect(10, 10, 20, 20), TColor(1, 1, 1, 1), mTextures.Make(4, 4));
  EXPECT_EQ(mHandler->rects.back(), TRect(10, 10, 20, 20)) << "a target texture takes the rectangle unchanged";
}

TEST_F(TRendererFacadeTest, SimpleTextureIsNeverCurrent) {
  TTextureRef simple = mTextures.Make(4, 4, true);
  mRenderer->SetTexture(simple);
  EXPECT_EQ(mRenderer->GetTexture(), nullptr);
  ASSERT_FALSE(mHandler->bound.empty());
  EXPECT_EQ(mHandler->bound.back(), nullptr);
  TTextureRef texture = mTextures.Make(4, 4);
  mRenderer->SetTexture(texture);
  EXPECT_EQ(mRenderer->GetTexture(), texture);
}

TEST_F(TRendererFacadeTest, ScreenTextureMustMatchTheScreenWindow) {
  // SetScreenTexture compares sizes with this rectangle, so it is set before the first texture is
  // offered.
  mPlatform.screen = TRect(0, 0, 64, 48);
  TTextureRef fits = mTextures.Make(64, 48);
  mRenderer->SetScreenTexture(fits);
  EXPECT_EQ(mRenderer->GetScreenTexture(), fits);
  mRenderer->SetScreenTexture(mTextures.Make(63, 48));
  EXPECT_EQ(mRenderer->GetScreenTexture(), fits) << "one pixel narrower keeps the previous one";
  EXPECT_EQ(mRenderer->TakeScreenTexture(), fits);
  EXPECT_FALSE(mRenderer->HasScreenTexture());
  mRenderer->SetScreenTexture(fits);
  // An empty reference clears the slot and is not treated as a size mismatch.
  mRenderer->SetScreenTexture(TTextureRef());
  EXPECT_FALSE(mRenderer->HasScreenTexture());
}

TEST_F(TRendererFacadeTest, FrameRateIsMeasuredOverFifteenFrames) {
  for (int i = 0; i < 14; ++i) {
    mPlatform.time += 20;
    mRenderer->EndDraw(false);
  }
  EXPECT_EQ(mRenderer->GetFps(), 0.0f) << "not before the 15th frame";
  mPlatform.time += 20;
  mRenderer->EndDraw(false);
  // The span runs from the first EndDraw to the fifteenth, which is 14 steps of 20 ms: 280, not
  // 300.
  EXPECT_NEAR(mRenderer->GetFps(), 15000.0f / 280.0f, 1e-3f);
  // A clock that wraps still gives a positive span; one that stands still divides by nothing.
  mPlatform.time = 0xFFFFFFF0u;
  // The first step gives 0xFFFFFFFA and the second wraps to 4. The fifteenth ends at 134, and 134
  // - 0xFFFFFFFA in 32 unsigned bits is 140.
  for (int i = 0; i < 15; ++i) {
    mPlatform.time += 10;
    mRenderer->EndDraw(false);
  }
  EXPECT_NEAR(mRenderer->GetFps(), 15000.0f / 140.0f, 1e-3f);
  for (int i = 0; i < 15; ++i) mRenderer->EndDraw(false);
  EXPECT_TRUE(std::isfinite(mRenderer->GetFps()));
  EXPECT_NEAR(mRenderer->GetFps(), 15000.0f / 140.0f, 1e-3f) << "a stopped clock keeps the last rate";
}

TEST_F(TRendererFacadeTest, ToggleStatsReportsThePreviousState) {
  EXPECT_FALSE(mRenderer->ToggleStats());
  EXPECT_TRUE(mRenderer->ToggleStats());
}

TEST(TVertexSetTest, CopiesDescribeTheSameVerticesAndOwnTheirDescriptor) {
  TVertex vertices[6];
  TVertexSet a(vertices, 6);
  TVertexSet b(a);
  // SetCount works on b's own descriptor, while the vertex array is shared, so the array must
  // outlive both sets.
  b.SetCount(3);
  EXPECT_EQ(a.GetCount(), 6u);
  EXPECT_EQ(b.GetCount(), 3u);
  EXPECT_EQ(b.GetVertices(), static_cast<const void*>(vertices));
  TTransformedVertex screen[2];
  TVertexSet c(screen, 2);
  c = a;
  EXPECT_EQ(c.GetKind(), kVertex);
  EXPECT_EQ(c.GetCount(), 6u);
  EXPECT_EQ(TVertexSet(screen, 2).GetKind(), kTransformedVertex);
  TMeshVertex mesh[1];
  EXPECT_EQ(TVertexSet(mesh, 1).GetKind(), kMeshVertex);
}

TEST(TQuadBuilderTest, BuildsFourVerticesWithClampedAlphaAndCutColour) {
  struct TCase {
    f32 alpha;
    f32 red;
    u8 expectedAlpha;
    u8 expectedRed;
  };
  // Alpha is clamped: 1.2 gives 255 and -0.5 gives 0. Red is only cut to eight bits: 1.5 * 255 =
  // 382.5, cut to 382, less 256 leaves 126. Fractions are dropped, so alpha 0.5 gives 127.
  const TCase cases[] = {{1.2f, 1.0f, 255, 255}, {-0.5f, 0.0f, 0, 0}, {0.5f, 1.5f, 127, 126}, {1.0f, 0.2f, 255, 51}};
  for (const TCase& c : cases) {
    TVertex out[4];
    // Made anew in each round because BuildQuadVertices writes the transformed corners back, and a
    // second pass would move them again.
    TVec2 corners[4] = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 5), TVec2(0, 5)};
    const TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
    TMat3 m;
    m[2] = TVec3(3, 4, 1);  // translation
    BuildQuadVertices(TVec2(100, 200), out, corners, uv, m, c.alpha, TColor(c.red, 0, 1, 1));
    EXPECT_EQ(out[0].color.GetAlpha(), c.expectedAlpha) << "alpha " << c.alpha;
    EXPECT_EQ(out[3].color.GetRed(), c.expectedRed) << "red " << c.red;
    EXPECT_EQ(out[1].color.GetBlue(), 255) << c.red;
    EXPECT_EQ(out[2].color2, TColor32(0, 0, 0, 255));
    // The matrix moves (10, 5) to (13, 9), which is what corners keeps; the offset (100, 200) is
    // added only to the output, giving (113, 209).
    EXPECT_EQ(corners[2].x, 13.0f) << "corners come back transformed";
    EXPECT_EQ(out[2].position.x, 113.0f);
    EXPECT_EQ(out[2].position.y, 209.0f);
    EXPECT_EQ(out[2].position.z, 0.1f);
    EXPECT_EQ(out[0].reserved, 0.5f);
    // uv holds two opposite corners: vertex 1 takes the right u with the top v, vertex 3 the left
    // u with the bottom v.
    EXPECT_EQ(out[1].uv.x, 0.75f);
    EXPECT_EQ(out[1].uv.y, 0.5f);
    EXPECT_EQ(out[3].uv.x, 0.25f);
    EXPECT_EQ(out[3].uv.y, 1.0f);
  }
}
