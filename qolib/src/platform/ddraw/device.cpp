// The software Direct3D 7 device: state, transforms, lighting, clipping, primitive
// assembly and the hand-off to the rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ddraw/device.h"
#include "platform/ddraw/rasterbands.h"
#include "platform/ddraw/rastersums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr DWORD kMaxVertices = 1u << 20;
// The vertices of the triangle lists held back at most: a frame's particles.
constexpr size_t kMaxDeferredVertices = size_t(1) << 22;
// Smaller draws stay on one thread, waking the others would cost more than it saves,
// unless their triangles cover many pixels (a fill of the whole target).
constexpr DWORD kMinBandedVertices = 96;
constexpr double kMinBandedPixels = 16384.0;
// Lists held back for bands are drawn on the calling thread alone when they cover fewer
// pixels than this (unless a number of threads was set): waking the threads, and waiting
// for the last of them on a busy machine, would cost more than it saves.
constexpr double kMinSharedPixels = 1 << 20;
// Vertices transformed on the drawing threads at once, when a draw has this many.
constexpr DWORD kMinThreadedVertices = 4096;
// The work of a row of a primitive besides its pixels, in pixels: what bands are
// balanced by.
constexpr int64_t kRowWork = 16;
// The work of setting up a primitive in a band, in pixels.
constexpr int64_t kPrimitiveWork = 100;
constexpr int kRunsPerThread = 4;
// Runs of the lists drawn as sums: many a thread, so the last to finish keeps others
// waiting little; a run has this many primitives at least (each is claimed with one
// atomic step).
constexpr size_t kSumRunsPerThread = 16;
constexpr size_t kMinSumRun = 64;
constexpr int kBandsPerThread = 2;
constexpr int kMinBandRows = 16;
constexpr float kGuard = 32768.0f;

// The device whose triangle lists this thread has held back, if any.
thread_local TQoDevice* tDeferring = nullptr;

// How the six places from a list place on pair up into a quad: (a, b, c) (a, c, d), or
// (a, b, c) (b, d, c); a lone triangle is neither.
enum TPairKind : uint32_t { kLoneTriangle = 0, kSharesFirst = 1, kSharesSecond = 2 };

// Calls f(a, b, c) with the vertex numbers of each triangle of a list, strip or fan (in
// any winding: the callers want rows and areas only).
template <class F>
void ForEachTriangle(D3DPRIMITIVETYPE type, DWORD count, const WORD* indices, F&& f) {
  auto v = [&](DWORD i) { return indices ? DWORD(indices[i]) : i; };
  if (type == D3DPT_TRIANGLELIST)
    for (DWORD i = 0; i + 2 < count; i += 3) f(v(i), v(i + 1), v(i + 2));
  else if (type == D3DPT_TRIANGLESTRIP)
    for (DWORD i = 0; i + 2 < count; ++i) f(v(i), v(i + 1), v(i + 2));
  else if (type == D3DPT_TRIANGLEFAN)
    for (DWORD i = 1; i + 1 < count; ++i) f(v(0), v(i), v(i + 1));
}

// The screen area of the triangle of vertices a, b, c (NaN or infinite when a vertex's
// place is not known before clipping).
template <class T>
T TriangleArea(const float* x, const float* y, DWORD a, DWORD b, DWORD c) {
  return std::fabs((T(x[b]) - x[a]) * (T(y[c]) - y[a]) - (T(x[c]) - x[a]) * (T(y[b]) - y[a])) / 2;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  const float* pa = &a._11;
  const float* pb = &b._11;
  D3DMATRIX r;
  float* pr = &r._11;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += pa[i * 4 + k] * pb[k * 4 + j];
      pr[i * 4 + j] = s;
    }
  return r;
}

void UnpackColor(D3DCOLOR c, float* out, bool alpha) {
  out[0] = float(c & 0xFF);
  out[1] = float((c >> 8) & 0xFF);
  out[2] = float((c >> 16) & 0xFF);
  if (alpha) out[3] = float(c >> 24);
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalize(float* v) {
  float l = std::sqrt(Dot(v, v));
  if (l > 1e-20f) v[0] /= l, v[1] /= l, v[2] /= l;
}

bool FvfSupported(DWORD fvf) { return fvf == D3DFVF_VERTEX || fvf == D3DFVF_LVERTEX || fvf == D3DFVF_TLVERTEX; }

}  // namespace

void QoDrawDeferred() {
  if (tDeferring) tDeferring->DrawDeferred();
}

TQoDevice::TQoDevice(TQoDirect3D* d3d, const D3DDEVICEDESC7& desc, TQoSurface* target)
    : mD3D(d3d), mDesc(desc), mTarget(target) {
  mD3D->AddRef();
  mTarget->AddRef();
  mWorld = mView = mProjection = Identity();
  DWORD* rs = mRenderStates;
  rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
  rs[D3DRENDERSTATE_ZENABLE] = target->AttachedZBuffer() ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
  rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
  rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRENDERSTATE_CLIPPING] = TRUE;
  rs[D3DRENDERSTATE_LIGHTING] = TRUE;
  rs[D3DRENDERSTATE_COLORVERTEX] = TRUE;
  rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  for (DWORD s = 0; s < D3D_MAXTEXTURESTAGES; ++s) {
    DWORD* ts = mStageStates[s];
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = s;
    ts[D3DTSS_ADDRESS] = ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
  }
  ResetViewport();
}

TQoDevice::~TQoDevice() {
  DrawDeferred();
  for (TQoSurface*& t : mTextures)
    if (t) t->Release();
  mTarget->Release();
  mD3D->Release();
}

ULONG TQoDevice::AddRef() { return ++mRefs; }
ULONG TQoDevice::Release() {
  ULONG left = --mRefs;
  if (left == 0) delete this;
  return left;
}
HRESULT TQoDevice::QueryInterface(REFIID, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

void TQoDevice::ResetViewport() {
  mViewport = D3DVIEWPORT7{0, 0, mTarget->Width(), mTarget->Height(), 0.0f, 1.0f};
}

HRESULT TQoDevice::GetCaps(D3DDEVICEDESC7* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kGetCaps)) return hr;
  *desc = mDesc;
  return D3D_OK;
}

HRESULT TQoDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kEnumTextureFormats)) return hr;
  std::vector<DDPIXELFORMAT> formats = mD3D->Owner()->Adapter().textureFormats;
  for (DDPIXELFORMAT& f : formats)
    if (callback(&f, context) == D3DENUMRET_CANCEL) break;
  return D3D_OK;
}

HRESULT TQoDevice::BeginScene() {
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kBeginScene)) return hr;
  if (mInScene) return D3DERR_SCENE_IN_SCENE;
  if (mTarget->Lost()) return DDERR_SURFACELOST;
  DrawDeferred();
  mInScene = true;
  return D3D_OK;
}

HRESULT TQoDevice::EndScene() {
  DrawDeferred();
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kEndScene)) {
    mInScene = false;
    return hr;
  }
  if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
  mInScene = false;
  return D3D_OK;
}

HRESULT TQoDevice::GetDirect3D(IDirect3D7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  mD3D->AddRef();
  *out = mD3D;
  return D3D_OK;
}

