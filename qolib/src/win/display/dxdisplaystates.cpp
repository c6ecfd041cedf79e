// Render states: the blend table and texture stages, the simple switches, transforms,
// projections and the renderer options.
#include <cmath>
#include <cstring>

#include "core/base/log.h"
#include "platform/ddraw/d3dx.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxdisplayhandler.h"

namespace {

// Copies element by element without transposing: m[1].z lands in out(1, 2). The transform setters
// below hand TMat4 to the device this way, so TMat4 must already follow Direct3D's row-vector
// layout, with the translation in the last row.
D3DMATRIX ToDevice(const TMat4& m) {
  D3DXMATRIX out;
  for (int row = 0; row < 4; ++row) {
    out(row, 0) = m[row].x;
    out(row, 1) = m[row].y;
    out(row, 2) = m[row].z;
    out(row, 3) = m[row].w;
  }
  return out;
}

// The exact inverse of ToDevice, so a matrix read back through ReadTransform and set again reaches
// the device with the same elements.
TMat4 FromDevice(const D3DMATRIX& d) {
  const D3DXMATRIX m(d);
  TMat4 out;
  for (int row = 0; row < 4; ++row) out[row] = TVec4(m(row, 0), m(row, 1), m(row, 2), m(row, 3));
  return out;
}

}  // namespace

// Records the mode before anything else, so SetColorWrite and SetTexture can replay it later. Each
// case sets the source and destination factors for the mode, and ApplyTextureStages then picks the
// texture arguments that those factors expect. The two must change together.
void TDXDisplayHandler::SetBlendMode(i32 mode) {
  TDXDisplayData& d = *mData;
  d.mBlendMode = mode;
  // While colour writes are off the real factors are withheld: where blending is enabled, ZERO and
  // ONE keep the destination pixel as it is. The mode stays in mBlendMode, and SetColorWrite(true)
  // calls back in here to install its proper factors.
  if (!d.mColorWrite) {
    SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO, __LINE__);
    SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, __LINE__);
    return;
  }
  // True while drawing into a texture in target mode 4, where the back surface collects alpha
  // values as grey colour instead of the picture itself.
  const bool rt4 = d.mTargetTexture && d.mTargetMode == 4;
  switch (mode) {
    case 0:
      SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, __LINE__);
      // Under rt4 the stages feed alpha in as colour and force the source alpha to 1, so SRCALPHA
      // with ONE adds coverage: 0.5 drawn over 0.25 leaves 0.75. The ordinary case is the usual
      // mix, source * a + destination * (1 - a).
      SetRenderState(D3DRENDERSTATE_DESTBLEND, rt4 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, __LINE__);
      SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1, __LINE__);
      break;
    case 1:
      // The factors are left alone because they have no effect with blending off. The other cases
      // must therefore switch ALPHABLENDENABLE back on themselves.
      SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0, __LINE__);
      break;
    case 2:
      SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, __LINE__);
      SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, __LINE__);
      SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1, __LINE__);
      break;
    case 3:
      if (rt4) {
        SetRenderState(D3DRENDERSTATE_SRCBLEND, d.mNewSubtractive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA, __LINE__);
        SetRenderState(D3DRENDERSTATE_DESTBLEND, d.mNewSubtractive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, __LINE__);
      } else {
        // Darkens the destination by the source colour: destination * (1 - source). A source of
        // 0.25 over 0.8 gives 0.6, and a black source changes nothing.
        SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO, __LINE__);
        SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR, __LINE__);
      }
      SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1, __LINE__);
      break;
    case 4:
      // Multiplies the destination by the source colour, so 0.5 over 0.8 gives 0.4 and a white
      // source changes nothing.
      SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO, __LINE__);
      SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCCOLOR, __LINE__);
      SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1, __LINE__);
      break;
    // An unknown mode keeps the factors of the previous one, yet it is still stored and still
    // passed to ApplyTextureStages, which treats it as an ordinary textured mode.
    default:
      break;
  }
  ApplyTextureStages(mode);
}

