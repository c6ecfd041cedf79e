#include "core/particles/t2dparticlerenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/trect.h"
#include "core/graphics/animatedtexture.h"
#include "core/graphics/texture.h"
#include "core/particles/particlefunctionclass.h"
#include "core/base/settingsstore.h"

namespace {

std::vector<TVertex> gVertices;  // one batch of quads at most
std::vector<u16> gIndices;
u32 gRendererCount = 0;

const f32 kCorner4[4][4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
const f32 kCorner6[6][4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1},
                            {0.5f, -0.5f, 1, 0},  {0.5f, 0.5f, 1, 1},  {-0.5f, 0.5f, 0, 1}};

}  // namespace

TColor32 ParticleVertexColor(const f32* rgba, f32 alpha) {
  TColor32 c(TColor(rgba[0], rgba[1], rgba[2], rgba[3]));
  f32 a = static_cast<f32>(c.GetAlpha()) * alpha;
  c.SetAlpha(a > 0.0f ? (a >= 255.0f ? 255 : static_cast<u8>(a)) : 0);
  return c;
}

T2dParticleRenderer::T2dParticleRenderer()
    : mBrokenIndexedVerts(IsEnabled("brokenindexedverts")) {
  ++gRendererCount;
}

T2dParticleRenderer::~T2dParticleRenderer() {
  if (--gRendererCount == 0) {
    std::vector<TVertex>().swap(gVertices);
    std::vector<u16>().swap(gIndices);
  }
}

const TVertex* T2dParticleRenderer::GetSharedVertices() { return gVertices.empty() ? nullptr : gVertices.data(); }
u32 T2dParticleRenderer::GetSharedCapacity() { return static_cast<u32>(gVertices.size()); }
const u16* T2dParticleRenderer::GetSharedIndices() { return gIndices.empty() ? nullptr : gIndices.data(); }

TStr T2dParticleRenderer::GetLayoutScript() {
  return "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\npFrame = Allocate(1);\n";
}

void T2dParticleRenderer::SetParameter(TStr name, const f32* values) {
  if (name == "blendmode") mBlendMode = TruncateToInt(values[0]);
}

void T2dParticleRenderer::SetTexture(TTextureRef texture) {
  mTexture = texture;
  // An animated texture answers with its frame size. A slow or simple one is a plain
  // surface the engine renderer does not draw with: its particles keep the size they
  // have without a texture, not the image's (a 4096 px image would make them
  // untextured squares as large as the screen).
  if (mTexture && !mTexture->IsSimple())
    mSize = TVec2(static_cast<f32>(mTexture->GetWidth()), static_cast<f32>(mTexture->GetHeight()));
}

void T2dParticleRenderer::GrowSharedArrays(u32 particles) {
  const u32 v = mBrokenIndexedVerts ? 6 : 4;
  const u64 quads = std::min<u64>(particles, kParticlesPerBatch);
  if (gVertices.size() >= quads * v) return;
  // Twice the need, up to a batch, so a growing effect does not grow them every frame.
  const u64 room = std::min<u64>(quads * 2, kParticlesPerBatch);
  const size_t vertices = static_cast<size_t>(room * v);
  gVertices.assign(vertices, TVertex());
  for (size_t i = 0; i < vertices; ++i) {
    TVertex& t = gVertices[i];
    t.reserved = 0.5f;
    t.color2 = TColor32(255, 255, 255, 255);
    const f32* corner = v == 6 ? kCorner6[i % 6] : kCorner4[i % 4];
    t.uv = TVec2(corner[2], corner[3]);
  }
  gIndices.clear();
  if (v == 4) {
    // Indices count from a batch's first vertex: one batch's worth serves every batch.
    gIndices.resize(static_cast<size_t>(room * 6));
    for (u32 q = 0; q < room; ++q) {
      const u16 b = static_cast<u16>(q * 4);
      const u16 quad[6] = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                           static_cast<u16>(b + 1), static_cast<u16>(b + 3), static_cast<u16>(b + 2)};
      std::memcpy(&gIndices[q * 6], quad, sizeof(quad));
    }
  }
}

