/*
 * Keeps the raw text and a caret counted in bytes, and rebuilds the shown label from them after
 * each edit: masked, escaped and with a blinking cursor tag. Characters arrive through OnChar and
 * OnUnicodeChar, caret movement, delete and paste through OnKeyDown; CanEdit and FilterChar decide
 * whether typed characters are accepted. Fields in one modal window share a tab group, a list that
 * gives the Tab key its order. Joining needs a modal parent, so several entry points try it again
 * until it succeeds.
 */
#include "core/window/textedit.h"

#include <algorithm>

#include "core/base/inputevent.h"
#include "core/text/fontcache.h"
#include "core/text/textlayout.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/windowmanager.h"
#include "core/window/windowstyle.h"
#include "win/shell/clipboardtext.h"
#include "win/online/username.h"
#include "win/shell/platform.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// The engine's key codes arrive as bytes.
constexpr u8 Key(i32 code) { return static_cast<u8>(code); }

constexpr u32 kBlinkPeriod = 800;

// Judges by the lead byte alone: 0xE2 gives 3. A stray continuation byte such as 0x80 counts as 1,
// so broken text still moves forward.
u32 LeadLength(u8 lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

TStr OneByte(char c) { return TStr(&c, 1); }

}  // namespace

// Cuts the step to the bytes that are left, so a lead byte 0xE2 at the very end gives 1. The
// result is 0 only at or past the end, which lets loops over the text rely on progress.
u32 Utf8StepAt(const TStr& text, u32 offset) {
  const u32 length = static_cast<u32>(text.Length());
  if (offset >= length) return 0;
  return std::min(LeadLength(static_cast<u8>(text.CharAt(static_cast<i32>(offset)))), length - offset);
}

u32 Utf8Length(const TStr& text) {
  u32 count = 0;
  for (u32 i = 0, n = static_cast<u32>(text.Length()); i < n; i += Utf8StepAt(text, i)) ++count;
  return count;
}

// Puts a backslash before each character that could start a tag or an escape, so typed text is
// shown literally.
TStr EscapeMarkup(const TStr& text) {
  TStr out;
  for (i32 i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    if (c == '\\' || c == '<') out.Append('\\');
    out.Append(c);
  }
  return out;
}

TWindow* TTextEdit::ClassId() { return new TTextEdit; }

TTextEdit::TTextEdit() : TText(false) {
  AddFlags(kWindowFocusable);
  mBlinkClock.Stop();
  mBlinkClock.Start();
}

TTextEdit::~TTextEdit() { LeaveTabGroup(); }

bool TTextEdit::OnAttach() {
  JoinTabGroup();
  return true;
}

void TTextEdit::Init(TWindowStyle& style) {
  JoinTabGroup();
  const bool password = style.GetBool("password", false);
  const u32 length = static_cast<u32>(GetStyleInt(style, "length", 10));
  const TStr ignore = style.GetString("ignore", TStr());
  mUtf8 = style.GetBool("utf8", false);
  TWindowManager* manager = Manager();
  // Keeps TText::Init from looking the field's initial text up in the string table; the switch is
  // restored right after.
  const bool translate = manager ? manager->SwapScriptFlag(false) : false;
  // Comes before TText::Init, which shows the initial text, so a password is masked from the
  // start.
  if (password) SetPassword(true);
  TText::Init(style);
  if (manager) manager->SwapScriptFlag(translate);
  // After the initial text, which is not cut to the length.
  mMaxLength = length;
  mIgnore = ignore;
}

void TTextEdit::Draw() {
  // Init and OnAttach may run before there is a modal parent, so joining is tried here as well;
  // once in a group the call returns at once.
  JoinTabGroup();
  TText::Draw();
}

bool TTextEdit::RefreshContents() {
  // UpdateDisplay reads the blink clock, so repeated calls are enough to make the cursor blink.
  UpdateDisplay();
  return true;
}

// Sets the caret behind the last byte and applies no length limit; typing and Paste enforce that
// themselves.
void TTextEdit::SetLabel(TStr text) {
  mText = text;
  mCaret = static_cast<u32>(mText.Length());
  UpdateDisplay();
}