HRESULT TQoDevice::SetRenderTarget(IDirectDrawSurface7* target, DWORD) {
  if (!target) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kSetRenderTarget)) return hr;
  TQoSurface* s = TQoSurface::From(target);
  if (!(s->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  const DDPIXELFORMAT& f = s->Format();
  DWORD bit = f.dwRGBBitCount <= 16 ? DDBD_16 : f.dwRGBBitCount == 24 ? DDBD_24 : DDBD_32;
  if (!(mDesc.dwDeviceRenderBitDepth & bit)) return DDERR_INVALIDPIXELFORMAT;
  if ((mDesc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) && !s->InVideoMemory()) return D3DERR_SURFACENOTINVIDMEM;
  DrawDeferred();
  s->AddRef();
  mTarget->Release();
  mTarget = s;
  ResetViewport();
  return D3D_OK;
}

HRESULT TQoDevice::GetRenderTarget(IDirectDrawSurface7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  mTarget->AddRef();
  *out = mTarget;
  return D3D_OK;
}

HRESULT TQoDevice::Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kClear)) return hr;
  if (count > 0 && !rects) return DDERR_INVALIDPARAMS;
  if (mTarget->Lost()) return DDERR_SURFACELOST;
  DrawDeferred();
  TQoSurface* zbuffer = mTarget->AttachedZBuffer();
  if ((flags & D3DCLEAR_ZBUFFER) && !zbuffer) return D3DERR_ZBUFFER_NOTPRESENT;
  const LONG vx0 = LONG(mViewport.dwX), vy0 = LONG(mViewport.dwY);
  const LONG vx1 = std::min<LONG>(LONG(mViewport.dwX + mViewport.dwWidth), LONG(mTarget->Width()));
  const LONG vy1 = std::min<LONG>(LONG(mViewport.dwY + mViewport.dwHeight), LONG(mTarget->Height()));
  D3DRECT whole{vx0, vy0, vx1, vy1};
  if (count == 0) {
    count = 1;
    rects = &whole;
  }
  const uint32_t pixel = mTarget->Layout().Pack(color);
  const TQoDepthLayout dl = zbuffer ? TQoDepthLayout::From(zbuffer->Format()) : TQoDepthLayout{};
  const uint32_t depth = uint32_t(double(std::clamp(z, 0.0f, 1.0f)) * dl.maxValue + 0.5);
  for (DWORD i = 0; i < count; ++i) {
    LONG x0 = std::max(rects[i].x1, vx0), y0 = std::max(rects[i].y1, vy0);
    LONG x1 = std::min(rects[i].x2, vx1), y1 = std::min(rects[i].y2, vy1);
    for (LONG y = y0; y < y1 && x0 < x1; ++y) {
      if (flags & D3DCLEAR_TARGET) {
        uint8_t* row = mTarget->Pixels() + size_t(y) * mTarget->Pitch();
        const uint32_t b = mTarget->Layout().Bytes();
        for (LONG x = x0; x < x1; ++x) mTarget->Layout().Write(row + size_t(x) * b, pixel);
      }
      if ((flags & D3DCLEAR_ZBUFFER) && zbuffer && y < LONG(zbuffer->Height())) {
        uint8_t* row = zbuffer->Pixels() + size_t(y) * zbuffer->Pitch();
        LONG end = std::min<LONG>(x1, LONG(zbuffer->Width()));
        for (LONG x = x0; x < end; ++x) {
          if (dl.bytes == 2) {
            uint16_t v = uint16_t(depth);
            std::memcpy(row + size_t(x) * 2, &v, 2);
          } else {
            std::memcpy(row + size_t(x) * 4, &depth, 4);
          }
        }
      }
    }
  }
  return D3D_OK;
}

HRESULT TQoDevice::SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) {
  if (!m) return DDERR_INVALIDPARAMS;
  switch (type) {
    case D3DTRANSFORMSTATE_WORLD: mWorld = *m; return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW: mView = *m; return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION: mProjection = *m; return D3D_OK;
  }
  return DDERR_INVALIDPARAMS;
}

HRESULT TQoDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) {
  if (!m) return DDERR_INVALIDPARAMS;
  switch (type) {
    case D3DTRANSFORMSTATE_WORLD: *m = mWorld; return D3D_OK;
    case D3DTRANSFORMSTATE_VIEW: *m = mView; return D3D_OK;
    case D3DTRANSFORMSTATE_PROJECTION: *m = mProjection; return D3D_OK;
  }
  return DDERR_INVALIDPARAMS;
}

HRESULT TQoDevice::SetViewport(D3DVIEWPORT7* v) {
  if (!v) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kSetViewport)) return hr;
  if (v->dwWidth == 0 || v->dwHeight == 0 || uint64_t(v->dwX) + v->dwWidth > mTarget->Width() ||
      uint64_t(v->dwY) + v->dwHeight > mTarget->Height() || !(v->dvMinZ >= 0.0f) || !(v->dvMaxZ <= 1.0f))
    return DDERR_INVALIDPARAMS;
  DrawDeferred();
  mViewport = *v;
  return D3D_OK;
}

HRESULT TQoDevice::GetViewport(D3DVIEWPORT7* v) {
  if (!v) return DDERR_INVALIDPARAMS;
  *v = mViewport;
  return D3D_OK;
}

HRESULT TQoDevice::SetMaterial(D3DMATERIAL7* m) {
  if (!m) return DDERR_INVALIDPARAMS;
  mMaterial = *m;
  return D3D_OK;
}
HRESULT TQoDevice::GetMaterial(D3DMATERIAL7* m) {
  if (!m) return DDERR_INVALIDPARAMS;
  *m = mMaterial;
  return D3D_OK;
}

HRESULT TQoDevice::SetLight(DWORD index, D3DLIGHT7* light) {
  if (!light) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kSetLight)) return hr;
  if (light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_DIRECTIONAL) return DDERR_INVALIDPARAMS;
  TLight& l = mLights[index];
  l.light = *light;
  l.set = true;
  return D3D_OK;
}
HRESULT TQoDevice::GetLight(DWORD index, D3DLIGHT7* light) {
  auto it = mLights.find(index);
  if (!light || it == mLights.end() || !it->second.set) return DDERR_INVALIDPARAMS;
  *light = it->second.light;
  return D3D_OK;
}
HRESULT TQoDevice::LightEnable(DWORD index, BOOL enable) {
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kLightEnable)) return hr;
  TLight& l = mLights[index];
  if (enable && !l.set) {  // enabling an unset light gives it the default
    l.light = D3DLIGHT7{};
    l.light.dltType = D3DLIGHT_DIRECTIONAL;
    l.light.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 0};
    l.light.dvDirection = D3DVECTOR{0, 0, 1};
    l.set = true;
  }
  if (enable) {
    size_t active = std::count_if(mLights.begin(), mLights.end(), [](const auto& e) { return e.second.enabled; });
    if (!l.enabled && active >= mDesc.dwMaxActiveLights) return D3DERR_LIGHT_SET_FAILED;
  }
  l.enabled = enable != 0;
  return D3D_OK;
}
HRESULT TQoDevice::GetLightEnable(DWORD index, BOOL* enabled) {
  if (!enabled) return DDERR_INVALIDPARAMS;
  auto it = mLights.find(index);
  *enabled = it != mLights.end() && it->second.enabled;
  return D3D_OK;
}

HRESULT TQoDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (DWORD(state) >= D3D_MAXRENDERSTATES) return DDERR_INVALIDPARAMS;
  if (mRenderStates[state] != value) DrawDeferred();
  mRenderStates[state] = value;
  return D3D_OK;
}
HRESULT TQoDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || DWORD(state) >= D3D_MAXRENDERSTATES) return DDERR_INVALIDPARAMS;
  *value = mRenderStates[state];
  return D3D_OK;
}

