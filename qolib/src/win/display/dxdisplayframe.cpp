// Frames (scene begin and end, presenting) and vertex and rectangle drawing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/log.h"
#include "platform/ddraw/d3dx.h"
#include "platform/ddraw/rasterbands.h"
#include "win/display/directx.h"
#include "win/display/displaylinks.h"
#include "win/display/dxcursor.h"
#include "win/display/dxdisplayhandler.h"
#include "win/shell/settings.h"

namespace {

// Vertices of the index-expansion work-around, reused by every draw.
std::vector<D3DLVERTEX>& ExpansionBuffer() {
  // One buffer is shared by all draws and overwritten by each, so its contents last only until the
  // next expanded draw.
  static std::vector<D3DLVERTEX> buffer;
  return buffer;
}

// The most vertices one identity-indexed draw can address with 16-bit indices.
constexpr u32 kMaxIndexedVertices = 65535;

// The leading vertices of a chunk that make whole primitives of the type.
u32 WholePrimitives(i32 type, u32 count) {
  // A list must not be cut inside a primitive: 65535 line vertices become 65534, while 65535
  // triangle vertices already divide by three. Strips can end at any vertex.
  switch (type) {
    case D3DPT_LINELIST: return count - count % 2;
    case D3DPT_TRIANGLELIST: return count - count % 3;
    default: return count;
  }
}

}  // namespace

