// TDXDisplayHandler: the DirectDraw 7 / Direct3D 7 display behind the renderer facade
// and the platform. It creates and re-creates the display (windowed or full screen, with
// the fall-backs between them), recovers a lost device, turns frames, draws and render
// states into device work, serves viewports and render targets, and is the platform's
// door to the software cursor. One per process; GUI thread, except IsReady and
// DrawMouse, which the cursor thread calls.
#pragma once

#include <atomic>
#include <list>
#include <vector>

#include "core/base/tcolor.h"
#include "core/base/tmat4.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "platform/ddraw/d3d.h"
#include "win/display/textureref.h"

// On for a display shown inside a window of its host, which copies each frame (the
// editor's canvas), set before the handler is made. Such a display never goes full
// screen, so the low-video-memory configuration (16-bit full screen) has no place in it:
// "common:display.xml" is neither read nor written, and running out of video memory is
// logged, the display left as it is.
constexpr const char* kSettingCanvasDisplay = "canvasdisplay";

class TDXContext;
class TDXCursor;
class TTextureData;
struct TDXVertexSetView;

// Light record of the renderer (25 values).
struct TDXLight {
  i32 type = 0;  // 0 directional, 1 point, 2 spot
  TColor diffuse, specular, ambient;
  TVec3 position, direction;
  f32 range = 0.0f;
  f32 attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  f32 theta = 0.0f, phi = 0.0f;
};

// Material record: the device's own layout.
struct TDXMaterial {
  TColor diffuse, ambient, specular, emissive;
  f32 power = 0.0f;
};
static_assert(sizeof(TDXMaterial) == sizeof(D3DMATERIAL7), "material layout");

// What a vertex set is to the device: its kind, first vertex and count.
struct TDXVertexSetView {
  i32 kind = 2;
  const void* vertices = nullptr;
  u32 count = 0;
};

struct TDXDisplayData {
  TDXDisplayData();
  ~TDXDisplayData();
  TDXDisplayData(const TDXDisplayData&) = delete;
  TDXDisplayData& operator=(const TDXDisplayData&) = delete;

  IDirectDraw7* mDirectDraw = nullptr;
  IDirect3D7* mDirect3D = nullptr;
  IDirect3DDevice7* mDevice = nullptr;
  TDXContext* mContext = nullptr;
  // The software cursor over the context's display (shares its mutex).
  TDXCursor* mCursor = nullptr;
  IDirectDrawSurface7* mRenderTarget = nullptr;
  std::list<TRect> mViewportStack;  // most recent first
  TRect mViewport, mWindowRect, mClipRect, mScreenRect;
  IDirectDrawSurface7* mScreenRenderTarget = nullptr;
  bool mFullScreen = false;
  i32 mBlendMode = -1;
  i32 mBitDepth = 0;
  // Read by the cursor thread (IsReady): atomics, written only by the GUI thread.
  std::atomic<bool> mInitialised{false};
  std::atomic<bool> mBroken{false};
  bool mReconfigure = false;
  bool mZWrite = false, mZEnable = false;
  i32 mTargetMode = 0;
  TTextureRef mTargetTexture;
  bool mInFallback = false;
  bool mFatal = false;
  bool mSeparateTextureMemory = false, mNoSpecular = false, mSquareTextures = false;
  u32 mWorkingCount = 0;
  u32 mBrokenTime = 0;
  bool mWasFullScreen = false;
  bool mLowMemoryVideo = false;
  bool mInSetDisplay = false, mInRestore = false;
  bool mInScene = false;
  bool mProjectionDirty = true;
  TMat4 mProjection;
  f32 mNear = 0.1f, mFar = 1000.0f;
  bool mAntialias = false, mHintAntialias = false, mNewSubtractive = false, mNewRenderBlend = false;
  bool mCalibrated = false;
  bool mColorWrite = true;
  f32 mTexelOffset = -0.5f;
  // Identity indices of the "brokenindexedverts" work-around; 32-bit capacity so a large
  // set never overflows the doubling.
  std::vector<u16> mIndexList;
  u32 mIndexCapacity = 0;
};

class TDXDisplayHandler {
 public:
  TDXDisplayHandler();
  virtual ~TDXDisplayHandler();
  TDXDisplayHandler(const TDXDisplayHandler&) = delete;
  TDXDisplayHandler& operator=(const TDXDisplayHandler&) = delete;

  static TDXDisplayHandler* GetInstance();

  // --- set-up (dxdisplaysetup.cpp) ---
  virtual void SetDisplay(i32 width, i32 height, bool fullScreen, bool force, bool quiet,
                          bool childWindow);
  virtual bool SetFullScreen(bool fullScreen);
  bool IsFullScreen() const;
  void GetDisplaySize(i32* width, i32* height, bool* fullScreen) const;
  virtual bool IsReady() const;
  bool IsDeviceValid();
  void MarkBroken();
  void MarkBrokenThrottled();
  void ResetWorkingCount();
  void OnOutOfVideoMemory();
  // The device's video memory for textures, in all and free now; false without a device.
  bool GetTextureMemory(size_t* total, size_t* free) const;
  void UpdateDesktopMode();
  void ReleaseDisplay();
  virtual bool NeedsSquareTextures() const;
  virtual TStr GetContextName() const;
  // A new texture-data object of the device, or null when it cannot be allocated.
  TTextureData* CreateTextureData();
  void SetVSync(bool on);

  // --- lost device (dxdisplayrestore.cpp) ---
  void Restore();
  void RestoreAssets();
  bool IsRestoring() const;