HRESULT TQoDevice::GetTexture(DWORD stage, IDirectDrawSurface7** out) {
  if (!out || stage >= D3D_MAXTEXTURESTAGES) return DDERR_INVALIDPARAMS;
  *out = mTextures[stage];
  if (*out) (*out)->AddRef();
  return D3D_OK;
}

HRESULT TQoDevice::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
  if (stage >= D3D_MAXTEXTURESTAGES) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kSetTexture)) return hr;
  TQoSurface* s = texture ? TQoSurface::From(texture) : nullptr;
  if (s && (!(s->Caps().dwCaps & DDSCAPS_TEXTURE) || !s->Layout().IsValid())) return DDERR_INVALIDPARAMS;
  if (s != mTextures[stage]) DrawDeferred();
  if (s) s->AddRef();
  if (mTextures[stage]) mTextures[stage]->Release();
  mTextures[stage] = s;
  return D3D_OK;
}

HRESULT TQoDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= D3D_MAXTEXTURESTAGES || DWORD(type) >= D3D_MAXTEXTURESTAGESTATES) return DDERR_INVALIDPARAMS;
  *value = mStageStates[stage][type];
  return D3D_OK;
}

HRESULT TQoDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= D3D_MAXTEXTURESTAGES || DWORD(type) >= D3D_MAXTEXTURESTAGESTATES) return DDERR_INVALIDPARAMS;
  if (mStageStates[stage][type] != value) DrawDeferred();
  mStageStates[stage][type] = value;
  if (type == D3DTSS_ADDRESS) mStageStates[stage][D3DTSS_ADDRESSU] = mStageStates[stage][D3DTSS_ADDRESSV] = value;
  return D3D_OK;
}

// --- drawing ---

