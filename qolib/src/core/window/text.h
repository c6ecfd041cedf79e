// TText: a window that shows rich text through a TTextLayout. Labels may be keys of the
// string table; links in the markup activate the button of the same name in the text's
// modal window.
#pragma once

#include "core/base/tcolor.h"
#include "core/window/scriptwidgets.h"
#include "core/window/window.h"

class TTextLayout;

class TText : public TWindow, public TScriptLabel {
 public:
  // pass1: drawn in render pass 1 (the script's creators pass false).
  explicit TText(bool pass1);
  ~TText() override;

  static TWindow* ClassId();
  QO_WINDOW_CLASS(TText, TWindow)

  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  // Scrolls the text: fraction 0 shows the first line, 1 the last lines filling the window.
  void ApplyScale(f32 fraction, f32 second) override;

  void SetLabel(TStr text) override;
  TStr GetLabel() const override;

  // False for a width or height of 0.
  bool CreateLayout(TStr text, i32 width, i32 height, u32 flags, const char* face, i32 size,
                    const TColor& colour);
  void SetRotation(f32 degrees, i32 originX, i32 originY);
  void SetAlpha(f32 alpha) { mAlpha = alpha; }
  void SetLineSpacing(i32 spacing) { mLineSpacing = spacing; }
  i32 GetLineSpacing() const { return mLineSpacing; }
  void SetColor(const TColor& colour);
  const TColor& GetColor() const { return mColour; }
  TTextLayout* GetLayout() const { return mLayout; }
  const TStr& GetPressedLink() const { return mPressedLink; }

 protected:
  // The text the layout shows, without a subclass's override.
  void SetShownLabel(const TStr& text) { TText::SetLabel(text); }

 private:
  TTextLayout* mLayout = nullptr;
  f32 mScale = 1.0f;
  f32 mAlpha = 1.0f;
  i32 mLineSpacing = 0;
  f32 mScrollRounding = 0.5f;  // a fraction of 1 lands inside the last first line
  TColor mColour;
  TStr mPressedLink;
};

class TStringTable;

// The label as shown: "#word" gives "word" untranslated, a number stays, anything else
// is looked up in the string table (unchanged without one).
TStr TranslateLabel(const TStr& label, TStringTable* table);
