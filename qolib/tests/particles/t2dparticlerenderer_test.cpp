/*
 * Draws hand-built particle records through renderers whose batch hooks record or count, and
 * checks the quads, colours, batching and shared storage that result. A draw opens with
 * BeginBatches, hands over its vertices in one or more SubmitBatch calls and closes with
 * EndBatches. The vertex and index arrays are shared by the live renderers and are released with
 * the last one, so the tests of their capacity depend on how long each renderer lives. The fixture
 * installs texture data that needs no device, so a texture here is no more than a size and flags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/settingsstore.h"
#include "core/graphics/animatedtexture.h"
#include "core/graphics/texture.h"
#include "core/particles/t2dparticlerenderer.h"

namespace {

// Keeps what would go to the engine renderer.
class TCapturingRenderer : public T2dParticleRenderer {
 public:
  struct Batch {
    std::vector<TVertex> vertices;
    std::vector<u16> indices;
  };
  std::vector<Batch> mBatches;
  int mBegun = 0, mEnded = 0;

 protected:
  void BeginBatches() override { ++mBegun; }
  void SubmitBatch(const TVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override {
    Batch b;
    // Copied, since the pointers lead into the shared arrays, which the next batch or another
    // renderer's draw overwrites.
    b.vertices.assign(vertices, vertices + vertexCount);
    // No indices come when the renderer writes six separate vertices per particle; the batch's
    // list then stays empty.
    if (indices) b.indices.assign(indices, indices + indexCount);
    mBatches.push_back(std::move(b));
  }
  void EndBatches() override { ++mEnded; }
};

// Texture data without a device behind it: only its size matters here.
class TSizeOnlyData : public TTextureData {
 public:
  void ReleaseSurface() override {}
  void Restore() override {}
  bool SetPixels(i32, i32, const u32*) override { return false; }
  bool CreateSurface(i32, i32, bool) override { return false; }
  bool AdoptPixels(i32, i32, void*, i32, const DDPIXELFORMAT&) override { return false; }
  void CopyTo(i32, i32, const TRect*, TTextureData*) override {}
  void Clear() override {}
  bool Lock(void**, i32*) override { return false; }
  void Unlock() override {}
};
TTextureData* MakeSizeOnlyData() { return new TSizeOnlyData(); }

template <class T>
std::shared_ptr<T> SizedTexture(u32 width, u32 height) {
  auto texture = std::make_shared<T>();
  // The size is written straight into the data, because CreateSurface of the size-only data always
  // refuses.
  texture->GetData()->mWidth = width;
  texture->GetData()->mHeight = height;
  return texture;
}

// Particle records laid out as the renderer's members: position, up, scale, colour, frame.
struct Particles {
  // Sized once in the constructor and never grown: live holds pointers into it, which a
  // reallocation would leave dangling. A copied Particles would still point into the block of the
  // first.
  std::vector<f32> block;
  TParticleList live;
  explicit Particles(u32 n) : block(n * 10) {
    for (u32 i = 0; i < n; ++i) {
      f32* p = &block[i * 10];
      const f32 defaults[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
      std::copy(defaults, defaults + 10, p);
      live.push_back(p);
    }
  }
};

class ParticleRendererTest : public ::testing::Test {
 protected:
  // Must be in place before a test makes its textures, which is why it is done here and not in the
  // tests.
  void SetUp() override { SetTextureDataFactory(&MakeSizeOnlyData); }
  void TearDown() override {
    SetTextureDataFactory(nullptr);
    // One test sets brokenindexedverts; left behind, it would change the vertex counts of those
    // that follow.
    gSettings.clear();
  }
};

TEST_F(ParticleRendererTest, QuadsCentreOnTheParticleAndTurnWithItsUpVector) {
  struct QuadCase {
    f32 upX, upY;
    std::vector<TVec2> corners;
  };
  // Corners run top left, top right, bottom left, bottom right for an upright image. For the 32 x
  // 16 texture at (100, 50), the first is 100 - 16 - 0.5 = 83.5 and 50 - 8 - 0.5 = 41.5, the last
  // 0.5 being a half pixel shift. With up at (1, 0) the image makes a quarter turn: its first
  // corner lies 8 to the right and 16 above, at 107.5 and 33.5.
  const QuadCase cases[] = {
      {0, -1, {{83.5f, 41.5f}, {115.5f, 41.5f}, {83.5f, 57.5f}, {115.5f, 57.5f}}},
      {1, 0, {{107.5f, 33.5f}, {107.5f, 65.5f}, {91.5f, 33.5f}, {91.5f, 65.5f}}},
  };
  for (const QuadCase& c : cases) {
    TCapturingRenderer r;
    r.SetTexture(SizedTexture<TTexture>(32, 16));
    EXPECT_EQ(r.GetSize(), TVec2(32, 16));
    Particles ps(1);
    f32* p = ps.live.front();
    p[0] = 100;
    p[1] = 50;
    p[2] = c.upX;
    p[3] = c.upY;
    r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 1);
    ASSERT_EQ(r.mBatches.size(), 1u);
    const auto& v = r.mBatches[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(v[k].position.x, c.corners[k].x) << "up " << c.upX << "," << c.upY << " corner " << k;
      EXPECT_FLOAT_EQ(v[k].position.y, c.corners[k].y) << "up " << c.upX << "," << c.upY << " corner " << k;
    }
    // Two triangles that share the edge from corner 1 to corner 2 and wind the same way round.
    EXPECT_EQ(r.mBatches[0].indices, (std::vector<u16>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(v[3].uv, TVec2(1, 1));
    EXPECT_EQ(v[0].color2, TColor32(255, 255, 255, 255));
  }
}

TEST_F(ParticleRendererTest, AFrameAnAnimationLacksSamplesTheTextureOrigin) {
  TCapturingRenderer r;
  r.SetTexture(SizedTexture<TAnimatedTexture>(0, 0));
  Particles ps(2);
  ps.live.back()[9] = 5;  // frame 5 of an animation without frames
  r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 2);
  ASSERT_EQ(r.mBatches.size(), 1u);
  for (const TVertex& v : r.mBatches[0].vertices) EXPECT_EQ(v.uv, TVec2(0, 0));
  // A plain texture drawn next puts the corner coordinates back.
  TCapturingRenderer plain;
  plain.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 2);
  EXPECT_EQ(plain.mBatches[0].vertices[3].uv, TVec2(1, 1));
}

TEST_F(ParticleRendererTest, ColoursSaturateAndTakeTheSystemAlpha) {
  struct ColourCase {
    f32 rgba[4];
    f32 alpha;
    TColor32 packed;
  };
  // A channel is held to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 127.
  // The system's alpha scales only the alpha channel: 0.5 * 0.5 * 255 = 63.75 gives 63, and in the
  // third case a system alpha of 0 leaves the colour white.
  const ColourCase cases[] = {
      {{1, 0.5f, 0, 0.5f}, 0.5f, TColor32(255, 127, 0, 63)},
      {{2, -1, 0.5f, 1}, 1.0f, TColor32(255, 0, 127, 255)},
      {{1, 1, 1, 1}, 0.0f, TColor32(255, 255, 255, 0)},
      {{1, 1, 1, 3}, 1.0f, TColor32(255, 255, 255, 255)},
  };
  for (const ColourCase& c : cases) {
    TColor32 got = ParticleVertexColor(c.rgba, c.alpha);
    EXPECT_EQ(got.GetArgb(), c.packed.GetArgb())
        << c.rgba[0] << "," << c.rgba[1] << "," << c.rgba[2] << "," << c.rgba[3] << " alpha " << c.alpha;
  }
}

TEST_F(ParticleRendererTest, ManyParticlesDrawInBatchesOf16BitIndices) {
  // Two full batches and a remainder of 100, so both a batch cut at the limit and a short last one
  // are seen.
  const u32 n = 2 * kParticlesPerBatch + 100;
  TCapturingRenderer r;
  Particles ps(n);
  // The x of a particle is its number, so a batch's first vertex tells which particle it began
  // with. The second batch has to start at kParticlesPerBatch less 1: half the unit size and the
  // half pixel.
  for (u32 i = 0; i < n; ++i) ps.block[i * 10] = static_cast<f32>(i);
  r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, n);
  ASSERT_EQ(r.mBatches.size(), 3u);
  const u32 sizes[3] = {kParticlesPerBatch, kParticlesPerBatch, 100};
  u32 first = 0;
  for (int b = 0; b < 3; ++b) {
    const auto& batch = r.mBatches[b];
    EXPECT_EQ(batch.vertices.size(), sizes[b] * 4) << "batch " << b;
    EXPECT_EQ(batch.indices.size(), sizes[b] * 6) << "batch " << b;
    u16 highest = 0;
    for (u16 i : batch.indices) highest = std::max(highest, i);
    // Indices start again from 0 in each batch; counted on through the whole draw they would
    // outgrow 16 bits.
    EXPECT_EQ(highest, sizes[b] * 4 - 1) << "batch " << b;
    // Each batch's vertices belong to its own particles.
    EXPECT_FLOAT_EQ(batch.vertices[0].position.x, static_cast<f32>(first) - 0.5f - 0.5f) << "batch " << b;
    first += sizes[b];
  }
  // The pair encloses the whole draw, not each of its three batches.
  EXPECT_EQ(r.mBegun, 1);
  EXPECT_EQ(r.mEnded, 1);
}

TEST_F(ParticleRendererTest, BrokenIndexedVerticesDrawSixVerticesPerParticle) {
  gSettings["brokenindexedverts"] = "1";
  TCapturingRenderer r;
  EXPECT_TRUE(r.DrawsBrokenIndexedVertices());
  Particles ps(3);
  r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 3);
  ASSERT_EQ(r.mBatches.size(), 1u);
  // Three particles of two triangles with three vertices each.
  EXPECT_EQ(r.mBatches[0].vertices.size(), 18u);
  EXPECT_TRUE(r.mBatches[0].indices.empty());
  EXPECT_EQ(T2dParticleRenderer::GetSharedIndices(), nullptr);
  // Written out in the index order 0, 1, 2, 1, 3, 2, the vertex at place 4 is corner 3, the one
  // with texture coordinates (1, 1).
  EXPECT_EQ(r.mBatches[0].vertices[4].uv, TVec2(1, 1));
}

TEST_F(ParticleRendererTest, NothingIsDrawnOrGrownForNoCapacity) {
  TCapturingRenderer r;
  Particles ps(0);
  r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 0);
  EXPECT_TRUE(r.mBatches.empty());
  // A draw with no capacity ends before BeginBatches, so the engine renderer is not even prepared.
  EXPECT_EQ(r.mBegun, 0);
  EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 0u);
}

TEST_F(ParticleRendererTest, SharedArraysGrowToTwiceTheNeedAndGoWithTheLastRenderer) {
  {
    // The inner scope ends both renderers before the last check, which needs none left alive.
    TCapturingRenderer a, b;
    Particles ps(10);
    a.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 10);
    // 10 particles * 4 vertices * 2 = 80. The second draw needs 20 vertices, or 40 when doubled,
    // and so fits in what is there.
    EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 80u);
    b.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 5);
    EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 80u) << "a smaller system reuses them";
  }
  EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), 0u);
}

// Counts what would go to the engine renderer, keeping nothing.
class TCountingRenderer : public T2dParticleRenderer {
 public:
  u64 mVertices = 0;
  u32 mBatches = 0;

 protected:
  void BeginBatches() override {}
  void SubmitBatch(const TVertex*, u32 vertexCount, const u16*, u32) override {
    mVertices += vertexCount;
    ++mBatches;
  }
  void EndBatches() override {}
};

// The shared arrays hold what a draw writes at once, a batch at most: never the block's
// capacity (a million-particle block cost 256 MB of vertices on its first frame).
TEST_F(ParticleRendererTest, SharedArraysHoldAtMostOneBatchWhateverTheBlock) {
  struct TCase {
    const char* what;
    u32 live, capacity, every;
    u32 vertices;  // the shared arrays afterwards
  };
  constexpr u32 kFull = 1u << 20;
  // The first case needs 10 * 4 = 40 vertices and gets twice that. The full block would ask for
  // far more and is held to one batch. In the last, every 4th of 20 leaves 5 particles, 20
  // vertices, doubled to 40.
  const TCase cases[] = {
      {"a few of a large block", 10, kFull, 1, 80},
      {"a full block", kFull, kFull, 1, kParticlesPerBatch * 4},
      {"every 4th of a large block", 20, kFull, 4, 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case: the arrays went with the renderer before it, so the capacity starts
    // from 0 and shows this case's growth alone.
    TCountingRenderer r;
    Particles ps(c.live);
    TDrawAllowance all;
    all.every = c.every;
    // Rounded up, because the first particle is always part of the share: 10 live with every at 3
    // would give 4.
    const u32 shown = (c.live + c.every - 1) / c.every;
    EXPECT_EQ(r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, c.capacity, all), shown);
    EXPECT_EQ(r.mVertices, u64(shown) * 4) << "every particle of the share is drawn";
    EXPECT_EQ(r.mBatches, (shown + kParticlesPerBatch - 1) / kParticlesPerBatch);
    EXPECT_EQ(T2dParticleRenderer::GetSharedCapacity(), c.vertices);
  }
}

// Every k-th particle, the oldest first, and the cover a draw of them would count.
TEST_F(ParticleRendererTest, AShareDrawsEveryKthParticleAndCoverCountsThoseAlone) {
  TCapturingRenderer r;
  Particles ps(10);
  for (u32 i = 0; i < 10; ++i) {
    // Placed so that the edges fall on whole pixels: 10.5 - 2 - 0.5 = 8 is the left edge of the
    // first.
    ps.block[i * 10] = 10.0f * static_cast<f32>(i) + 10.5f;
    ps.block[i * 10 + 1] = 50.5f;
    ps.block[i * 10 + 4] = 4;  // 4 x 4 px
  }
  const TRect screen(0, 0, 320, 240);
  TDrawAllowance allowance;
  allowance.every = 3;
  allowance.fill = 1000;
  allowance.screen = screen;
  // Particles 0, 3, 6 and 9 are counted, 4 x 4 pixels each: 64 in all.
  EXPECT_EQ(r.Cover(TVec3(0, 0, 0), ps.live, 3, screen), 4 * 16.0);
  EXPECT_EQ(r.Cover(TVec3(0, 0, 0), ps.live, 1, screen), 10 * 16.0);
  EXPECT_EQ(r.Draw(TVec3(0, 0, 0), 1.0f, ps.live, 10, allowance), 4u);
  // Draw takes the cover of what it drew out of the caller's allowance, leaving 936 for whatever
  // is drawn next.
  EXPECT_EQ(allowance.fill, 1000 - 4 * 16.0);
  ASSERT_EQ(r.mBatches.size(), 1u);
  const auto& v = r.mBatches[0].vertices;
  ASSERT_EQ(v.size(), 16u);
  // The k-th quad drawn is particle 3k, 30 pixels on from the one before.
  for (u32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k * 4].position.x, 30.0f * static_cast<f32>(k) + 8.0f) << k;
}

// A slow or simple texture is a plain surface the engine renderer does not draw with:
// its particles are the size particles without a texture are, not the image's.
TEST_F(ParticleRendererTest, ParticlesOfAnUndrawnTextureHaveTheSizeOfParticlesWithoutOne) {
  TCapturingRenderer bare, undrawn, drawn;
  // Large on purpose: were the image's size used, the quad would be 1.5 * 4096 = 6144 wide, not
  // 1.5.
  auto simple = SizedTexture<TTexture>(4096, 4096);
  simple->GetData()->mFlags |= kTexSimple;
  ASSERT_TRUE(simple->IsSimple());
  undrawn.SetTexture(simple);
  drawn.SetTexture(SizedTexture<TTexture>(64, 32));
  Particles ps(1);
  ps.block[4] = 1.5f;
  const struct {
    TCapturingRenderer* renderer;
    // Scale times the width used: 1.5 * 1 without a drawn texture, 1.5 * 64 = 96 with one.
    f32 width;
  } cases[] = {{&bare, 1.5f}, {&undrawn, 1.5f}, {&drawn, 96.0f}};
  for (const auto& c : cases) {
    c.renderer->Draw(TVec3(0, 0, 0), 1.0f, ps.live, 1);
    ASSERT_EQ(c.renderer->mBatches.size(), 1u);
    const auto& v = c.renderer->mBatches[0].vertices;
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, c.width) << c.width;
  }
  EXPECT_EQ(undrawn.GetTexture(), simple) << "kept: the engine renderer decides what it draws";
}

TEST_F(ParticleRendererTest, BlendModeAndLayout) {
  TCapturingRenderer r;
  const f32 mode[4] = {3.7f, 0, 0, 0};
  const f32 other[4] = {1, 0, 0, 0};
  r.SetParameter("blendmode", mode);
  r.SetParameter("somethingelse", other);
  // 3.7 is cut to 3, and the unknown parameter, passed afterwards with a 1, does not disturb it.
  EXPECT_EQ(r.GetBlendMode(), 3);
  // The sum of the Allocate calls in the layout script below, 2 + 2 + 1 + 4 + 1. The default
  // record must follow that order: index 3 is the y of the up vector, index 8 the alpha.
  EXPECT_EQ(r.GetParticleSize(), 10u);
  EXPECT_EQ(r.GetDefaultParticle()[3], -1.0f);
  EXPECT_EQ(r.GetDefaultParticle()[8], 1.0f);
  EXPECT_EQ(std::string(r.GetLayoutScript().CStr()),
            "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\npFrame = Allocate(1);\n");
  EXPECT_EQ(r.GetSize(), TVec2(1, 1));
}

}  // namespace