bool TQoDevice::BuildState(TQoRasterState* st) const {
  const DWORD* rs = mRenderStates;
  const DWORD* ts = mStageStates[0];
  st->target = mTarget->Pixels();
  st->targetPitch = int(mTarget->Pitch());
  st->targetLayout = mTarget->Layout();
  if (!st->targetLayout.IsValid()) return false;
  st->clipLeft = int(mViewport.dwX);
  st->clipTop = int(mViewport.dwY);
  st->clipRight = int(std::min<uint64_t>(uint64_t(mViewport.dwX) + mViewport.dwWidth, mTarget->Width()));
  st->clipBottom = int(std::min<uint64_t>(uint64_t(mViewport.dwY) + mViewport.dwHeight, mTarget->Height()));
  if (TQoSurface* z = mTarget->AttachedZBuffer()) {
    TQoDepthLayout dl = TQoDepthLayout::From(z->Format());
    if (dl.bytes && !z->Lost()) {
      st->depth = z->Pixels();
      st->depthPitch = int(z->Pitch());
      st->depthBytes = dl.bytes;
      st->depthMax = dl.maxValue;
      st->clipRight = std::min(st->clipRight, int(z->Width()));
      st->clipBottom = std::min(st->clipBottom, int(z->Height()));
    }
  }
  st->zTest = st->depth && rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
  st->zWrite = st->zTest && rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  st->zFunc = rs[D3DRENDERSTATE_ZFUNC];
  if (!st->zTest) st->depth = nullptr;

  TQoSurface* tex = mTextures[0];
  const bool stageOn = ts[D3DTSS_COLOROP] != D3DTOP_DISABLE;
  st->textured = stageOn && tex && tex->Layout().IsValid() && tex != mTarget;
  if (st->textured) {
    st->texture.pixels = tex->Pixels();
    st->texture.width = int(tex->Width());
    st->texture.height = int(tex->Height());
    st->texture.pitch = int(tex->Pitch());
    st->texture.layout = tex->Layout();
  }
  st->magLinear = ts[D3DTSS_MAGFILTER] >= D3DTFG_LINEAR;
  st->minLinear = ts[D3DTSS_MINFILTER] >= D3DTFN_LINEAR;
  st->addressU = ts[D3DTSS_ADDRESSU];
  st->addressV = ts[D3DTSS_ADDRESSV];
  if (stageOn) {
    st->colorOp = ts[D3DTSS_COLOROP];
    st->colorArg1 = ts[D3DTSS_COLORARG1];
    st->colorArg2 = ts[D3DTSS_COLORARG2];
    st->alphaOp = ts[D3DTSS_ALPHAOP];
    st->alphaArg1 = ts[D3DTSS_ALPHAARG1];
    st->alphaArg2 = ts[D3DTSS_ALPHAARG2];
  } else {  // no stage: the diffuse colour passes through
    st->colorOp = st->alphaOp = D3DTOP_SELECTARG1;
    st->colorArg1 = st->alphaArg1 = D3DTA_DIFFUSE;
  }
  st->textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
  st->blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  st->srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
  st->destBlend = rs[D3DRENDERSTATE_DESTBLEND];
  st->alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  st->alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
  st->alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;
  st->gouraud = rs[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
  st->specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
  st->cullMode = rs[D3DRENDERSTATE_CULLMODE];
  return st->clipLeft < st->clipRight && st->clipTop < st->clipBottom;
}

void TQoDevice::ProcessVertices(DWORD fvf, const void* vertices, DWORD count, int parts, DWORD base,
                                TQoReach* reach) {
  // Grown only: the lists that join others come after them, and clearing what is
  // written next would cost as much as writing it.
  mVertexCount = size_t(base) + count;
  if (mVertices.size() < mVertexCount) {
    mVertices.resize(mVertexCount);
    mScreenX.resize(mVertexCount);
    mScreenY.resize(mVertexCount);
  }
  mTransformed = fvf == D3DFVF_TLVERTEX;
  const D3DMATRIX m = Multiply(Multiply(mWorld, mView), mProjection);
  std::vector<TQoReach> reaches(reach ? size_t(parts) : 0);
  auto part = [&](int k) {
    const DWORD from = base + DWORD(uint64_t(count) * unsigned(k) / unsigned(parts));
    const DWORD to = base + DWORD(uint64_t(count) * unsigned(k + 1) / unsigned(parts));
    TransformVertices(fvf, vertices, m, from, to, base);
    ScreenPositions(from, to);
    if (reach)
      for (DWORD i = from; i < to; ++i) reaches[size_t(k)].Add(mScreenX[i], mScreenY[i]);
  };
  if (parts > 1) QoRunBands(parts, part);
  else part(0);
  for (const TQoReach& r : reaches) reach->Join(r);
}

void TQoDevice::ScreenPositions(DWORD from, DWORD to) {
  const bool far = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
  // Taken once: the stores below might otherwise be the viewport's, read again each time.
  const TScreenMap map = ScreenMap();
  const bool transformed = mTransformed;
  const TClipVertex* vertices = mVertices.data();
  float* xs = mScreenX.data();
  float* ys = mScreenY.data();
  for (DWORD i = from; i < to; ++i) {
    const TClipVertex& v = vertices[i];
    if (transformed) {
      xs[i] = v.x, ys[i] = v.y;
    } else if (v.z >= 0 && v.w > 1e-6f && (!far || v.z <= v.w)) {
      ProjectXY(v, map, &xs[i], &ys[i]);
    } else {
      xs[i] = ys[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
}

void TQoDevice::TransformVertices(DWORD fvf, const void* vertices, const D3DMATRIX& m, DWORD from, DWORD to,
                                  DWORD base) {
#if defined(__SSE2__)
  if (fvf == D3DFVF_LVERTEX) return TransformLitVertices(vertices, m, from, to, base);
#endif
  const bool lighting = fvf == D3DFVF_VERTEX && mRenderStates[D3DRENDERSTATE_LIGHTING] != 0;
  for (DWORD i = from; i < to; ++i) {
    TClipVertex& o = mVertices[i];
    const uint8_t* p = static_cast<const uint8_t*>(vertices) + size_t(i - base) * 32;
    std::fill(o.attr, o.attr + kAttrCount, 0.0f);
    if (fvf == D3DFVF_TLVERTEX) {
      D3DTLVERTEX v;
      std::memcpy(&v, p, sizeof v);
      o.x = v.sx, o.y = v.sy, o.z = v.sz, o.w = v.rhw;
      UnpackColor(v.color, o.attr + kAttrDiffuse, true);
      UnpackColor(v.specular, o.attr + kAttrSpecular, false);
      o.attr[kAttrU] = v.tu, o.attr[kAttrV] = v.tv;
      continue;
    }
    float pos[3], uv[2];
    std::memcpy(pos, p, 12);
    std::memcpy(uv, p + 24, 8);
    o.x = pos[0] * m._11 + pos[1] * m._21 + pos[2] * m._31 + m._41;
    o.y = pos[0] * m._12 + pos[1] * m._22 + pos[2] * m._32 + m._42;
    o.z = pos[0] * m._13 + pos[1] * m._23 + pos[2] * m._33 + m._43;
    o.w = pos[0] * m._14 + pos[1] * m._24 + pos[2] * m._34 + m._44;
    o.attr[kAttrU] = uv[0], o.attr[kAttrV] = uv[1];
    if (fvf == D3DFVF_LVERTEX) {
      D3DLVERTEX v;
      std::memcpy(&v, p, sizeof v);
      UnpackColor(v.color, o.attr + kAttrDiffuse, true);
      UnpackColor(v.specular, o.attr + kAttrSpecular, false);
      continue;
    }
    if (!lighting) {  // unlit vertices without a colour are white
      for (int k = 0; k < 4; ++k) o.attr[kAttrDiffuse + k] = 255.0f;
      continue;
    }
    // Lighting in world space.
    float normal[3];
    std::memcpy(normal, p + 12, 12);
    const D3DMATRIX& w = mWorld;
    float wp[3] = {pos[0] * w._11 + pos[1] * w._21 + pos[2] * w._31 + w._41,
                   pos[0] * w._12 + pos[1] * w._22 + pos[2] * w._32 + w._42,
                   pos[0] * w._13 + pos[1] * w._23 + pos[2] * w._33 + w._43};
    float n[3] = {normal[0] * w._11 + normal[1] * w._21 + normal[2] * w._31,
                  normal[0] * w._12 + normal[1] * w._22 + normal[2] * w._32,
                  normal[0] * w._13 + normal[1] * w._23 + normal[2] * w._33};
    Normalize(n);
    const D3DMATERIAL7& mat = mMaterial;
    float ambient[3];
    UnpackColor(mRenderStates[D3DRENDERSTATE_AMBIENT], ambient, false);  // b, g, r bytes
    float amb[3] = {ambient[2] / 255.0f, ambient[1] / 255.0f, ambient[0] / 255.0f};  // r, g, b
    float dif[3] = {0, 0, 0};
    for (const auto& [index, l] : mLights) {
      if (!l.enabled) continue;
      const D3DLIGHT7& L = l.light;
      amb[0] += L.dcvAmbient.r, amb[1] += L.dcvAmbient.g, amb[2] += L.dcvAmbient.b;
      float dir[3];
      float atten = 1.0f;
      if (L.dltType == D3DLIGHT_DIRECTIONAL) {
        dir[0] = -L.dvDirection.x, dir[1] = -L.dvDirection.y, dir[2] = -L.dvDirection.z;
        Normalize(dir);
      } else {
        dir[0] = L.dvPosition.x - wp[0], dir[1] = L.dvPosition.y - wp[1], dir[2] = L.dvPosition.z - wp[2];
        float d = std::sqrt(Dot(dir, dir));
        if (L.dvRange > 0 && d > L.dvRange) continue;
        Normalize(dir);
        float denom = L.dvAttenuation0 + L.dvAttenuation1 * d + L.dvAttenuation2 * d * d;
        atten = denom > 1e-20f ? 1.0f / denom : 1.0f;
        if (L.dltType == D3DLIGHT_SPOT) {
          float axis[3] = {L.dvDirection.x, L.dvDirection.y, L.dvDirection.z};
          Normalize(axis);
          float rho = -Dot(dir, axis);
          float ct = std::cos(L.dvTheta * 0.5f), cp = std::cos(L.dvPhi * 0.5f);
          if (rho <= cp) continue;
          if (rho < ct && ct > cp) atten *= std::pow((rho - cp) / (ct - cp), L.dvFalloff > 0 ? L.dvFalloff : 1.0f);
        }
      }
      float nl = std::max(0.0f, Dot(n, dir)) * atten;
      dif[0] += L.dcvDiffuse.r * nl, dif[1] += L.dcvDiffuse.g * nl, dif[2] += L.dcvDiffuse.b * nl;
    }
    float rgb[3] = {mat.emissive.r + mat.ambient.r * amb[0] + mat.diffuse.r * dif[0],
                    mat.emissive.g + mat.ambient.g * amb[1] + mat.diffuse.g * dif[1],
                    mat.emissive.b + mat.ambient.b * amb[2] + mat.diffuse.b * dif[2]};
    o.attr[kAttrDiffuse + 0] = std::clamp(rgb[2], 0.0f, 1.0f) * 255.0f;
    o.attr[kAttrDiffuse + 1] = std::clamp(rgb[1], 0.0f, 1.0f) * 255.0f;
    o.attr[kAttrDiffuse + 2] = std::clamp(rgb[0], 0.0f, 1.0f) * 255.0f;
    o.attr[kAttrDiffuse + 3] = std::clamp(mat.diffuse.a, 0.0f, 1.0f) * 255.0f;
  }
}

#if defined(__SSE2__)
void TQoDevice::TransformLitVertices(const void* vertices, const D3DMATRIX& m, DWORD from, DWORD to, DWORD base) {
  // Each lane sums its products in the order the other vertex kinds do: the same floats.
  const __m128 row1 = _mm_loadu_ps(&m._11), row2 = _mm_loadu_ps(&m._21);
  const __m128 row3 = _mm_loadu_ps(&m._31), row4 = _mm_loadu_ps(&m._41);
  const __m128i zero = _mm_setzero_si128();
  static_assert(kAttrSpecular + 3 == kAttrU && kAttrU + 1 == kAttrV && kAttrCount == kAttrV + 1);
  for (DWORD i = from; i < to; ++i) {
    TClipVertex& o = mVertices[i];
    D3DLVERTEX v;
    std::memcpy(&v, static_cast<const uint8_t*>(vertices) + size_t(i - base) * 32, sizeof v);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), row1), _mm_mul_ps(_mm_set1_ps(v.y), row2));
    p = _mm_add_ps(_mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(v.z), row3)), row4);
    _mm_storeu_ps(&o.x, p);
    // Colour bytes b, g, r, a and specular b, g, r as floats; the specular's alpha lane
    // lands on u, written after it.
    const __m128i bytes = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(v.specular), int(v.color)), zero);
    _mm_storeu_ps(o.attr + kAttrDiffuse, _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, zero)));
    _mm_storeu_ps(o.attr + kAttrSpecular, _mm_cvtepi32_ps(_mm_unpackhi_epi16(bytes, zero)));
    o.attr[kAttrU] = v.tu;
    o.attr[kAttrV] = v.tv;
  }
}
#endif