// Chooses where colour and alpha come from before blending. The result depends on the mode, on the
// target mode, on whether the renderer link holds a texture and on the two mNew flags, so it has
// to run again when one of them changes. SetBlendMode and SetTexture both end here.
void TDXDisplayHandler::ApplyTextureStages(i32 mode) {
  TDXDisplayData& d = *mData;
  // Opaque white serves as a constant 1. Selecting TFACTOR below gives full alpha whatever the
  // texture or vertex colour holds.
  SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFFu, __LINE__);
  const bool rt4 = d.mTargetTexture && d.mTargetMode == 4;
  if (rt4) {
    // The target receives the drawn alpha as colour and stays opaque.
    if (mode == 3 && d.mNewSubtractive) {
      SetStageState(D3DTSS_COLORARG1, D3DTA_TFACTOR, __LINE__);
    } else if (GetDisplayRendererLink().GetTexture()) {
      // ALPHAREPLICATE copies the alpha into red, green and blue, which turns coverage into a grey
      // level that CopyBackBufferAlpha can read from a colour channel. With mNewRenderBlend the
      // vertex alpha is multiplied in: texture 0.5 and diffuse 0.5 give 0.25.
      SetStageState(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, __LINE__);
      if (d.mNewRenderBlend) {
        SetStageState(D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, __LINE__);
        SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE, __LINE__);
      }
    } else {
      // With no texture to sample, the vertex alpha alone is the coverage.
      SetStageState(D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, __LINE__);
      if (d.mNewRenderBlend) SetStageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1, __LINE__);
    }
    if (!d.mNewRenderBlend) SetStageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1, __LINE__);
    SetStageState(D3DTSS_ALPHAARG1, D3DTA_TFACTOR, __LINE__);
    SetStageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, __LINE__);
    return;
  }
  SetStageState(D3DTSS_COLORARG1, D3DTA_TEXTURE, __LINE__);
  // Puts back the argument that the rt4 branch may have set to replicated diffuse alpha; without
  // this, normal drawing after such a target would be tinted by alpha instead of vertex colour. At
  // stage 0, CURRENT reads the diffuse colour.
  if (d.mNewRenderBlend) SetStageState(D3DTSS_COLORARG2, D3DTA_CURRENT, __LINE__);
  SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE, __LINE__);
  // These modes ignore the texture's alpha and output 1. The others multiply texture alpha by the
  // second alpha argument.
  if (mode == 1 || (mode == 3 && d.mNewSubtractive)) {
    SetStageState(D3DTSS_ALPHAARG1, D3DTA_TFACTOR, __LINE__);
    SetStageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, __LINE__);
  } else {
    SetStageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE, __LINE__);
    SetStageState(D3DTSS_ALPHAOP, D3DTOP_MODULATE, __LINE__);
  }
}

// A null reference unbinds the stage. The texture stages are chosen again afterwards because under
// rt4 a textured draw and an untextured one take their alpha from different sources.
void TDXDisplayHandler::SetTexture(const TTextureRef& texture) {
  if (!IsDeviceValid()) return;
  IDirectDrawSurface7* surface = texture ? GetDisplayTextureLink().GetSurface(texture.get()) : nullptr;
  CheckDeviceCall(mData->mDevice->SetTexture(0, surface), __LINE__);
  ApplyTextureStages(mData->mBlendMode);
}

// Works by replaying the current blend mode, which then installs either the mode's own factors or
// the pair that keeps the destination.
void TDXDisplayHandler::SetColorWrite(bool on) {
  mData->mColorWrite = on;
  SetBlendMode(mData->mBlendMode);
}

bool TDXDisplayHandler::GetColorWrite() const { return mData->mColorWrite; }