void TTextEdit::SetPassword(bool on) {
  mPassword = on;
  UpdateDisplay();
}

void TTextEdit::UpdateDisplay() {
  TStr shown = mText;
  if (mPassword) {
    shown = TStr();
    // One star per byte keeps the byte offset in mCaret valid for the masked text.
    for (i32 i = 0; i < mText.Length(); ++i) shown.Append('*');
  }
  const u32 caret = std::min(mCaret, static_cast<u32>(shown.Length()));
  TStr label = EscapeMarkup(shown);
  TWindowManager* manager = Manager();
  if (manager && manager->GetFocus() == this) {
    // With a period of 800, remainders 0 to 400 hide the cursor and 401 to 799 show it. A redraw
    // is requested only when this flips.
    const bool phase = mBlinkClock.GetTime() % kBlinkPeriod > kBlinkPeriod / 2;
    if (phase != mCaretShown) {
      mCaretShown = phase;
      manager->SetDirty();
    }
    if (phase) {
      // The halves are escaped separately because the caret counts unescaped bytes. For a\b with
      // caret 2, the escaped form is a\\b, and cutting that at 2 would split the pair. The cursor
      // tag itself must stay unescaped to work as a tag.
      label = EscapeMarkup(shown.Substr(0, static_cast<i32>(caret)));
      if (mEditable) label.Append("<cursor>");
      label.Append(EscapeMarkup(shown.Substr(static_cast<i32>(caret), -1)));
    }
  }
  // Goes past this class's own SetLabel, which would overwrite mText with the marked-up label and
  // call UpdateDisplay again without end.
  SetShownLabel(label);
}

// Answers whether an edit of this kind may go ahead; Tab, Enter and refusals fall to the default
// and get false. A byte field with mMaxLength 10 accepts insertions up to nine bytes. A UTF-8
// field passes here because FilterChar has already counted its characters.
bool TTextEdit::CanEdit(u32 kind, u8 character) {
  (void)character;
  switch (kind) {
    case kEditInsert:
      if (mUtf8 || static_cast<u32>(mText.Length()) + 1 < mMaxLength) return true;
      CanEdit(kEditRefused, character);
      return false;
    case kEditMove:
    case kEditPaste:
      return true;
    default:
      return false;
  }
}

// Adds checks for insertions that CanEdit cannot make from a byte: the UTF-8 limit in characters,
// and a glyph in the layout's font or the fallback font. If the layout's font is not found, the
// character is accepted. Code points from 0x80 up reach CanEdit as a space.
bool TTextEdit::FilterChar(u32 kind, u32 codePoint) {
  const u8 narrow = codePoint < 0x80 ? static_cast<u8>(codePoint) : ' ';
  if (kind != kEditInsert) return CanEdit(kind, narrow);
  bool accept;
  if (mUtf8 && Utf8Length(mText) >= mMaxLength) {
    accept = false;
  } else if (TTextLayout* layout = GetLayout()) {
    TMiniVecFont* font = GetFont(layout->GetFontName());
    TMiniVecFont* fallback = GetFont("fonts/default.mvec");
    accept = !font || font->FindGlyph(codePoint) >= 0 || (fallback && fallback->FindGlyph(codePoint) >= 0);
  } else {
    accept = true;
  }
  if (accept) return CanEdit(kEditInsert, narrow);
  if (codePoint < 0x80)
    CanEdit(kEditRefused, narrow);
  else
    FilterChar(kEditRefused, codePoint);
  return false;
}

bool TTextEdit::OnChar(u8 character) { return OnUnicodeChar(OneByte(static_cast<char>(character))); }

