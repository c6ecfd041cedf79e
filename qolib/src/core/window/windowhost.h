// TWindowHost: what the window system asks of the platform and the renderer. Its own
// methods are the engine's answers (TPlatform, the display handler, TRenderer); a test
// installs a subclass to record drawing or to change the platform's state.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tcolor.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "win/display/textureref.h"

class TWindowHost {
 public:
  virtual ~TWindowHost() = default;

  // --- platform ---
  // The application (or its host window) is the foreground window.
  virtual bool IsForeground();
  // Inside a host application's window: "-pq=" on the command line, or an external parent.
  virtual bool IsHostWindow();
  // The display exists and its surfaces are not lost.
  virtual bool IsDisplayUsable();
  virtual bool IsDisplayReady();
  // 0: absolute pointer positions; 1: moves reported as offsets from the screen's centre.
  virtual i32 GetMouseMode();
  // One run of the platform's task list (0 idle, 1 drawing pass).
  virtual void RunPlatformTasks(i32 mode);
  virtual void PostQuit(i32 code);
  // Opens a link in the user's browser (TPlatform::OpenUrl decides which links open).
  virtual void OpenUrl(const char* url);
  // The clipboard's text; false without a platform or when the clipboard cannot take it.
  virtual bool SetClipboardText(const TStr& text);
  // The engine cursor's shown state.
  virtual bool IsCursorShown();
  virtual void ShowCursor(bool shown);

  // --- renderer ---
  virtual bool BeginDraw();
  virtual void EndDraw(bool present);
  virtual bool BeginRenderTarget(const TTextureRef& target);
  virtual void EndRenderTarget();
  virtual TRect GetClipRect();  // all zero when the clip stack is empty
  virtual void PushClipRect(const TRect& rect);
  virtual void PopClipRect();
  virtual void PushViewport(const TRect& rect);
  virtual void PopViewport();
  virtual TRect GetViewport();
  virtual void DrawRect(const TRect& rect, const TColor& colour);
  // The whole texture at (0, 0) of the display.
  virtual void CopyToDisplay(const TTextureRef& texture);
};

// Null restores the engine's own answers.
void SetWindowHost(TWindowHost* host);
TWindowHost& GetWindowHost();