// The flag is kept beside the device state so that GetZWrite can report the last requested value
// without asking the device. SetZEnable follows the same pattern.
void TDXDisplayHandler::SetZWrite(bool on) {
  mData->mZWrite = on;
  SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, on ? 1 : 0, __LINE__);
}

bool TDXDisplayHandler::GetZWrite() const { return mData->mZWrite; }

void TDXDisplayHandler::SetZEnable(bool on) {
  mData->mZEnable = on;
  SetRenderState(D3DRENDERSTATE_ZENABLE, on ? D3DZB_TRUE : D3DZB_FALSE, __LINE__);
}

bool TDXDisplayHandler::GetZEnable() const { return mData->mZEnable; }

void TDXDisplayHandler::ClearZBuffer() {
  if (mData->mDevice) mData->mContext->ClearZBuffer(D3DCLEAR_ZBUFFER);
}

void TDXDisplayHandler::SetCullMode(i32 mode) {
  // Values other than 2 and 3 turn culling off, so an unexpected mode shows both faces rather than
  // hiding geometry.
  DWORD cull = mode == 2 ? D3DCULL_CW : mode == 3 ? D3DCULL_CCW : D3DCULL_NONE;
  SetRenderState(D3DRENDERSTATE_CULLMODE, cull, __LINE__);
}

void TDXDisplayHandler::SetShadeMode(i32 mode) {
  SetRenderState(D3DRENDERSTATE_SHADEMODE, mode == 2 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT, __LINE__);
}

void TDXDisplayHandler::SetTextureFilter(i32 filter) {
  // Unknown filters leave the current sampling untouched; there is no fallback to point or linear.
  if (filter != 0 && filter != 1) return;
  const bool point = filter == 0;
  SetStageState(D3DTSS_MINFILTER, point ? D3DTFN_POINT : D3DTFN_LINEAR, __LINE__);
  SetStageState(D3DTSS_MAGFILTER, point ? D3DTFG_POINT : D3DTFG_LINEAR, __LINE__);
  SetStageState(D3DTSS_MIPFILTER, point ? D3DTFP_POINT : D3DTFP_LINEAR, __LINE__);
}

void TDXDisplayHandler::SetTextureAddressMode(i32 u, i32 v) {
  auto address = [](i32 mode) -> DWORD {
    return mode == 1 ? D3DTADDRESS_WRAP : mode == 2 ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP;
  };
  SetStageState(D3DTSS_ADDRESSU, address(u), __LINE__);
  SetStageState(D3DTSS_ADDRESSV, address(v), __LINE__);
}

void TDXDisplayHandler::SetAmbient(const TColor& colour) {
  SetRenderState(D3DRENDERSTATE_AMBIENT, TColor32(colour).GetArgb(), __LINE__);
}

void TDXDisplayHandler::SetMaterial(const TDXMaterial& material) {
  if (!mData->mDevice) return;
  D3DMATERIAL7 m;
  // A raw byte copy: TDXMaterial must match D3DMATERIAL7 in field order and be at least as large.
  // Changing either layout breaks this without a compile error.
  std::memcpy(&m, &material, sizeof m);
  CheckDeviceCall(mData->mDevice->SetMaterial(&m), __LINE__);
}

