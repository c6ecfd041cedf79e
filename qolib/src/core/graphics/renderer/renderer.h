// TRenderer: the engine's one drawing entry point, a process-wide singleton. It keeps the
// frame and mode state (frame, render target, 2-D, 3-D), refuses calls made in the
// wrong state with a log line, keeps the current texture and the clip-rectangle stack,
// measures the frame rate and draws the statistics overlay; all device work goes to the
// display handler. GUI thread only.
#pragma once

#include <vector>

#include "core/base/tcolor.h"
#include "core/base/tmat4.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/graphics/renderer/vertex.h"
#include "win/display/dxdisplayhandler.h"
#include "win/display/textureref.h"

class TTextLayout;

constexpr u32 kFrameTimeCount = 15;

struct TRendererData {
  TRendererData() = default;
  ~TRendererData();
  TRendererData(const TRendererData&) = delete;
  TRendererData& operator=(const TRendererData&) = delete;

  u32 mFrameIndex = 0;
  f32 mFps = 0.0f;
  u32 mFrameTimes[kFrameTimeCount] = {};
  u8 mStatsVisible = 0;
  TTextLayout* mStatsLayout = nullptr;
  TTextureRef mTexture;
  TTextureRef mScreenTexture;
  std::vector<TRect> mClipStack;
  u8 mIn2d = 0, mIn3d = 0, mInDraw = 0, mInRenderTarget = 0;
};

// Owns the display handler; every forwarding call of the renderer goes through it.
class TDisplayHandlerHolder {
 public:
  explicit TDisplayHandlerHolder(TDXDisplayHandler* handler) : mHandler(handler) {}
  ~TDisplayHandlerHolder() { delete mHandler; }
  TDisplayHandlerHolder(const TDisplayHandlerHolder&) = delete;
  TDisplayHandlerHolder& operator=(const TDisplayHandlerHolder&) = delete;
  TDXDisplayHandler* operator->() const { return mHandler; }
  TDXDisplayHandler* Get() const { return mHandler; }

 private:
  TDXDisplayHandler* mHandler;
};

class TRenderer {
 public:
  static TRenderer* GetInstance();
  static void Destroy();

  // --- frames and modes ---
  bool BeginDraw(bool flag);
  void EndDraw(bool present);
  bool BeginRenderTarget(const TTextureRef& target, i32 mode);
  void EndRenderTarget();
  bool Begin2d();
  bool Begin3d();
  void End2d();
  void End3d();
  bool IsDrawing() const { return mData->mInDraw || mData->mInRenderTarget; }
  bool IsIn2d() const { return mData->mIn2d; }
  bool IsIn3d() const { return mData->mIn3d; }
  bool IsInRenderTarget() const { return mData->mInRenderTarget; }

  // --- drawing ---
  void DrawVertices(i32 primitiveType, const TVertexSet& set);
  void DrawIndexedVertices(i32 primitiveType, const TVertexSet& set, const u16* indices, u32 indexCount);
  void DrawRect(const TRect& rect, const TColor& colour, const TTextureRef& texture);
  void SetTexture(const TTextureRef& texture);
  TTextureRef GetTexture() const { return mData->mTexture; }
  void SetBlendMode(i32 mode) { mHandler->SetBlendMode(mode); }

  // --- clip rectangles ---
  TRect GetClipRect() const;
  void PushClipRect(const TRect& rect);
  void SetClipRect(const TRect& rect);
  void PopClipRect();