TQoRasterVertex TQoDevice::Project(const TClipVertex& v) const {
  TQoRasterVertex r;
  ProjectTo(v, &r);
  return r;
}

void TQoDevice::ProjectTo(const TClipVertex& v, TQoRasterVertex* r) const { ProjectTo(v, ScreenMap(), r); }

void TQoDevice::ProjectTo(const TClipVertex& v, const TScreenMap& map, TQoRasterVertex* r) const {
  // A copy of a known size: moved in registers rather than through a library call.
  static_assert(sizeof r->attr == sizeof v.attr);
  std::memcpy(r->attr, v.attr, sizeof r->attr);
  if (mTransformed) {
    r->x = v.x, r->y = v.y, r->z = v.z, r->rhw = v.w;
    return;
  }
  ProjectXY(v, map, &r->x, &r->y);
  const float rhw = 1.0f / v.w;
  r->z = map.nearZ + v.z * rhw * map.depthZ;
  r->rhw = rhw;
}

TQoDevice::TScreenMap TQoDevice::ScreenMap() const {
  return {float(mViewport.dwX), float(mViewport.dwY), float(mViewport.dwWidth) * 0.5f,
          float(mViewport.dwHeight) * 0.5f, mViewport.dvMinZ, mViewport.dvMaxZ - mViewport.dvMinZ};
}

void TQoDevice::ProjectXY(const TClipVertex& v, const TScreenMap& map, float* x, float* y) {
  const float rhw = 1.0f / v.w;
  *x = map.left + (1.0f + v.x * rhw) * map.halfWidth;
  *y = map.top + (1.0f - v.y * rhw) * map.halfHeight;
}

void TQoDevice::ProjectXY(const TClipVertex& v, float* x, float* y) const {
  if (mTransformed) {
    *x = v.x, *y = v.y;
    return;
  }
  ProjectXY(v, ScreenMap(), x, y);
}

namespace {

// Sutherland-Hodgman against one plane: keeps points where dist >= 0.
template <typename V, typename Dist, typename Lerp>
int ClipPolygon(const V* in, int n, V* out, Dist dist, Lerp lerp) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const V& a = in[i];
    const V& b = in[(i + 1) % n];
    float da = dist(a), db = dist(b);
    if (da >= 0) out[m++] = a;
    if ((da >= 0) != (db >= 0)) out[m++] = lerp(a, b, da / (da - db));
  }
  return m;
}

TQoRasterVertex LerpScreen(const TQoRasterVertex& a, const TQoRasterVertex& b, float t) {
  // Attributes are linear in screen space once divided by w.
  TQoRasterVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.rhw = a.rhw + (b.rhw - a.rhw) * t;
  for (int k = 0; k < kAttrCount; ++k) {
    float pa = a.attr[k] * a.rhw, pb = b.attr[k] * b.rhw;
    r.attr[k] = r.rhw != 0 ? (pa + (pb - pa) * t) / r.rhw : a.attr[k];
  }
  return r;
}

bool Finite(const TQoRasterVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw); }

void RasterPolygon(const TQoRasterState& st, TQoRasterVertex* poly, int n) {
  // Guard band: only triangles reaching far outside are cut, so shared edges of normal
  // geometry stay exact.
  bool inside = true;
  for (int i = 0; i < n; ++i) {
    if (!Finite(poly[i])) return;
    inside = inside && std::fabs(poly[i].x) <= kGuard && std::fabs(poly[i].y) <= kGuard;
  }
  TQoRasterVertex a[16], b[16];
  if (!inside) {
    std::copy(poly, poly + n, a);
    auto plane = [&](auto dist) {
      n = ClipPolygon(a, n, b, dist, LerpScreen);
      std::copy(b, b + n, a);
    };
    plane([](const TQoRasterVertex& v) { return kGuard + v.x; });
    plane([](const TQoRasterVertex& v) { return kGuard - v.x; });
    plane([](const TQoRasterVertex& v) { return kGuard + v.y; });
    plane([](const TQoRasterVertex& v) { return kGuard - v.y; });
    poly = a;
  }
  for (int i = 1; i + 1 < n; ++i) QoRasterTriangle(st, poly[0], poly[i], poly[i + 1]);
}

}  // namespace

void TQoDevice::DrawTriangle(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b,
                             const TClipVertex& c) const {
  TClipVertex in[3] = {a, b, c};
  if (!st.gouraud) {  // flat: the first vertex's colours
    for (int k = 0; k < kAttrU; ++k) in[1].attr[k] = in[2].attr[k] = in[0].attr[k];
  }
  TQoRasterVertex poly[16];
  int n = 3;
  if (mTransformed) {
    for (int i = 0; i < 3; ++i) poly[i] = Project(in[i]);
  } else {
    bool inside = true;
    const bool far = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
    for (const TClipVertex& v : in) inside = inside && v.z >= 0 && v.w > 1e-6f && (!far || v.z <= v.w);
    TClipVertex clipped[16];
    const TClipVertex* src = in;
    if (!inside) {
      TClipVertex tmp[16];
      auto lerp = [](const TClipVertex& p, const TClipVertex& q, float t) {
        TClipVertex r;
        r.x = p.x + (q.x - p.x) * t, r.y = p.y + (q.y - p.y) * t;
        r.z = p.z + (q.z - p.z) * t, r.w = p.w + (q.w - p.w) * t;
        for (int k = 0; k < kAttrCount; ++k) r.attr[k] = p.attr[k] + (q.attr[k] - p.attr[k]) * t;
        return r;
      };
      n = ClipPolygon(in, 3, tmp, [](const TClipVertex& v) { return v.w - 1e-6f; }, lerp);
      n = ClipPolygon(tmp, n, clipped, [](const TClipVertex& v) { return v.z; }, lerp);
      if (far) {
        n = ClipPolygon(clipped, n, tmp, [](const TClipVertex& v) { return v.w - v.z; }, lerp);
        std::copy(tmp, tmp + n, clipped);
      }
      if (n < 3) return;
      src = clipped;
    }
    for (int i = 0; i < n; ++i) poly[i] = Project(src[i]);
  }
  const DWORD fill = mRenderStates[D3DRENDERSTATE_FILLMODE];
  if (fill == D3DFILL_POINT) {
    for (int i = 0; i < n; ++i) QoRasterPoint(st, poly[i]);
  } else if (fill == D3DFILL_WIREFRAME) {
    for (int i = 0; i < n; ++i) QoRasterLine(st, poly[i], poly[(i + 1) % n]);
  } else {
    RasterPolygon(st, poly, n);
  }
}

bool TQoDevice::DrawQuad(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b, const TClipVertex& c,
                         const TClipVertex& d) const {
  TQoQuadPlan plan;
  if (!PlanQuad(st, a, b, c, d, &plan)) return false;
  QoDrawQuadPlan(st, plan);
  return true;
}

