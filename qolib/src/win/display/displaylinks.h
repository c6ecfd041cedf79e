// What the display handler needs of its neighbours, as seams with "absent" defaults:
// - TDisplayPlatform: the platform's window, clocks, activity, modes, assets, windows.
// - TDisplayRendererLink: the renderer facade's frame state, texture, clip rectangle
//   and screen texture (the handler draws rectangles and enters 2-D mode through it).
// - TDisplayTextureLink: sizes, pixels and surfaces of textures.
// The owning subsystem (or a test) installs a subclass; null goes back to the default.
#pragma once

#include "core/base/tcolor.h"
#include "core/base/trect.h"
#include "platform/ddraw/d3d.h"
#include "win/display/textureref.h"

class TDisplayPlatform {
 public:
  virtual ~TDisplayPlatform() = default;

  // Both the platform object and its data exist.
  virtual bool Exists() { return false; }
  virtual u32 GetTime();
  virtual void Sleep(u32 ms);
  virtual bool IsMinimised() { return false; }
  // The application-active flag, and a pending focus change's value when one is pending.
  virtual bool IsActive() { return true; }
  virtual bool IsForeground() { return true; }
  virtual bool IsHostWindowMode() { return false; }
  virtual bool IsQuarvMode() { return false; }
  // Embedded in another program's window ("-wnd="), outside its embedding test mode.
  virtual bool IsEmbedded() { return false; }
  virtual HWND GetEngineWindow() { return nullptr; }
  virtual HWND GetExternalParent() { return nullptr; }
  virtual f32 GetViewportScale() { return 1.0f; }
  virtual void SetViewportScale(f32 scale) { (void)scale; }
  virtual f32 GetSavedViewportScale() { return 1.0f; }
  // Makes the next event poll report the display change.
  virtual void SetDisplayChanged() {}
  virtual bool IsCursorVisible() { return true; }
  virtual void SetCursorImage(const TTextureRef& image, i32 hotX, i32 hotY, bool flag) {
    (void)image, (void)hotX, (void)hotY, (void)flag;
  }
  // Default: straight to the display handler.
  virtual void OnOutOfVideoMemory();

  // Assets: give up / rebuild device resources; whether any asset is held.
  virtual void ReleaseAllAssets() {}
  virtual void RestoreAllAssets() {}
  virtual bool HasAssets() { return false; }
  // One run of the platform's task list (0: idle, 1: drawing pass).
  virtual void RunTasks(i32 mode) { (void)mode; }

  // The window manager.
  virtual bool HasWindowManager() { return false; }
  virtual void SetWindowsDirty() {}
  virtual bool IsMovieWindowShown() { return false; }
  // The root screen window's rectangle; false without one.
  virtual bool GetScreenWindowRect(TRect* out) {
    (void)out;
    return false;
  }
};

class TDisplayRendererLink {
 public:
  virtual ~TDisplayRendererLink() = default;

  virtual bool IsDrawing() { return false; }
  virtual bool IsIn2d() { return false; }
  virtual bool IsIn3d() { return false; }
  virtual bool Begin2d() { return false; }
  virtual void End2d() {}
  virtual bool Begin3d() { return false; }
  virtual void End3d() {}
  virtual void SetTexture(const TTextureRef& texture) { (void)texture; }
  virtual TTextureRef GetTexture() { return TTextureRef(); }
  virtual void SetBlendMode(i32 mode) { (void)mode; }
  virtual TRect GetClipRect() { return TRect(); }
  virtual void PushClipRect(const TRect& rect) { (void)rect; }
  virtual void PopClipRect() {}
  virtual void DrawRect(const TRect& rect, const TColor& colour, const TTextureRef& target) {
    (void)rect, (void)colour, (void)target;
  }
  virtual bool BeginRenderTarget(const TTextureRef& target, i32 mode) {
    (void)target, (void)mode;
    return false;
  }
  // The four vertices of a rectangle (top-left, top-right, bottom-right, bottom-left)
  // with the renderer's quad builder; false without a renderer.
  virtual bool BuildRectQuad(const TRect& rect, const TColor& colour, f32 alpha, D3DLVERTEX out[4]) {
    (void)rect, (void)colour, (void)alpha, (void)out;
    return false;
  }
  virtual void EndRenderTarget() {}
  // The texture waiting for a copy of the finished frame, taken (the renderer keeps
  // none); GiveBackScreenTexture returns it for the next frame.
  virtual TTextureRef TakeScreenTexture() { return TTextureRef(); }
  virtual void GiveBackScreenTexture(const TTextureRef& texture) { (void)texture; }
};

class TDisplayTextureLink {
 public:
  virtual ~TDisplayTextureLink() = default;

  virtual i32 GetWidth(const TTexture* texture) { (void)texture; return 0; }
  virtual i32 GetHeight(const TTexture* texture) { (void)texture; return 0; }
  virtual bool HasAlpha(const TTexture* texture) { (void)texture; return false; }
  // Device textures only: a simple texture lives in memory and cannot be drawn.
  virtual bool IsSimple(const TTexture* texture) { (void)texture; return false; }
  virtual IDirectDrawSurface7* GetSurface(const TTexture* texture) {
    (void)texture;
    return nullptr;
  }
  // 32-bit 0xAARRGGBB pixels, pitch in pixels.
  virtual bool Lock(TTexture* texture, u32** pixels, i32* pitch) {
    (void)texture, (void)pixels, (void)pitch;
    return false;
  }
  virtual void Unlock(TTexture* texture) { (void)texture; }
  // A render-target texture with alpha, or empty.
  virtual TTextureRef CreateRenderTarget(i32 width, i32 height) {
    (void)width, (void)height;
    return TTextureRef();
  }
  // Draws the whole texture unscaled with its top-left corner at (x, y).
  virtual void DrawAt(const TTextureRef& texture, i32 x, i32 y) { (void)texture, (void)x, (void)y; }
};

void SetDisplayPlatform(TDisplayPlatform* platform);
TDisplayPlatform& GetDisplayPlatform();
void SetDisplayRendererLink(TDisplayRendererLink* link);
TDisplayRendererLink& GetDisplayRendererLink();
void SetDisplayTextureLink(TDisplayTextureLink* link);
TDisplayTextureLink& GetDisplayTextureLink();