// Sorts by the first byte: 8 is backspace, 9 is Tab, 13 is Enter, and other control codes are
// turned away. The byte is signed, so 0x80 and above are negative; these are taken only in
// password or UTF-8 fields. A character listed in mIgnore is swallowed without changing the text.
bool TTextEdit::OnUnicodeChar(TStr character) {
  if (!mEditable || character.IsEmpty()) return false;
  const i8 b = static_cast<i8>(character.CharAt(0));
  const u32 code = Utf8Decode(reinterpret_cast<const u8*>(character.CStr()));
  if (b == 8) {
    if (mCaret == 0) return FilterChar(kEditRefused, code);
    if (!CanEdit(kEditMove, 8)) return false;
    Backspace();
  } else if (b == 9) {
    if (!FilterChar(kEditTab, code)) {
      // Tab moves the focus unless the filter claims it for the field.
      MoveFocusToNext();
      return false;
    }
  } else if (b == 13) {
    if (!FilterChar(kEditEnter, code)) return false;
  } else {
    if (b >= 0 && b < 32) return false;
    if (b < 0 && !mPassword && !mUtf8) return false;
    if (mIgnore.Find(character, 0, 0) < 0) {
      if (!FilterChar(kEditInsert, code)) return false;
      // Inserts one sequence even if the string holds more, and never more bytes than it has. The
      // caret then moves by the same number of bytes.
      const u32 length = std::min(static_cast<u32>(Utf8SequenceLength(reinterpret_cast<const u8*>(character.CStr()))),
                                  static_cast<u32>(character.Length()));
      mText = mText.Substr(0, static_cast<i32>(mCaret)) + character.Substr(0, static_cast<i32>(length)) +
              mText.Substr(static_cast<i32>(mCaret), -1);
      mCaret += length;
      UpdateDisplay();
    }
  }
  if (TWindowManager* manager = Manager()) manager->PostMessage(new TMessage(kMessageTextChanged, GetName(), nullptr));
  return true;
}

// Walks from the start, since steps are known only from lead bytes. For the bytes 61 C3 A9 with
// caret 3 the steps are 1 and 2, so the result is 2. The last step is cut at the caret, so
// subtracting it from mCaret cannot go below zero.
u32 TTextEdit::PreviousLength() const {
  u32 last = 0;
  for (u32 i = 0; i < mCaret && i < static_cast<u32>(mText.Length()); i += Utf8StepAt(mText, i))
    last = std::min(Utf8StepAt(mText, i), mCaret - i);
  return last;
}

u32 TTextEdit::NextLength() const { return Utf8StepAt(mText, mCaret); }

void TTextEdit::Backspace() {
  if (mCaret == 0) return;
  const u32 n = PreviousLength();
  mText.Erase(static_cast<i32>(mCaret - n), static_cast<i32>(n));
  mCaret -= n;
  UpdateDisplay();
}

// Arrow keys at either end and Delete at the end are still reported as handled, though nothing
// moves.
bool TTextEdit::OnKeyDown(u8 key, u32 modifiers) {
  JoinTabGroup();
  if (key == Key(kKeyLeft)) {
    if (mCaret == 0) {
      CanEdit(kEditRefused, key);
      return true;
    }
    if (CanEdit(kEditMove, key)) {
      mCaret -= PreviousLength();
      UpdateDisplay();
      return true;
    }
  } else if (key == Key(kKeyRight)) {
    if (mCaret >= static_cast<u32>(mText.Length())) {
      CanEdit(kEditRefused, key);
      return true;
    }
    if (CanEdit(kEditMove, key)) {
      mCaret += NextLength();
      UpdateDisplay();
      return true;
    }
  } else if (key == Key(kKeyDelete)) {
    if (mCaret < static_cast<u32>(mText.Length())) {
      mText.Erase(static_cast<i32>(mCaret), static_cast<i32>(NextLength()));
      UpdateDisplay();
    } else {
      CanEdit(kEditRefused, key);
    }
    return true;
  } else if (key >= 0x5B && key <= 0x7F) {
    return false;
  } else if ((key == 'V' && (modifiers & kModCtrl)) || key == Key(kKeyInsert)) {
    if (FilterChar(kEditPaste, 0) && Paste()) return true;
  }
  // Other keys count as handled unless Ctrl, Alt or the extended flag is set, so a failed paste
  // with Ctrl+V returns false.
  return (modifiers & (kModCtrl | kModAlt | kModExtended)) == 0;
}