  // --- frames and drawing (dxdisplayframe.cpp) ---
  virtual bool BeginDraw(bool keepFrame);
  virtual void EndDraw(bool present);
  virtual bool Begin2d();
  virtual void End2d();
  virtual bool Begin3d();
  virtual void End3d() {}
  u32 SelectVertexFormat(i32 kind);
  virtual void DrawVertices(i32 type, const TDXVertexSetView& set);
  virtual void DrawIndexedVertices(i32 type, const TDXVertexSetView& set, const u16* indices,
                                   u32 count);
  virtual void DrawRect(i32 left, i32 top, i32 right, i32 bottom, const TColor& colour,
                        const TTextureRef& target);
  virtual void SetTexture(const TTextureRef& texture);

  // --- render states (dxdisplaystates.cpp) ---
  virtual void SetBlendMode(i32 mode);
  virtual void SetColorWrite(bool on);
  virtual bool GetColorWrite() const;
  virtual void SetZWrite(bool on);
  virtual bool GetZWrite() const;
  virtual void SetZEnable(bool on);
  virtual bool GetZEnable() const;
  virtual void ClearZBuffer();
  virtual void SetCullMode(i32 mode);
  virtual void SetShadeMode(i32 mode);
  virtual void SetTextureFilter(i32 filter);
  virtual void SetTextureAddressMode(i32 u, i32 v);
  virtual void SetAmbient(const TColor& colour);
  virtual void SetMaterial(const TDXMaterial& material);
  virtual void SetLight(i32 index, const TDXLight* light);
  virtual void SetWorldMatrix(const TMat4& m);
  virtual void SetViewMatrix(const TMat4& m);
  virtual void SetProjectionMatrix(const TMat4& m);
  virtual void GetWorldMatrix(TMat4& out);
  virtual void GetViewMatrix(TMat4& out);
  virtual void GetProjectionMatrix(TMat4& out);
  virtual void LookAt(const TVec3& eye, const TVec3& at, const TVec3& up);
  virtual void SetPerspective(f32 nearZ, f32 farZ, f32 fov, f32 aspect);
  virtual void SetOrtho(f32 nearZ, f32 farZ);
  virtual void SetRendererOption(const TStr& name, const TStr& value);
  virtual TStr GetRendererOption(const TStr& name) const;
  void CalibrateTexelOffset();
  f32 GetTexelOffset() const;

  // --- viewports and render targets (dxdisplaytarget.cpp) ---
  virtual void SetViewport(i32 left, i32 top, i32 right, i32 bottom);
  virtual void GetViewport(i32* left, i32* top, i32* right, i32* bottom) const;
  virtual void PushViewport(i32 left, i32 top, i32 right, i32 bottom);
  virtual void PopViewport();
  virtual bool SetClipRect(const TRect& rect);
  bool ApplyViewport();
  virtual bool BeginRenderTarget(const TTextureRef& texture, i32 mode);
  virtual void EndRenderTarget();
  bool IsRenderingToScreen() const;
  void WaitForFlip();
  bool SetRenderTargetSurface(IDirectDrawSurface7* oldSurface, IDirectDrawSurface7* newSurface);

  // --- cursor and window services (dxdisplaymouse.cpp) ---
  TPoint DrawMouse(i32 x, i32 y);
  void EraseMouse();
  void ShowMouse(bool show);
  bool SetMouseImage(i32 id, const TTextureRef& image, i32 hotX, i32 hotY, bool flag);
  bool RefreshCursor();
  void UpdateMouseBounds();
  void ResetMouse();
  TPoint GetMousePosition();
  TPoint GetWindowOrigin();
  HRESULT BltToScreen(const TRect& destination, const TRect& source);
  void FlipToGDISurface();
  bool IsFlipDone();

  // Written by the context's creation for one adapter model.
  bool mAllowIndexExpansion = true;
  bool mExpandIndexedDraws = false;

  TDXDisplayData* GetData() const { return mData; }

 protected:
  // Logs a failed device call (and reports running out of video memory first).
  void CheckDeviceCall(HRESULT result, i32 line);
  void ApplyTextureStages(i32 mode);
  void CopyBackBufferToTexture(const TTextureRef& texture, const TRect& area);
  void ForceOpaqueAlpha(const TTextureRef& texture);
  void CopyBackBufferAlpha(const TTextureRef& texture);
  void FillRect(const TRect& rect, const TColor& colour, const TTextureRef& target);
  void DrawQuadRect(const TRect& rect, const TColor& colour);
  void SetRenderState(D3DRENDERSTATETYPE state, DWORD value, i32 line);
  void SetStageState(D3DTEXTURESTAGESTATETYPE state, DWORD value, i32 line);

 private:
  void ApplyDefaultDeviceState();
  void SetDisplayFailed(i32 width, i32 height, bool fullScreen, bool quiet, bool active);
  void CentreWindowOnMonitor(HWND window);

  TDXDisplayData* mData = nullptr;
};

// The one function that writes the device viewport: the rectangle clamped into bounds.
HRESULT SetDeviceViewport(const TRect& rect, IDirect3DDevice7* device, const TRect& bounds);

// How the renderer makes its handler; tests may install another factory.
typedef TDXDisplayHandler* (*TDisplayHandlerFactory)();
void SetDisplayHandlerFactory(TDisplayHandlerFactory factory);  // null: the real handler
TDXDisplayHandler* CreateDisplayHandler();