bool TQoDevice::PlanQuad(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b, const TClipVertex& c,
                         const TClipVertex& d, TQoQuadPlan* plan) const {
  if (mRenderStates[D3DRENDERSTATE_FILLMODE] != D3DFILL_SOLID) return false;
  const TClipVertex* in[4] = {&a, &b, &c, &d};
  TQoRasterVertex out[4];
  const bool far = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
  const TScreenMap map = ScreenMap();
  for (int i = 0; i < 4; ++i) {
    const TClipVertex& v = *in[i];
    if (!mTransformed && !(v.z >= 0 && v.w > 1e-6f && (!far || v.z <= v.w))) return false;
    ProjectTo(v, map, &out[i]);  // in place: a copy of a returned vertex stalls on its stores
  }
  if (!st.gouraud)
    for (int i = 1; i < 4; ++i) std::copy(out[0].attr, out[0].attr + kAttrU, out[i].attr);
  return QoPlanQuad(st, out[0], out[1], out[2], out[3], plan);
}

HRESULT TQoDevice::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                        const WORD* indices, DWORD indexCount) {
  if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (!FvfSupported(fvf)) return D3DERR_INVALIDVERTEXTYPE;
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
  if (!vertices || vertexCount == 0 || vertexCount > kMaxVertices) return DDERR_INVALIDPARAMS;
  const DWORD count = indices ? indexCount : vertexCount;
  if (indices) {
    if (indexCount == 0 || indexCount > kMaxVertices) return DDERR_INVALIDPARAMS;
    for (DWORD i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  }
  if (mTarget->Lost()) return DDERR_SURFACELOST;
  TQoRasterState st;
  if (!BuildState(&st)) return D3D_OK;
  QoD3DCountTriangles(type, count);
  const int threads = type >= D3DPT_TRIANGLELIST ? QoRasterBands(st.clipBottom - st.clipTop) : 1;
  // Nothing has changed since the lists held back (that would have drawn them): this
  // list joins them when it is one too, in the same vertex format, with room for it.
  const bool joins = mDeferred.active && type == D3DPT_TRIANGLELIST && fvf == mDeferred.fvf &&
                     threads == mDeferred.bands && mVertexCount + vertexCount <= kMaxDeferredVertices &&
                     mDeferred.vertexAt.size() + count <= kMaxDeferredVertices;
  if (!joins) DrawDeferred();
  const DWORD base = joins ? DWORD(mVertexCount) : 0;
  if (joins) st = mDeferred.state;  // its alpha blocks too: the texels cannot have changed
  else mAlphaQuads.Prepare(&st.texture, count);
  // Where the list may draw, to judge whether its sums pay: found on the threads when
  // there are many vertices, else not known (a few vertices are not worth the time).
  TQoReach reach;
  const int parts = vertexCount >= kMinThreadedVertices ? threads : 1;
  ProcessVertices(fvf, vertices, vertexCount, parts, base, parts > 1 ? &reach : nullptr);
  reach.all = reach.all || parts <= 1;
  auto at = [&](DWORD i) -> const TClipVertex& { return mVertices[base + (indices ? indices[i] : i)]; };
  // Vertices i .. i + n - 1 all above or all below the clip rows by more than a pixel on
  // screen: the primitive cannot touch a row, so a band skips it before any set-up.
  auto offRows = [&](const TQoRasterState& st, DWORD i, DWORD n) {
    const float above = float(st.clipTop) - 1.0f, below = float(st.clipBottom) + 1.0f;
    bool allAbove = true, allBelow = true;
    for (DWORD k = i; k < i + n; ++k) {
      const float y = mScreenY[indices ? indices[k] : k];
      allAbove = allAbove && y < above;
      allBelow = allBelow && y > below;
    }
    return allAbove || allBelow;
  };
  // Quads come as (a, b, c) (a, c, d) or as (a, b, c) (b, d, c): a pair that shares an
  // edge is drawn at once when it makes a convex quad, else as its two triangles. Pairs
  // are found by their vertices alone, so the list parses the same from any pair or
  // triangle on: bands and runs of it see the primitives one thread sees.
  auto same = [&](DWORD p, DWORD q) {
    return indices ? indices[p] == indices[q] : std::memcmp(&at(p), &at(q), sizeof(TClipVertex)) == 0;
  };
  auto pairKind = [&](DWORD i) {
    if (i + 5 >= count) return uint32_t(kLoneTriangle);
    return (same(i + 3, i) && same(i + 4, i + 2) ? uint32_t(kSharesFirst) : 0u) |
           (same(i + 3, i + 1) && same(i + 5, i + 2) ? uint32_t(kSharesSecond) : 0u);
  };
  auto drawAll = [&](const TQoRasterState& st) {  // one band, or all rows
    switch (type) {
      case D3DPT_POINTLIST:
        for (DWORD i = 0; i < count; ++i) QoRasterPoint(st, Project(at(i)));
        break;
      case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < count; i += 2) QoRasterLine(st, Project(at(i)), Project(at(i + 1)));
        break;
      case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < count; ++i) QoRasterLine(st, Project(at(i)), Project(at(i + 1)));
        break;
      case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count;) {
          const uint32_t kind = pairKind(i);
          if (kind == kLoneTriangle) {
            if (!offRows(st, i, 3)) DrawTriangle(st, at(i), at(i + 1), at(i + 2));
            i += 3;
            continue;
          }
          if (!offRows(st, i, 6)) {
            TQoQuadPlan plan;
            if (PlanPair(st, kind, at(i), at(i + 1), at(i + 2), at(i + 4), at(i + 5), &plan)) {
              QoDrawQuadPlan(st, plan);
            } else {
              if (!offRows(st, i, 3)) DrawTriangle(st, at(i), at(i + 1), at(i + 2));
              if (!offRows(st, i + 3, 3)) DrawTriangle(st, at(i + 3), at(i + 4), at(i + 5));
            }
          }
          i += 6;
        }
        break;
      case D3DPT_TRIANGLESTRIP:
        for (DWORD i = 0; i + 2 < count; ++i) {
          if (offRows(st, i, 3)) continue;
          if (i & 1) DrawTriangle(st, at(i + 1), at(i), at(i + 2));
          else DrawTriangle(st, at(i), at(i + 1), at(i + 2));
        }
        break;
      case D3DPT_TRIANGLEFAN:
        if (count == 4 && DrawQuad(st, at(0), at(1), at(2), at(3))) break;
        for (DWORD i = 1; i + 1 < count; ++i) DrawTriangle(st, at(0), at(i), at(i + 1));
        break;
      default: break;  // refused above
    }
  };
  // Triangles in bands on several threads; points and lines are too cheap to share.
  const bool large = joins || (threads > 1 && (count >= kMinBandedVertices ||
                                                ScreenArea(type, count, indices) >= kMinBandedPixels));
  const int bands = large ? threads : 1;
  if (bands <= 1) {
    drawAll(st);
  } else if (type == D3DPT_TRIANGLELIST) {
    // Held back, parsed into its primitives: drawn with the lists that follow it.
    if (!mDeferred.active) {
      mDeferred.active = true;
      mDeferred.state = st;
      mDeferred.fvf = fvf;
      mDeferred.bands = bands;
      TQoSurface* held[3] = {mTarget, mTarget->AttachedZBuffer(), mTextures[0]};
      for (int k = 0; k < 3; ++k) {
        if (held[k]) held[k]->AddRef();
        mDeferred.held[k] = held[k];
      }
      tDeferring = this;
    }
    mDeferred.reach.Join(reach);
    const uint32_t first = uint32_t(mDeferred.vertexAt.size());
    mDeferred.vertexAt.resize(first + size_t(count));
    uint32_t* place = mDeferred.vertexAt.data() + first;
    if (indices) for (DWORD i = 0; i < count; ++i) place[i] = base + indices[i];
    else for (DWORD i = 0; i < count; ++i) place[i] = base + i;
    for (DWORD i = 0; i + 2 < count;) {
      const uint32_t kind = pairKind(i);
      mDeferred.primitives.push_back((first + i) << 2 | kind);
      i += kind == kLoneTriangle ? 3 : 6;
    }
  } else {
    // Bands of equal work rather than equal height: effects crowd into a few rows.
    const std::vector<int> edges = QoBalancedBands(RowWeights(st, type, count, indices), st.clipTop, bands);
    QoRunBands(bands, [&](int band) {
      TQoRasterState part = st;
      part.clipTop = edges[size_t(band)];
      part.clipBottom = edges[size_t(band) + 1];
      if (part.clipTop < part.clipBottom) drawAll(part);
    });
  }
  return D3D_OK;
}