// Replaces the whole text instead of inserting at the caret. A field without UTF-8 takes only what
// IsValidUserName accepts. The cut to mMaxLength characters comes before ignored and control
// characters are removed: with a limit of 10 and two ignored ones among the first ten, eight
// remain.
bool TTextEdit::Paste() {
  TPlatform* platform = TPlatform::GetInstance();
  TStr clip = platform ? platform->GetClipboardText() : ReadClipboardText(nullptr, false);
  if (clip.IsEmpty() || (!mUtf8 && !IsValidUserName(clip))) return false;
  u32 count = 0, end = 0;
  while (end < static_cast<u32>(clip.Length()) && count < mMaxLength) {
    end += Utf8StepAt(clip, end);
    ++count;
  }
  clip = clip.Substr(0, static_cast<i32>(end));
  for (i32 i = 0; i < mIgnore.Length(); ++i)
    clip.Replace(OneByte(mIgnore.CharAt(i)), TStr(), kStrReplaceAll, 0);
  TStr kept;
  for (i32 i = 0; i < clip.Length(); ++i)
    if (static_cast<u8>(clip.CharAt(i)) >= 0x20) kept.Append(clip.CharAt(i));
  SetLabel(TStr());
  if (!kept.IsEmpty()) SetLabel(kept);
  return true;
}

void TTextEdit::JoinTabGroup() {
  if (mTabGroup) return;
  TModalWindow* modal = GetModalParent();
  if (!modal) return;
  // The returns above keep this to the one call that joins, so the animation is not started anew
  // by every Draw.
  StartAnim(200, true, true, false);
  // The spider's walk: the most recently added child first, depth first.
  struct TFind {
    static TTextEdit* Walk(TWindow* window, TTextEdit* self) {
      for (TWindow* child : window->GetChildren()) {
        TTextEdit* field = WindowCast<TTextEdit>(child);
        if (field && field != self) {
          // A field without a group has nothing to share, so the search goes on among its
          // children.
          if (!field->mTabGroup) {
            if (TTextEdit* found = Walk(child, self)) return found;
            continue;
          }
          std::list<TTextEdit*>& group = *field->mTabGroup;
          if (std::find(group.begin(), group.end(), self) == group.end()) return field;
          continue;
        }
        if (TTextEdit* found = Walk(child, self)) return found;
      }
      return nullptr;
    }
  };
  // New members go to the end, so Tab follows the order of joining, not the position on screen.
  // The first field to join starts a group of its own.
  if (TTextEdit* other = TFind::Walk(modal, this)) {
    mTabGroup = other->mTabGroup;
    mTabGroup->push_back(this);
  } else {
    mTabGroup = std::make_shared<TTabGroup>(1, this);
  }
}

void TTextEdit::LeaveTabGroup() {
  if (mTabGroup) {
    // The other fields keep the list alive, so this pointer has to be taken out before the field
    // goes away, or they would tab to a deleted window.
    auto it = std::find(mTabGroup->begin(), mTabGroup->end(), this);
    if (it != mTabGroup->end()) mTabGroup->erase(it);
    mTabGroup.reset();
  }
  // The task ends at its next tick, now that it has no window.
  DetachAnimTask();
}

// Goes round the list and skips hidden fields: with A, B, C and B hidden, A leads to C and C back
// to A. The count of steps ends the search at this field itself, which keeps the focus if no other
// is visible.
void TTextEdit::MoveFocusToNext() {
  if (!mTabGroup) return;
  TTabGroup& group = *mTabGroup;
  auto self = std::find(group.begin(), group.end(), this);
  if (self == group.end()) return;
  TTextEdit* next = this;
  auto it = self;
  for (size_t step = 0; step < group.size(); ++step) {
    if (++it == group.end()) it = group.begin();
    if ((*it)->IsVisible()) {
      next = *it;
      break;
    }
  }
  if (TWindowManager* manager = Manager()) manager->SetFocus(next);
}