namespace {

// What a particle's frame of an animated texture changes about its quad.
struct TFrameQuad {
  TVec2 uv0 = TVec2(0, 0), uv1 = TVec2(1, 1);
  TVec2 shift = TVec2(0, 0);  // added to the origin, before scaling
  bool sized = false;         // the quad takes the frame's own size
  TVec2 size;
};

TFrameQuad FrameQuad(const TAnimatedTexture& texture, i32 frame, bool registered, i32 surfaceW, i32 surfaceH) {
  TFrameQuad q;
  TRect r;
  texture.GetFrameRect(&r, frame);
  const f32 w = surfaceW > 0 ? static_cast<f32>(surfaceW) : 1.0f;
  const f32 h = surfaceH > 0 ? static_cast<f32>(surfaceH) : 1.0f;
  q.uv0 = TVec2(static_cast<f32>(r.left) / w, static_cast<f32>(r.top) / h);
  q.uv1 = TVec2(static_cast<f32>(r.right) / w, static_cast<f32>(r.bottom) / h);
  if (registered) {
    // Frames of different sizes stay registered against frame 0.
    TRect r0;
    TPoint o0, o;
    texture.GetFrameRect(&r0, 0);
    texture.GetFrameOffset(&o0, 0);
    texture.GetFrameOffset(&o, frame);
    const i32 w0 = r0.right - r0.left, h0 = r0.bottom - r0.top;
    const i32 fw = r.right - r.left, fh = r.bottom - r.top;
    q.shift = TVec2(static_cast<f32>(o0.x - o.x + (fw - w0) / 2), static_cast<f32>(o0.y - o.y + (fh - h0) / 2));
    q.sized = true;
    q.size = TVec2(static_cast<f32>(fw), static_cast<f32>(fh));
  }
  return q;
}

// The pixels of `screen` the bounding box of a quad's corners covers.
f64 ScreenCover(const TVertex* corners, u32 count, const TRect& screen) {
  f32 left = corners[0].position.x, right = left, top = corners[0].position.y, bottom = top;
  for (u32 k = 1; k < count; ++k) {
    left = std::min(left, corners[k].position.x);
    right = std::max(right, corners[k].position.x);
    top = std::min(top, corners[k].position.y);
    bottom = std::max(bottom, corners[k].position.y);
  }
  const f64 w = std::min<f64>(right, screen.right) - std::max<f64>(left, screen.left);
  const f64 h = std::min<f64>(bottom, screen.bottom) - std::max<f64>(top, screen.top);
  return w > 0 && h > 0 ? w * h : 0.0;  // a corner that is not a number covers nothing
}

// Places particles' quads for one draw: the texture's frames and the origin read once.
class TQuadPlacer {
 public:
  TQuadPlacer(const TTextureRef& texture, TVec2 size, const TVec3& origin)
      : mAnimated(texture && texture->IsA(TAnimatedTexture::ClassId())
                      ? static_cast<const TAnimatedTexture*>(texture.get())
                      : nullptr),
        mRegistered(mAnimated && IsEnabled("animatedparticles")),
        mSize(size),
        mOx(origin.x - 0.5f),
        mOy(origin.y - 0.5f),
        mOz(origin.z) {
    if (mAnimated) mAnimated->GetSurfaceSize(&mSurfaceW, &mSurfaceH);
  }

  bool IsAnimated() const { return mAnimated != nullptr; }

  // Writes the positions of the quad's `v` corners (4 or 6) and returns its frame.
  TFrameQuad Place(const f32* p, u32 v, TVertex* out) const {
    const f32 scale = p[4];
    TFrameQuad frame;
    if (mAnimated) frame = FrameQuad(*mAnimated, TruncateToInt(p[9]), mRegistered, mSurfaceW, mSurfaceH);
    const TVec2 size = frame.sized ? frame.size : mSize;
    const f32 sx = size.x * scale, sy = size.y * scale;
    const f32 px = p[0] + mOx + scale * frame.shift.x, py = p[1] + mOy + scale * frame.shift.y;
    const f32 ux = p[2], uy = p[3];
    for (u32 k = 0; k < v; ++k) {
      const f32* corner = v == 6 ? kCorner6[k] : kCorner4[k];
      const f32 kx = corner[0], ky = corner[1];
      out[k].position = TVec3(px - uy * sx * kx - ux * sy * ky, py + ux * sx * kx - uy * sy * ky, mOz);
    }
    return frame;
  }