bool TQoDevice::PlanPair(const TQoRasterState& st, uint32_t kind, const TClipVertex& a, const TClipVertex& b,
                         const TClipVertex& c, const TClipVertex& e, const TClipVertex& f, TQoQuadPlan* plan) const {
  return ((kind & kSharesFirst) && PlanQuad(st, a, b, c, f, plan)) ||
         ((kind & kSharesSecond) && PlanQuad(st, b, e, c, a, plan));
}

void TQoDevice::DrawDeferred() {
  if (!mDeferred.active) return;
  mDeferred.active = false;
  if (tDeferring == this) tDeferring = nullptr;
  const TQoRasterState& st = mDeferred.state;
  const std::vector<uint32_t>& vertexAt = mDeferred.vertexAt;
  const std::vector<uint32_t>& primitives = mDeferred.primitives;
  // Their area on screen, counted until it is large enough to share.
  double area = 0;
  size_t measured = 0;
  for (; measured < primitives.size() && area < kMinSharedPixels; ++measured) {
    const uint32_t i = primitives[measured] >> 2;
    for (uint32_t t = i; t < i + ((primitives[measured] & 3) == kLoneTriangle ? 3u : 6u); t += 3) {
      const double a = TriangleArea<double>(mScreenX.data(), mScreenY.data(), vertexAt[t], vertexAt[t + 1], vertexAt[t + 2]);
      area += std::isfinite(a) ? a : kMinSharedPixels;  // a cut triangle's area is not known here
    }
  }
  const int bands = area >= kMinSharedPixels || QoRasterThreadsFixed() ? mDeferred.bands : 1;
  // The pixels the lists draw, from those measured.
  const double pixels = measured > 0 ? area * double(primitives.size()) / double(measured) : 0;
  if (bands <= 1) DrawHeld(st, 0, primitives.size(), nullptr);
  else if (!QoDrawsSums(st) || !(QoRasterThreadsFixed() || QoSumsPay(mDeferred.reach, st, pixels, bands)) ||
           !DrawSums(bands))
    DrawInBands(bands);
  mDeferred.vertexAt.clear();
  mDeferred.primitives.clear();
  mDeferred.reach = TQoReach();
  for (TQoSurface*& s : mDeferred.held) {
    if (s) s->Release();
    s = nullptr;
  }
}

void TQoDevice::DrawHeld(const TQoRasterState& st, size_t from, size_t to, TQoReach* reach) const {
  const std::vector<uint32_t>& vertexAt = mDeferred.vertexAt;
  const std::vector<uint32_t>& primitives = mDeferred.primitives;
  auto at = [&](uint32_t place) -> const TClipVertex& { return mVertices[vertexAt[place]]; };
  TQoQuadPlan plan;
  for (size_t k = from; k < to; ++k) {
    const uint32_t i = primitives[k] >> 2, kind = primitives[k] & 3;
    if (reach)
      for (uint32_t t = i; t < i + (kind == kLoneTriangle ? 3u : 6u); ++t) reach->Add(mScreenX[vertexAt[t]], mScreenY[vertexAt[t]]);
    if (kind != kLoneTriangle && PlanPair(st, kind, at(i), at(i + 1), at(i + 2), at(i + 4), at(i + 5), &plan)) {
      QoDrawQuadPlan(st, plan);
      continue;
    }
    DrawTriangle(st, at(i), at(i + 1), at(i + 2));
    if (kind != kLoneTriangle) DrawTriangle(st, at(i + 3), at(i + 4), at(i + 5));
  }
}

bool TQoDevice::DrawSums(int threads) {
  const TQoRasterState& st = mDeferred.state;
  mSums.Prepare(threads, int(mTarget->Width()), int(mTarget->Height()));
  const int images = mSums.Images();
  if (images < 2) return false;
  const size_t count = mDeferred.primitives.size();
  // Runs of the lists, handed out one at a time: a thread that starts late takes fewer.
  const size_t per = std::max<size_t>(kMinSumRun, count / (size_t(images) * kSumRunsPerThread));
  const size_t runs = (count + per - 1) / per;
  std::atomic<size_t> next{0};
  QoRunBands(images, [&](int k) {
    const TQoRasterState into = mSums.Into(st, k);
    TQoReach reach;
    for (size_t run; (run = next.fetch_add(1, std::memory_order_relaxed)) < runs;)
      DrawHeld(into, run * per, std::min(count, (run + 1) * per), &reach);
    mSums.Touch(k, reach, into);
  }, true);
  const int top = mSums.Top(), rows = mSums.Bottom() - top;
  const int parts = std::clamp(rows / kMinBandRows, 1, threads);
  QoRunBands(parts, [&](int part) {
    mSums.AddTo(st, top + int(int64_t(rows) * part / parts), top + int(int64_t(rows) * (part + 1) / parts));
  });
  mSums.Reset();
  return true;
}

