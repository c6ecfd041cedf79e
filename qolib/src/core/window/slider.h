// TSlider: a horizontal or vertical slider: a rail of two end caps and a stretched middle
// piece, and a thumb image that is dragged along it. Its value runs from 0 to 1; changes,
// the release after a drag and clicks on the rail are reported to its parent.
#pragma once

#include "core/window/window.h"
#include "win/display/textureref.h"

class TImage;
struct TVertex;

class TSlider : public TWindow {
 public:
  TSlider();
  ~TSlider() override;

  static TWindow* ClassId();
  QO_WINDOW_CLASS(TSlider, TWindow)
  static void RegisterWindowClass();

  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;

  // Clamped to 0 .. 1 (NaN counts as 0); unless silent the parent hears of it.
  void SetValue(f32 value, bool silent);
  f32 GetValue() const { return mValue; }
  void SetRail(const TTextureRef& top, const TTextureRef& middle, const TTextureRef& bottom);
  void SetThumbImages(const TTextureRef& normal, const TTextureRef& rollover);
  void UpdateThumbPosition();
  void UpdateBreadth();
  void SetAlpha(f32 alpha);
  void SetScale(f32 scale) { mScale = scale; }
  void ShowThumb(bool show);
  bool IsHorizontal() const { return mHorizontal; }
  bool IsDragging() const { return mDragging != 0; }
  i32 GetBreadth() const { return mBreadth; }
  TImage* GetThumb() const { return mThumb; }
  void SetThumbOffset(i32 offset) { mThumbOffset = offset; }
  void SetHorizontal(bool horizontal) { mHorizontal = horizontal; }

  // The two triangles of one rail piece at pos along the rail with length len, for an
  // image of w x h texels in a surface of sw x sh.
  void BuildPiece(TVertex* out, i32 w, i32 h, i32 sw, i32 sh, i32 pos, i32 len) const;

 private:
  TRect GetThumbRect() const;
  void ShowThumbImage(bool rollover);
  void StopTracking();
  void Notify(u32 type);
  i32 GetLength() const { return mHorizontal ? GetWidth() : GetHeight(); }

  u32 mDragging = 0;
  bool mInitialised = false;
  TImage* mThumb;
  TTextureRef mThumbImages[2];
  TTextureRef mRail[3];
  f32 mValue = 0.0f;
  f32 mScale = 1.0f;
  f32 mAlpha = 1.0f;
  i32 mThumbOffset = 0;
  i32 mBreadth = 0;
  bool mHorizontal = false;
};