 private:
  const TAnimatedTexture* mAnimated;
  bool mRegistered;
  TVec2 mSize;
  i32 mSurfaceW = 0, mSurfaceH = 0;
  f32 mOx, mOy, mOz;
};

// Steps through a live list taking every `every`-th particle, the oldest first.
class TEveryNth {
 public:
  TEveryNth(const TParticleList& live, u32 every) : mIt(live.begin()), mEnd(live.end()), mEvery(every ? every : 1) {}
  const f32* Next() {
    if (mIt == mEnd) return nullptr;
    const f32* p = *mIt;
    for (u32 k = 0; k < mEvery && mIt != mEnd; ++k) ++mIt;
    return p;
  }

 private:
  TParticleList::const_iterator mIt, mEnd;
  u32 mEvery;
};

}  // namespace

f64 T2dParticleRenderer::Cover(const TVec3& origin, const TParticleList& live, u32 every, const TRect& screen) {
  const TQuadPlacer placer(mTexture, mSize, origin);
  TVertex corners[4];
  f64 cover = 0;
  TEveryNth take(live, every);
  while (const f32* p = take.Next()) {
    placer.Place(p, 4, corners);
    cover += ScreenCover(corners, 4, screen);
  }
  return cover;
}

u32 T2dParticleRenderer::Draw(const TVec3& origin, f32 alpha, const TParticleList& live, u32 capacity,
                              TDrawAllowance& allowance) {
  if (capacity == 0 || allowance.particles == 0 || live.empty()) return 0;
  const u32 every = allowance.every ? allowance.every : 1;
  const u64 shown = (static_cast<u64>(live.size()) + every - 1) / every;
  GrowSharedArrays(static_cast<u32>(std::min<u64>({shown, capacity, allowance.particles})));
  BeginBatches();
  const TQuadPlacer placer(mTexture, mSize, origin);
  const u32 v = mBrokenIndexedVerts ? 6 : 4;
  const u32 room = static_cast<u32>(gVertices.size() / v);  // quads a batch may hold
  const bool bounded = std::isfinite(allowance.fill);
  u32 count = 0;    // particles drawn
  u32 batched = 0;  // particles written to the open batch
  auto flush = [&]() {
    if (batched == 0) return;
    if (v == 4)
      SubmitBatch(gVertices.data(), batched * 4, gIndices.data(), batched * 6);
    else
      SubmitBatch(gVertices.data(), batched * 6, nullptr, 0);
    batched = 0;
  };
  TEveryNth take(live, every);
  while (const f32* p = take.Next()) {
    if (count == capacity || count == allowance.particles) break;  // never more particles than records
    TVertex* out = gVertices.data() + static_cast<size_t>(batched) * v;
    const TFrameQuad frame = placer.Place(p, v, out);
    if (bounded) {
      const f64 area = ScreenCover(out, v, allowance.screen);
      if (area > allowance.fill) break;
      allowance.fill -= area;
    }
    const TColor32 colour = ParticleVertexColor(p + 5, alpha);
    for (u32 k = 0; k < v; ++k) {
      const f32* corner = v == 6 ? kCorner6[k] : kCorner4[k];
      out[k].color = colour;
      // Written every time: an animated system may have left frame coordinates here.
      out[k].uv = placer.IsAnimated()
                      ? TVec2(corner[2] != 0 ? frame.uv1.x : frame.uv0.x, corner[3] != 0 ? frame.uv1.y : frame.uv0.y)
                      : TVec2(corner[2], corner[3]);
    }
    ++count;
    if (++batched == room) flush();
  }
  flush();
  EndBatches();
  allowance.particles -= count;
  return count;
}