void TQoDevice::DrawInBands(int bands) {
  const TQoRasterState& st = mDeferred.state;
  const std::vector<uint32_t>& vertexAt = mDeferred.vertexAt;
  const std::vector<uint32_t>& primitives = mDeferred.primitives;
  auto at = [&](uint32_t place) -> const TClipVertex& { return mVertices[vertexAt[place]]; };
  // Runs of the lists are set up on the threads at once: every quad planned once, each
  // primitive noted with the clip rows it may reach and its work added to theirs. The
  // rows are then cut into bands by that work, and each band draws the primitives that
  // reach its rows, in the lists' order.
  const int rows = st.clipBottom - st.clipTop;
  // Runs several to a thread, so threads that finish early take more.
  const int runs = bands * kRunsPerThread;
  mPlannedRuns.resize(size_t(runs));
  QoRunBands(runs, [&](int run) {
    TPlannedRun& out = mPlannedRuns[size_t(run)];
    out.planned = 0;
    out.primitives.clear();
    // Notes the primitive on the clip rows [top, bottom) within the clip rectangle, each
    // row bringing `width` pixels and a row's fixed work.
    auto note = [&](uint32_t i, int32_t plan, int top, int bottom, float width) {
      top = std::max(top, st.clipTop);
      bottom = std::min(bottom, st.clipBottom);
      if (top >= bottom) return;
      const int64_t perRow = kRowWork + int64_t(std::clamp(width, 0.0f, float(st.clipRight - st.clipLeft)));
      out.primitives.push_back({i, plan, top, bottom, perRow});
    };
    // The triangles from place i on: their screen rows and mean width per row.
    struct TOutline {
      float top = INFINITY, bottom = -INFINITY, area = 0;
    };
    auto outline = [&](uint32_t i, int triangles) {
      TOutline o;
      for (uint32_t t = i; t < i + 3 * uint32_t(triangles); t += 3) {
        const uint32_t a = vertexAt[t], b = vertexAt[t + 1], c = vertexAt[t + 2];
        o.top = std::min({o.top, mScreenY[a], mScreenY[b], mScreenY[c]});
        o.bottom = std::max({o.bottom, mScreenY[a], mScreenY[b], mScreenY[c]});
        o.area += TriangleArea<float>(mScreenX.data(), mScreenY.data(), a, b, c);
      }
      return o;
    };
    auto width = [](const TOutline& o) { return o.area / std::max(o.bottom - o.top, 1.0f); };
    // As offRows: a triangle reaches every row within a pixel of its screen rows, all of
    // them when a row is not known before clipping.
    auto noteTriangle = [&](uint32_t i) {
      const TOutline o = outline(i, 1);
      if (std::isnan(o.area)) return note(i, -1, st.clipTop, st.clipBottom, 0);
      note(i, -1, int(std::max(std::floor(o.top) - 2.0f, float(st.clipTop))),
           int(std::min(std::ceil(o.bottom) + 2.0f, float(st.clipBottom))), width(o));
    };
    const size_t from = primitives.size() * size_t(run) / size_t(runs);
    const size_t to = primitives.size() * size_t(run + 1) / size_t(runs);
    for (size_t k = from; k < to; ++k) {
      const uint32_t i = primitives[k] >> 2, kind = primitives[k] & 3;
      if (kind == kLoneTriangle) {
        noteTriangle(i);
        continue;
      }
      // Plans are kept from draw to draw: a new one would be cleared first.
      if (out.planned == out.plans.size()) out.plans.emplace_back();
      TQoQuadPlan& plan = out.plans[out.planned];
      if (!PlanPair(st, kind, at(i), at(i + 1), at(i + 2), at(i + 4), at(i + 5), &plan)) {
        noteTriangle(i);
        noteTriangle(i + 3);
      } else if (!plan.empty) {
        note(i, int32_t(out.planned++), plan.top, plan.bottom, width(outline(i, 2)));
      }
    }
  }, true);
  // A band sets up each primitive it draws: those starting in it (counted on their
  // first row) and those crossing its top edge (the cut, counted where the edge goes).
  // The change, from each clip row to the next, of the work the primitives bring and of
  // how many reach the row; and how many start on each row.
  std::vector<int64_t> workChange(size_t(rows) + 1, 0);
  std::vector<int32_t> reachingChange(size_t(rows) + 1, 0), startingOn(size_t(rows) + 1, 0);
  for (const TPlannedRun& run : mPlannedRuns)
    for (const TPlannedPrimitive& p : run.primitives) {
      const size_t top = size_t(p.top - st.clipTop), bottom = size_t(p.bottom - st.clipTop);
      workChange[top] += p.rowWork;
      workChange[bottom] -= p.rowWork;
      ++reachingChange[top];
      --reachingChange[bottom];
      ++startingOn[top];
    }
  std::vector<uint32_t> weights(static_cast<size_t>(rows)), cuts(static_cast<size_t>(rows));
  int64_t work = 0, reaching = 0;
  for (int row = 0; row < rows; ++row) {
    work += workChange[size_t(row)];
    reaching += reachingChange[size_t(row)];
    const int64_t starting = startingOn[size_t(row)];
    weights[size_t(row)] = uint32_t(std::min<int64_t>(work + starting * kPrimitiveWork, UINT32_MAX));
    cuts[size_t(row)] = uint32_t(std::min<int64_t>((reaching - starting) * kPrimitiveWork, UINT32_MAX));
  }
  // Two bands a thread: a thread that starts late (the machine busy with other work)
  // leaves more of its share to the others.
  const int drawBands = std::min(bands * kBandsPerThread, std::max(bands, rows / kMinBandRows));
  const std::vector<int> edges = QoBalancedBands(weights, cuts, st.clipTop, drawBands);
  QoRunBands(drawBands, [&](int band) {
    TQoRasterState part = st;
    part.clipTop = edges[size_t(band)];
    part.clipBottom = edges[size_t(band) + 1];
    if (part.clipTop >= part.clipBottom) return;
    auto reaches = [&](const TPlannedPrimitive& p) { return p.bottom > part.clipTop && p.top < part.clipBottom; };
    for (const TPlannedRun& run : mPlannedRuns) {
      const std::vector<TPlannedPrimitive>& list = run.primitives;
      size_t k = 0;
      while (k < list.size() && !reaches(list[k])) ++k;
      while (k < list.size()) {
        size_t next = k + 1;
        while (next < list.size() && !reaches(list[next])) ++next;
        // The next plan was written on another thread: fetched while this one draws.
        if (next < list.size() && list[next].plan >= 0) {
          const char* plan = reinterpret_cast<const char*>(&run.plans[size_t(list[next].plan)]);
          for (size_t line = 0; line < sizeof(TQoQuadPlan); line += 64) __builtin_prefetch(plan + line);
        }
        const TPlannedPrimitive& p = list[k];
        if (p.plan >= 0) QoDrawQuadPlan(part, run.plans[size_t(p.plan)]);
        else DrawTriangle(part, at(p.first), at(p.first + 1), at(p.first + 2));
        k = next;
      }
    }
  }, false);
}


double TQoDevice::ScreenArea(D3DPRIMITIVETYPE type, DWORD count, const WORD* indices) const {
  double area = 0;
  ForEachTriangle(type, count, indices, [&](DWORD a, DWORD b, DWORD c) {
    const double t = TriangleArea<double>(mScreenX.data(), mScreenY.data(), a, b, c);
    if (std::isfinite(t)) area += t;  // a cut triangle's area is not known here
  });
  return area;
}

std::vector<uint32_t> TQoDevice::RowWeights(const TQoRasterState& st, D3DPRIMITIVETYPE type, DWORD count,
                                            const WORD* indices) const {
  const int rows = st.clipBottom - st.clipTop;
  std::vector<int64_t> change(size_t(rows) + 1, 0);
  auto row = [&](float y) { return int(std::clamp(y - float(st.clipTop), 0.0f, float(rows))); };
  ForEachTriangle(type, count, indices, [&](DWORD a, DWORD b, DWORD c) {
    const float ya = mScreenY[a], yb = mScreenY[b], yc = mScreenY[c];
    int from = 0, to = rows;
    if (std::isfinite(ya) && std::isfinite(yb) && std::isfinite(yc)) {
      from = row(std::floor(std::min({ya, yb, yc})));
      to = row(std::ceil(std::max({ya, yb, yc})) + 1.0f);
    }
    ++change[size_t(from)];
    --change[size_t(to)];
  });
  std::vector<uint32_t> weights(static_cast<size_t>(rows));
  int64_t crossing = 0;
  for (int r = 0; r < rows; ++r) weights[size_t(r)] = uint32_t(crossing += change[size_t(r)]);
  return weights;
}

HRESULT TQoDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, DWORD) {
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kDrawPrimitive)) return hr;
  return Draw(type, fvf, vertices, count, nullptr, 0);
}

HRESULT TQoDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD vertexCount,
                                        WORD* indices, DWORD indexCount, DWORD) {
  if (HRESULT hr = QoD3DFault(TQoD3DCall::kDrawIndexedPrimitive)) return hr;
  if (!indices) return DDERR_INVALIDPARAMS;
  return Draw(type, fvf, vertices, vertexCount, indices, indexCount);
}
