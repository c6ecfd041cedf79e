/*
 * Shows marked-up text through a layout object and turns clicks on links into button presses. Init
 * reads the style, lets the base class settle the window's size and then has CreateLayout build
 * the layout, which this window owns; until that has happened the other methods have nothing to
 * act on. A link fires when press and release hit the same one: OnMouseDown stores it, and
 * OnMouseUp compares it and activates the button of that name. Changes of colour, scroll position
 * or hovered link mark the manager dirty.
 */
#include "core/window/text.h"

#include <memory>

#include "core/base/log.h"
#include "core/files/stringtable.h"
#include "core/graphics/renderer/renderer.h"
#include "core/script/luatable.h"
#include "core/text/textlayout.h"
#include "core/window/modalwindow.h"
#include "core/window/windowbutton.h"
#include "core/window/windowlayout.h"
#include "core/window/windowmanager.h"
#include "core/window/windowstyle.h"
#include "win/shell/platform.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

void RequestRedraw() {
  if (TWindowManager* manager = Manager()) manager->SetDirty();
}

// Digits and dots are enough, so "1.5" passes, while "-3" does not and goes to the string table.
// An empty text would pass too, but TranslateLabel returns before asking.
bool IsNumberText(const TStr& text) {
  for (i32 i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

TStr TranslateLabel(const TStr& label, TStringTable* table) {
  if (label.IsEmpty()) return label;
  if (label.CharAt(0) == '#') return label.Substr(1, -1);
  if (IsNumberText(label)) return label;
  return table ? table->GetString(label) : label;
}

TWindow* TText::ClassId() { return new TText(false); }

TText::TText(bool pass1) {
  if (pass1) AddFlags(kWindowPass1);
}

TText::~TText() {
  if (mLayout) TTextLayout::Delete(mLayout);
}

// Without a layout the text is dropped, not kept for later, so CreateLayout has to come first.
void TText::SetLabel(TStr text) {
  if (!mLayout || mLayout->GetText() == text) return;
  if (!mLayout->GetText().IsEmpty()) RequestRedraw();
  mLayout->SetText(text);
}

TStr TText::GetLabel() const { return mLayout ? mLayout->GetText() : TStr(); }

bool TText::CreateLayout(TStr text, i32 width, i32 height, u32 flags, const char* face, i32 size,
                         const TColor& colour) {
  // Tested before the old layout is deleted, so a refused call leaves the current text in place.
  if (width == 0 || height == 0) return false;
  if (mLayout) TTextLayout::Delete(mLayout);
  mLayout = TTextLayout::Create(TStr(), width, height, flags, face, size, colour);
  mColour = colour;
  SetSize(width, height);
  // The layout starts empty and the text goes through the virtual SetLabel, so a subclass that
  // keeps its own copy, as TTextEdit does, receives the initial text too.
  SetLabel(text);
  return true;
}

void TText::SetRotation(f32 degrees, i32 originX, i32 originY) {
  if (mLayout) mLayout->SetRotation(degrees, originX, originY);
}

void TText::SetColor(const TColor& colour) {
  if (!mLayout || colour == mColour) return;
  mColour = colour;
  mLayout->SetColor(colour);
  RequestRedraw();
}

void TText::Init(TWindowStyle& style) {
  TStr face = "__DEFAULT";
  i32 size = 16;
  TColor colour(0, 1, 0, 1);
  // The table holds face, size and colour in that order, and a missing entry keeps its default. A
  // size given as 0 becomes 12, whereas a missing one stays 16.
  if (std::unique_ptr<TLuaTable> font{style.GetTable("font")}) {
    face = font->GetString(1, face);
    size = static_cast<i32>(font->GetNumber(2, size));
    colour = font->GetColor(3, colour);
    if (size == 0) size = 12;
  }
  const TStr name = style.GetString("name", TStr());
  TStr label = style.GetString("label", TStr());
  TWindowManager* manager = Manager();
  if (!label.IsEmpty() && manager) {
    // The switch is on once the string table is loaded; reading it means swapping it.
    const bool translate = manager->SwapScriptFlag(false);
    // The read above switched translation off, so the old state goes back before anything else can
    // look at it.
    manager->SwapScriptFlag(translate);
    TPlatform* platform = TPlatform::GetInstance();
    if (translate) label = TranslateLabel(label, platform ? platform->GetStringTable() : nullptr);
  }
  const i32 defFlags = GetStyleInt(style, "defflags", 0);
  const u32 flags = static_cast<u32>(GetStyleInt(style, "flags", defFlags));
  const i32 padding = GetStyleInt(style, "padding", 0);
  const f32 rotation = static_cast<f32>(style.GetNumber("rotation", 0.0));
  i32 originX = GetStyleInt(style, "rotationOriginX", 0);
  i32 originY = GetStyleInt(style, "rotationOriginY", 0);
  const i32 align = GetStyleInt(style, "rotationAlign", 0);

  TWindow::Init(style);
  // The size is known only after the base class's Init. Returning here leaves the window without a
  // layout, so later label and colour calls do nothing.
  if (GetWidth() == 0 || GetHeight() == 0) {
    LogPrintf("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name.CStr(),
              label.CStr());
    return;
  }
  mLineSpacing = padding;
  CreateLayout(label, GetWidth(), GetHeight(), flags, face.CStr(), size, colour);
  // Align bits 1 and 2 apply to the x origin, 4 and 8 to the y origin. Without a parent its size
  // is passed as 0.
  if (rotation != 0.0f) {
    TWindow* parent = GetParent();
    i32 width = GetWidth(), height = GetHeight();
    ResolveAxis(originX, width, parent ? parent->GetWidth() : 0, parent != nullptr, (align & 1) != 0,
                (align & 2) != 0, false);
    ResolveAxis(originY, height, parent ? parent->GetHeight() : 0, parent != nullptr, (align & 4) != 0,
                (align & 8) != 0, false);
    SetRotation(rotation, originX, originY);
  }
}

void TText::Draw() {
  if (!mLayout) return;
  TBegin2dScope scope;
  mLayout->Draw(TRect(0, 0, GetWidth(), GetHeight()), mScale, mLineSpacing, mAlpha, TVecTargetRef());
}

void TText::ApplyScale(f32 fraction, f32) {
  if (!mLayout) return;
  const f32 first = (f32(mLayout->GetBottomScrollLine(mScale, mLineSpacing)) + mScrollRounding) * fraction;
  if (first == f32(mLayout->GetLineCount())) return;
  mLayout->SetFirstLine(first);
  RequestRedraw();
}

// A press beside every link clears mPressedLink and returns false, so it is not taken as handled.
bool TText::OnMouseDown(const TPoint& point) {
  if (!mLayout) return false;
  mPressedLink = mLayout->GetLinkAt(point, mLineSpacing);
  return !mPressedLink.IsEmpty();
}

bool TText::OnMouseMove(const TPoint& point) {
  if (!mLayout || !mLayout->UpdateHoverLink(&point, mLineSpacing)) return false;
  if (TWindowManager* manager = Manager()) {
    manager->SetDirty();
    manager->TrackMouse(this);
  }
  return true;
}

// A null point clears the hovered link. Tracking taken in OnMouseMove is given back even when
// there is no layout.
bool TText::OnMouseLeave() {
  TWindowManager* manager = Manager();
  if (mLayout) {
    mLayout->UpdateHoverLink(nullptr, mLineSpacing);
    if (manager) manager->SetDirty();
  }
  if (manager) manager->UntrackMouse(this);
  return true;
}

bool TText::OnMouseUp(const TPoint& point) {
  if (mPressedLink.IsEmpty()) return false;
  // Copied and cleared first, so the press is used up however the release ends, and the button's
  // action cannot find it still set. A release away from the link still returns true, because the
  // press was taken.
  const TStr link = mPressedLink;
  mPressedLink = TStr();
  if (!mLayout || mLayout->GetLinkAt(point, mLineSpacing) != link) return true;
  TModalWindow* modal = GetModalParent();
  TWindow* target = modal ? modal->FindWindowByName(link, -1) : nullptr;
  if (!target) {
    LogPrintf("ERROR: Command window %s not found", link.CStr());
  } else if (TWindowButton* button = WindowCast<TWindowButton>(target)) {
    button->Activate();
  } else {
    LogPrintf("ERROR: Command window %s not a derived class of TButton", link.CStr());
  }
  return true;
}