// Opens a scene and returns true only if drawing may start; EndDraw does nothing unless this has
// set mInScene. With keepFrame the visible frame is first copied into the back buffer.
bool TDXDisplayHandler::BeginDraw(bool keepFrame) {
  TDXDisplayData& d = *mData;
  if (!d.mDevice || d.mBroken) return false;
  IDirectDrawSurface7* front = d.mContext->GetFrontBuffer();
  IDirectDrawSurface7* back = d.mContext->GetBackBuffer();
  // A lost front buffer marks the display broken only in the foreground; in the background the
  // frame is merely skipped.
  if (front && front->IsLost() != DD_OK) {
    if (GetDisplayPlatform().IsForeground()) MarkBroken();
    return false;
  }
  if (back && back->IsLost() != DD_OK) return false;
  if (front) {
    HRESULT flip = front->GetFlipStatus(DDGFS_ISFLIPDONE);
    // The previous flip is still under way, so this frame is skipped instead of waiting.
    if (flip == DDERR_WASSTILLDRAWING) return false;
    if (FAILED(flip)) CheckDeviceCall(flip, __LINE__);
  }
  if (keepFrame && !d.mCursor->PrepareBackBuffer()) {
    MarkBroken();
    return false;
  }
  HRESULT result = d.mDevice->BeginScene();
  if (result == DDERR_SURFACELOST) {
    LogPrintf("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
    // Restore is not started from inside itself; the display is marked broken instead. Otherwise
    // one restore and one more BeginScene are tried.
    if (d.mInRestore) {
      MarkBroken();
      return false;
    }
    Restore();
    if (d.mBroken || !d.mDevice) {
      d.mInScene = false;
      return false;
    }
    result = d.mDevice->BeginScene();
    if (FAILED(result)) {
      CheckDeviceCall(result, __LINE__);
      MarkBroken();
      d.mInScene = false;
      return false;
    }
  } else if (FAILED(result)) {
    CheckDeviceCall(result, __LINE__);
    d.mInScene = false;
    return false;
  }
  ++d.mWorkingCount;
  // The software device draws in bands on every core unless told to keep to one thread.
  QoSetRasterThreads(IsEnabled("singlethreaddraw") ? 1 : 0);
  // Clearing is limited to the current viewport, so the whole window is selected for the depth
  // clear before the real viewport is set.
  CheckDeviceCall(SetDeviceViewport(d.mWindowRect, d.mDevice, d.mWindowRect), __LINE__);
  CheckDeviceCall(d.mContext->ClearZBuffer(D3DCLEAR_ZBUFFER), __LINE__);
  CheckDeviceCall(SetDeviceViewport(d.mViewport, d.mDevice, d.mWindowRect), __LINE__);
  d.mInScene = true;
  return true;
}

// Closes the scene, hands over a requested screen texture and presents the frame through the
// cursor. A failure in presenting leads to Restore.
void TDXDisplayHandler::EndDraw(bool present) {
  TDXDisplayData& d = *mData;
  if (!d.mInScene) return;
  // Cleared first, so that a second call returns at once whichever way this one ends.
  d.mInScene = false;
  if (!d.mDevice) return;
  HRESULT result = d.mDevice->EndScene();
  if (result == D3DERR_SCENE_END_FAILED) {
    MarkBroken();
    return;
  }
  if (result != 0) CheckDeviceCall(result, __LINE__);
  TDisplayRendererLink& renderer = GetDisplayRendererLink();
  // The renderer gets the texture back if it cannot be made the render target.
  if (TTextureRef screen = renderer.TakeScreenTexture()) {
    if (BeginRenderTarget(screen, 0))
      EndRenderTarget();
    else
      renderer.GiveBackScreenTexture(screen);
  }
  if (present && !GetDisplayPlatform().IsMovieWindowShown() && !FAILED(result)) result = d.mCursor->Present();
  if (result == DDERR_SURFACELOST) {
    LogPrintf("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
    Restore();
  } else if (FAILED(result)) {
    CheckDeviceCall(result, __LINE__);
    LogPrintf("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
    Restore();
  }
}

// Sets the states for flat drawing: no depth test or writes, and identity world and view matrices.
// The projection is only marked dirty; SelectVertexFormat builds it at the next draw that needs
// it.
bool TDXDisplayHandler::Begin2d() {
  SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0, __LINE__);
  SetRenderState(D3DRENDERSTATE_CLIPPING, 0, __LINE__);
  SetTextureAddressMode(0, 0);
  SetBlendMode(0);
  SetTextureFilter(1);
  SetZEnable(false);
  SetZWrite(false);
  SetCullMode(1);
  SetWorldMatrix(TMat4());
  SetViewMatrix(TMat4());
  mData->mProjectionDirty = true;
  return true;
}

void TDXDisplayHandler::End2d() {
  GetDisplayRendererLink().SetTexture(TTextureRef());
  SetWorldMatrix(TMat4());
  SetViewMatrix(TMat4());
}

// Turns on the depth test, depth writes and clipping that Begin2d turns off. The matrices are left
// to the caller.
bool TDXDisplayHandler::Begin3d() {
  if (!mData->mNoSpecular) SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1, __LINE__);
  SetRenderState(D3DRENDERSTATE_CLIPPING, 1, __LINE__);
  SetZEnable(true);
  SetZWrite(true);
  SetBlendMode(0);
  SetTextureFilter(1);
  SetTextureAddressMode(1, 1);
  SetCullMode(3);
  return true;
}

// Draws a set directly or, with the "brokenindexedverts" setting, through indices that count 0, 1,
// 2 and so on, which give the same vertices in the same order.
void TDXDisplayHandler::DrawVertices(i32 type, const TDXVertexSetView& set) {
  TDXDisplayData& d = *mData;
  if (d.mBroken || !d.mDevice || set.count == 0) return;
  if (IsEnabled("brokenindexedverts")) {
    // Identity indices, grown by doubling; a set beyond what 16-bit indices reach is
    // drawn in chunks of whole primitives.
    u32 n = std::min(set.count, kMaxIndexedVertices);
    if (d.mIndexList.empty() || d.mIndexCapacity < n) {
      u32 capacity = std::max<u32>(d.mIndexCapacity, 1);
      while (capacity < n) capacity *= 2;
      // Doubling gives 1024 for 1000 vertices, but 65536 for 40000, which is cut to 65535 so that
      // the highest index is 65534.
      capacity = std::min(capacity, kMaxIndexedVertices);
      d.mIndexList.resize(capacity);
      for (u32 i = 0; i < capacity; ++i) d.mIndexList[i] = static_cast<u16>(i);
      d.mIndexCapacity = capacity;
    }
    if (set.count <= kMaxIndexedVertices) {
      DrawIndexedVertices(type, set, d.mIndexList.data(), set.count);
      return;
    }
    // The number of vertices a chunk repeats from the one before it; list primitives share none.
    const u32 shared = (type == D3DPT_LINESTRIP) ? 1 : (type == D3DPT_TRIANGLESTRIP) ? 2 : 0;
    const char* base = static_cast<const char*>(set.vertices);
    if (type == D3DPT_TRIANGLEFAN) {
      // Each chunk repeats the fan's centre: copy it in front of the chunk.
      std::vector<D3DLVERTEX> chunk;
      // Vertex 0 is the centre, so the rim starts at 1. With 100000 vertices the first chunk takes
      // rim vertices 1 to 65534 and the second starts at 65534 again, so the triangle across the
      // cut is kept.
      u32 start = 1;
      while (start + 1 < set.count) {
        u32 take = std::min(set.count - start, kMaxIndexedVertices - 1);
        chunk.resize(take + 1);
        std::memcpy(&chunk[0], base, sizeof(D3DLVERTEX));
        // The stride of 32 bytes is the size of D3DLVERTEX and of the other vertex formats that
        // SelectVertexFormat returns.
        std::memcpy(&chunk[1], base + size_t(start) * 32, size_t(take) * 32);
        DrawIndexedVertices(type, TDXVertexSetView{set.kind, chunk.data(), take + 1}, d.mIndexList.data(), take + 1);
        if (start + take >= set.count) break;
        start += take - 1;
      }
      return;
    }
    u32 start = 0;
    while (start < set.count) {
      u32 take = WholePrimitives(type, std::min(set.count - start, kMaxIndexedVertices));
      // What is left cannot form a primitive. The test also ensures that start moves forward on
      // every pass.
      if (take <= shared) break;
      DrawIndexedVertices(type, TDXVertexSetView{set.kind, base + size_t(start) * 32, take}, d.mIndexList.data(),
                          take);
      if (start + take >= set.count) break;
      // A line strip of 70000 vertices is drawn as 0 to 65534 and then from 65534 on, so the line
      // between the chunks is kept.
      start += take - shared;
    }
    return;
  }
  HRESULT result = d.mDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), SelectVertexFormat(set.kind),
                                            const_cast<void*>(set.vertices), set.count, 0);
  // Running out of video memory loses only this draw; any other error marks the display broken.
  if (result == DDERR_OUTOFVIDEOMEMORY) {
    LogPrintf("DrawVertices out of video memory");
    OnOutOfVideoMemory();
  } else if (result != 0) {
    CheckDeviceCall(result, __LINE__);
    MarkBroken();
  }
}