  // --- forwarded to the display handler ---
  void SetViewport(const TRect& r) { mHandler->SetViewport(r.left, r.top, r.right, r.bottom); }
  void GetViewport(TRect& out) const { mHandler->GetViewport(&out.left, &out.top, &out.right, &out.bottom); }
  void PushViewport(const TRect& r) { mHandler->PushViewport(r.left, r.top, r.right, r.bottom); }
  void PopViewport() { mHandler->PopViewport(); }
  void SetCullMode(i32 mode) { mHandler->SetCullMode(mode); }
  void SetColorWrite(bool on) { mHandler->SetColorWrite(on); }
  bool GetColorWrite() const { return mHandler->GetColorWrite(); }
  void SetZWrite(bool on) { mHandler->SetZWrite(on); }
  bool GetZWrite() const { return mHandler->GetZWrite(); }
  void SetZEnable(bool on) { mHandler->SetZEnable(on); }
  bool GetZEnable() const { return mHandler->GetZEnable(); }
  void ClearZBuffer() { mHandler->ClearZBuffer(); }
  void SetTextureFilter(i32 filter) { mHandler->SetTextureFilter(filter); }
  void SetTextureAddressMode(i32 u, i32 v) { mHandler->SetTextureAddressMode(u, v); }
  void SetShadeMode(i32 mode) { mHandler->SetShadeMode(mode); }
  void SetAmbient(const TColor& colour) { mHandler->SetAmbient(colour); }
  void SetMaterial(const TDXMaterial& material) { mHandler->SetMaterial(material); }
  void SetLight(i32 index, const TDXLight* light) { mHandler->SetLight(index, light); }
  void SetWorldMatrix(const TMat4& m) { mHandler->SetWorldMatrix(m); }
  void SetViewMatrix(const TMat4& m) { mHandler->SetViewMatrix(m); }
  void SetProjectionMatrix(const TMat4& m) { mHandler->SetProjectionMatrix(m); }
  void GetWorldMatrix(TMat4& out) const { mHandler->GetWorldMatrix(out); }
  void GetViewMatrix(TMat4& out) const { mHandler->GetViewMatrix(out); }
  void GetProjectionMatrix(TMat4& out) const { mHandler->GetProjectionMatrix(out); }
  void LookAt(const TVec3& eye, const TVec3& at, const TVec3& up) { mHandler->LookAt(eye, at, up); }
  void SetPerspective(f32 nearZ, f32 farZ, f32 fov, f32 aspect) { mHandler->SetPerspective(nearZ, farZ, fov, aspect); }
  void SetOrtho(f32 nearZ, f32 farZ) { mHandler->SetOrtho(nearZ, farZ); }
  void SetRendererOption(const TStr& name, const TStr& value) { mHandler->SetRendererOption(name, value); }
  TStr GetRendererOption(const TStr& name) const { return mHandler->GetRendererOption(name); }
  bool NeedsSquareTextures() const { return mHandler->NeedsSquareTextures(); }
  TStr GetContextName() const { return mHandler->GetContextName(); }

  // --- statistics and screen capture ---
  bool ToggleStats();
  f32 GetFps() const { return mData->mFps; }
  void SetScreenTexture(const TTextureRef& texture);
  TTextureRef GetScreenTexture() const { return mData->mScreenTexture; }
  bool HasScreenTexture() const { return mData->mScreenTexture != nullptr; }
  // The handler's side of the screen texture: takes it for the copy, or gives it back.
  TTextureRef TakeScreenTexture();
  void GiveBackScreenTexture(const TTextureRef& texture) { mData->mScreenTexture = texture; }

  TDXDisplayHandler* GetDisplayHandler() const { return mHandler.Get(); }

 private:
  TRenderer();
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  void ApplyClipRect();
  void RecordFrameTime();
  void DrawStats();

  TRendererData* mData;
  TDisplayHandlerHolder mHandler;
};

// Begins 2-D mode for a scope; ends it only when the begin succeeded.
class TBegin2dScope {
 public:
  TBegin2dScope() : mBegun(TRenderer::GetInstance()->Begin2d()) {}
  ~TBegin2dScope() {
    if (mBegun) TRenderer::GetInstance()->End2d();
  }
  TBegin2dScope(const TBegin2dScope&) = delete;
  TBegin2dScope& operator=(const TBegin2dScope&) = delete;
  bool IsBegun() const { return mBegun; }

 private:
  bool mBegun;
};