// A null light switches the slot off. Otherwise the slot is enabled first and filled afterwards,
// and a failed SetLight disables it again so that it does not stay lit with stale or default
// parameters.
void TDXDisplayHandler::SetLight(i32 index, const TDXLight* light) {
  IDirect3DDevice7* device = mData->mDevice;
  if (!device) return;
  if (!light) {
    CheckDeviceCall(device->LightEnable(DWORD(index), FALSE), __LINE__);
    return;
  }
  HRESULT result = device->LightEnable(DWORD(index), TRUE);
  if (result != 0) {
    CheckDeviceCall(result, __LINE__);
    return;
  }
  auto colour = [](const TColor& c) { return D3DCOLORVALUE{c.r, c.g, c.b, c.a}; };
  D3DLIGHT7 d{};
  // Any type other than 1 or 2 becomes a directional light.
  d.dltType = light->type == 1 ? D3DLIGHT_POINT : light->type == 2 ? D3DLIGHT_SPOT : D3DLIGHT_DIRECTIONAL;
  d.dcvDiffuse = colour(light->diffuse);
  d.dcvSpecular = colour(light->specular);
  d.dcvAmbient = colour(light->ambient);
  d.dvPosition = D3DVECTOR{light->position.x, light->position.y, light->position.z};
  d.dvDirection = D3DVECTOR{light->direction.x, light->direction.y, light->direction.z};
  d.dvRange = light->range;
  d.dvAttenuation0 = light->attenuation0;
  d.dvAttenuation1 = light->attenuation1;
  d.dvAttenuation2 = light->attenuation2;
  d.dvTheta = light->theta;
  d.dvPhi = light->phi;
  d.dvFalloff = 1.0f;
  result = device->SetLight(DWORD(index), &d);
  if (result != 0) {
    CheckDeviceCall(result, __LINE__);
    device->LightEnable(DWORD(index), FALSE);
  }
}

void TDXDisplayHandler::SetWorldMatrix(const TMat4& m) {
  if (!mData->mDevice) return;
  D3DMATRIX d = ToDevice(m);
  CheckDeviceCall(mData->mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &d), __LINE__);
}

void TDXDisplayHandler::SetViewMatrix(const TMat4& m) {
  if (!mData->mDevice) return;
  D3DMATRIX d = ToDevice(m);
  CheckDeviceCall(mData->mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &d), __LINE__);
}

void TDXDisplayHandler::SetProjectionMatrix(const TMat4& m) {
  // Stored even without a device, so mProjection holds the last requested matrix, and the dirty
  // flag is raised whether or not the device call succeeds.
  mData->mProjection = m;
  mData->mProjectionDirty = true;
  if (!mData->mDevice) return;
  D3DMATRIX d = ToDevice(m);
  CheckDeviceCall(mData->mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &d), __LINE__);
}

namespace {
// Leaves out untouched when there is no device or the read fails, so callers should initialise the
// matrix they pass in.
void ReadTransform(IDirect3DDevice7* device, D3DTRANSFORMSTATETYPE type, TMat4& out) {
  if (!device) return;
  D3DMATRIX d{};
  if (device->GetTransform(type, &d) == D3D_OK) out = FromDevice(d);
}
}  // namespace

void TDXDisplayHandler::GetWorldMatrix(TMat4& out) { ReadTransform(mData->mDevice, D3DTRANSFORMSTATE_WORLD, out); }
void TDXDisplayHandler::GetViewMatrix(TMat4& out) { ReadTransform(mData->mDevice, D3DTRANSFORMSTATE_VIEW, out); }
void TDXDisplayHandler::GetProjectionMatrix(TMat4& out) {
  ReadTransform(mData->mDevice, D3DTRANSFORMSTATE_PROJECTION, out);
}

void TDXDisplayHandler::LookAt(const TVec3& eye, const TVec3& at, const TVec3& up) {
  TMat4 view;
  view.LookAt(eye, at, up);
  SetViewMatrix(view);
}