void TDXDisplayHandler::DrawIndexedVertices(i32 type, const TDXVertexSetView& set, const u16* indices, u32 count) {
  TDXDisplayData& d = *mData;
  if (d.mBroken || !d.mDevice) return;
  u32 format = SelectVertexFormat(set.kind);
  // The work-around copies the vertices out in index order and draws them without indices. It
  // reads every vertex as a D3DLVERTEX, which works for the other formats because they have the
  // same size.
  if (mAllowIndexExpansion && mExpandIndexedDraws) {
    std::vector<D3DLVERTEX>& buffer = ExpansionBuffer();
    buffer.resize(count);
    const D3DLVERTEX* source = static_cast<const D3DLVERTEX*>(set.vertices);
    for (u32 i = 0; i < count; ++i) buffer[i] = source[indices[i]];
    CheckDeviceCall(d.mDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), format, buffer.data(), count, 0),
                    __LINE__);
    return;
  }
  CheckDeviceCall(d.mDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(type), format,
                                                  const_cast<void*>(set.vertices), set.count,
                                                  const_cast<WORD*>(indices), count, 0),
                  __LINE__);
}

// Returns the vertex format for a kind and also prepares the device for it: lighting is set each
// time, and in 2D a dirty projection is rebuilt. It therefore has to run before the draw call.
u32 TDXDisplayHandler::SelectVertexFormat(i32 kind) {
  TDXDisplayData& d = *mData;
  bool flat = kind == 1 || kind == 2 || kind == 3;
  SetRenderState(D3DRENDERSTATE_LIGHTING, flat ? 0 : 1, __LINE__);
  // These vertices are already in screen coordinates, so the projection is not needed and stays
  // dirty for the next kind that uses it.
  if (kind == 3) return D3DFVF_TLVERTEX;
  u32 format = flat ? D3DFVF_LVERTEX : D3DFVF_VERTEX;
  if (d.mProjectionDirty && GetDisplayRendererLink().IsIn2d()) {
    d.mProjectionDirty = false;
    // If the clip rectangle starts inside the viewport, the projection starts at that distance:
    // viewport left 0 and clip left 100 give 100, and with a texel offset of -0.5 the left edge
    // becomes 100.5.
    i32 ox = d.mViewport.left < d.mClipRect.left ? d.mClipRect.left - d.mViewport.left : 0;
    i32 oy = d.mViewport.top < d.mClipRect.top ? d.mClipRect.top - d.mViewport.top : 0;
    TRect r;
    r.SetIntersection(d.mViewport, d.mWindowRect);
    r.SetIntersection(r, d.mClipRect);
    f32 t = d.mTexelOffset;
    f32 w = static_cast<f32>(r.GetWidth()), h = static_cast<f32>(r.GetHeight());
    D3DXMATRIX m;
    D3DXMatrixOrthoOffCenterLH(&m, ox - t, ox + w - t, oy + h - t, oy - t, d.mNear, d.mFar);
    // These two values let z pass through the projection unchanged, whatever mNear and mFar are.
    m._33 = 1.0f;
    m._43 = 0.0f;
    TMat4 projection;
    for (int row = 0; row < 4; ++row)
      projection[row] = TVec4(m(row, 0), m(row, 1), m(row, 2), m(row, 3));
    SetProjectionMatrix(projection);
  }
  return format;
}

void TDXDisplayHandler::DrawRect(i32 left, i32 top, i32 right, i32 bottom, const TColor& colour,
                                 const TTextureRef& target) {
  TRect rect(left, top, right, bottom);
  // A quad is used only during drawing and without a texture target; all other cases go through
  // FillRect.
  if (GetDisplayRendererLink().IsDrawing() && !target)
    DrawQuadRect(rect, colour);
  else
    FillRect(rect, colour, target);
}
