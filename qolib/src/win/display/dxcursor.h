// TDXCursor: the software mouse cursor over the context's display, and presenting frames
// with it. The image is kept as runs of premultiplied pixels in the screen format; a draw
// saves the background under the cursor into one of two save surfaces, composes the new
// cursor off screen and blits it, restoring the old cursor's background first, so the
// cursor moves without a trace even while no frame is drawn.
//
// Threads: the cursor thread calls DrawMouse(-1, -1, false); the GUI thread everything.
// The surfaces and the drawing state are touched only under the context's mutex; the
// fields that DrawMouse reads before it takes the mutex are atomics.
#pragma once

#include <atomic>
#include <vector>

#include "core/base/trect.h"
#include "platform/ddraw/ddraw.h"
#include "win/display/textureref.h"

class TDXContext;

// One image pixel prepared for the screen format: premultiplied parts and 255 - alpha.
struct TCursorPixel {
  u16 red, green, blue;
  u16 inverseAlpha;
};

struct TCursorRun {
  u16 x, y;
  std::vector<TCursorPixel> pixels;
};

class TDXCursor {
 public:
  explicit TDXCursor(TDXContext* context);
  ~TDXCursor();
  TDXCursor(const TDXCursor&) = delete;
  TDXCursor& operator=(const TDXCursor&) = delete;

  // Draws at the current mouse position; x = -1 makes it a background call (bounded
  // wait, at most one draw per 16 ms). Returns the current position.
  TPoint DrawMouse(i32 x, i32 y, bool force);
  void EraseMouse();
  void ShowMouse(bool show);
  bool ApplySystemCursor(bool show);
  void ResetMouse();
  TPoint GetMousePosition();
  void UpdateMouseBounds();
  bool SetMouseImage(const TTextureRef& image, i32 hotX, i32 hotY, bool alternate);
  void RestoreMouseImage();
  TTextureRef GetMouseTexture();
  // Draws the cursor into the back buffer and shows the frame.
  HRESULT Present();
  // Full screen: the visible frame copied into the back buffer without the cursor.
  bool PrepareBackBuffer();
  // The display is about to be released: the cursor surfaces go with it.
  void OnRelease();

  bool IsBackgroundSaved() const { return mBackgroundSaved; }
  TPoint GetDrawnPosition() const { return TPoint(mDrawnX, mDrawnY); }

 private:
  struct TRects {
    RECT dest;
    RECT source;
    bool empty;
  };
  TRects CursorRects(i32 x, i32 y, const RECT& clip) const;
  void ReadPosition();
  bool ShouldDrawMouse(const RECT& window, bool explicitCall);
  bool CanDrawNow();
  IDirectDrawSurface7* Target(bool backBuffer);
  bool RestoreBackground(const RECT& clip);
  void RemoveCursorFromBackBuffer();
  bool CreateCursorSurfaces();
  void ReleaseCursorSurfaces();
  bool BuildRuns(const TTextureRef& image, bool alternate, std::vector<TCursorRun>* runs);
  void BlendRuns(u8* surface, LONG pitch, const std::vector<TCursorRun>& runs) const;
  RECT WindowRect();
  bool IsWindowed();
  f32 Scale() const;
  RECT ScreenClip();

  TDXContext* mContext;
  i32 mSaveIndex = 0;
  std::atomic<u32> mLastDrawTime{0};
  bool mDrawIntoBackBuffer = false;
  IDirectDrawSurface7* mSurfaces[3] = {nullptr, nullptr, nullptr};
  bool mBackgroundSaved = false;
  bool mNoCursorSurfaces = false;
  std::atomic<bool> mImageLost{false};
  bool mSurfacesMissing = false;
  std::atomic<i32> mX{-1}, mY{-1};
  i32 mDrawnX = -1, mDrawnY = -1;
  i32 mHotX = 0, mHotY = 0;
  std::atomic<i32> mWidth{0}, mHeight{0};
  std::atomic<bool> mPositionKnown{false};
  TTextureRef mImage;
  TTextureRef mAlternateImage;
  std::vector<TCursorRun> mRuns;
  std::vector<TCursorRun> mAlternateRuns;
  bool mAlternateShown = false;
  std::atomic<bool> mShown{true};
  bool mInRestoreImage = false;
};