// Builds a projection for the visible part of the viewport, so that clipping by the window or clip
// rectangle crops the picture instead of squeezing it. Must be called again after a viewport or
// clip change, since the angle and offset are computed from the rectangles as they are now.
void TDXDisplayHandler::SetPerspective(f32 nearZ, f32 farZ, f32 fov, f32 aspect) {
  TDXDisplayData& d = *mData;
  if (!d.mDevice) return;
  d.mNear = nearZ;
  d.mFar = farZ;
  const TRect& vp = d.mViewport;
  TRect r;
  r.SetIntersection(vp, d.mWindowRect);
  r.SetIntersection(r, d.mClipRect);
  // An aspect of 0 asks for one derived from the visible area, as height over width: 640 by 480
  // gives 0.75. A zero width leaves it at 0.
  if (aspect == 0.0f && r.GetWidth() != 0) aspect = static_cast<f32>(r.GetHeight()) / static_cast<f32>(r.GetWidth());
  f32 k = vp.GetHeight() != 0 ? static_cast<f32>(r.GetHeight()) / static_cast<f32>(vp.GetHeight()) : 1.0f;
  // The angle shrinks through its tangent, not linearly, to keep the scale of objects on screen.
  // With 240 of 480 rows visible k is 0.5, and 90 degrees becomes 2 * atan(0.5), about 53 degrees.
  if (k != 1.0f) fov = 2.0f * std::atan(std::tan(fov * 0.5f) * k);
  // The shift of the visible centre, in half-widths of the full viewport. A viewport of 0..640 cut
  // to 0..320 gives (320 - 640 + 0) / 640 = -0.5: the centre moved 160 pixels left, half of 320.
  f32 ox = vp.GetWidth() != 0 ? static_cast<f32>((r.right - vp.right) + (r.left - vp.left)) / vp.GetWidth() : 0.0f;
  f32 oy = vp.GetHeight() != 0 ? static_cast<f32>((r.bottom - vp.bottom) + (r.top - vp.top)) / vp.GetHeight() : 0.0f;
  TMat4 projection;
  projection.PerspectiveFovOffset(nearZ, farZ, fov, aspect, TVec2(ox, oy));
  SetProjectionMatrix(projection);
}

void TDXDisplayHandler::SetOrtho(f32 nearZ, f32 farZ) {
  TDXDisplayData& d = *mData;
  d.mNear = nearZ;
  d.mFar = farZ;
  D3DXMATRIX m;
  // Using the viewport's size as the view volume makes one unit equal one pixel, with the origin
  // at the viewport's centre.
  D3DXMatrixOrthoLH(&m, static_cast<f32>(d.mViewport.GetWidth()), static_cast<f32>(d.mViewport.GetHeight()), nearZ,
                    farZ);
  SetProjectionMatrix(FromDevice(m));
}

void TDXDisplayHandler::SetRendererOption(const TStr& name, const TStr& value) {
  TDXDisplayData& d = *mData;
  // Used by the two antialias options, where a negative number means off. The mNew options below
  // test for non-zero instead, so -1 turns them on.
  bool on = value.ToInt() > 0;
  if (name == "antialias") {
    d.mAntialias = on;
    SetRenderState(D3DRENDERSTATE_ANTIALIAS, on ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE, __LINE__);
  } else if (name == "hint_antialias") {
    d.mHintAntialias = on;
  } else if (name == "new_subtractive") {
    // Changes the flag alone. Blend factors and stages already on the device stay until
    // SetBlendMode runs again.
    d.mNewSubtractive = value.ToInt() != 0;
  } else if (name == "new_render_blend") {
    d.mNewRenderBlend = value.ToInt() != 0;
  }
}

TStr TDXDisplayHandler::GetRendererOption(const TStr& name) const {
  const TDXDisplayData& d = *mData;
  auto flag = [](bool on) { return TStr(on ? "1" : "0"); };
  if (name == "antialias") return flag(d.mAntialias);
  if (name == "hint_antialias") return flag(d.mHintAntialias);
  if (name == "new_subtractive") return flag(d.mNewSubtractive);
  // Computed from the display state rather than stored; SetRendererOption has no matching name and
  // ignores it. Unrecognised names give an empty string, which differs from "0".
  if (name == "16bitmode") return flag(d.mLowMemoryVideo || d.mBitDepth == 16 || d.mBitDepth == 15);
  return TStr("");
}

f32 TDXDisplayHandler::GetTexelOffset() const { return mData->mTexelOffset; }
