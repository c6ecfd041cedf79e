// TTextEdit: the one-line text entry of the window system. It keeps the edited text apart
// from the shown label (which adds the blinking caret and masks passwords), limits the
// length, swallows ignored characters, refuses characters its fonts cannot draw, pastes
// from the clipboard and moves the key focus among the fields of its dialog with Tab.
#pragma once

#include <list>
#include <memory>

#include "core/base/clock.h"
#include "core/window/text.h"

// Edit kinds handed to CanEdit and FilterChar.
enum : u32 {
  kEditInsert = 0,
  kEditMove = 1,  // Backspace, or the caret moved by an arrow
  kEditEnter = 2,
  kEditTab = 3,
  kEditPaste = 4,
  kEditRefused = 5,  // notification: caret at an end, text full, no glyph
};

class TTextEdit : public TText {
 public:
  typedef std::list<TTextEdit*> TTabGroup;

  TTextEdit();
  ~TTextEdit() override;

  static TWindow* ClassId();
  QO_WINDOW_CLASS(TTextEdit, TText)

  bool OnAttach() override;
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool RefreshContents() override;
  bool OnChar(u8 character) override;
  bool OnUnicodeChar(TStr character) override;
  bool OnKeyDown(u8 key, u32 modifiers) override;
  void SetLabel(TStr text) override;
  TStr GetLabel() const override { return mText; }

  virtual bool CanEdit(u32 kind, u8 character);
  virtual bool FilterChar(u32 kind, u32 codePoint);

  void UpdateDisplay();
  void JoinTabGroup();
  void LeaveTabGroup();
  void SetPassword(bool on);
  void SetUtf8(bool on) { mUtf8 = on; }
  void SetIgnore(TStr characters) { mIgnore = characters; }
  void SetEditable(bool on) { mEditable = on; }
  void SetMaxLength(u32 length) { mMaxLength = length; }
  u32 GetMaxLength() const { return mMaxLength; }
  u32 GetCaret() const { return mCaret; }
  const std::shared_ptr<TTabGroup>& GetTabGroup() const { return mTabGroup; }
  TClock& GetBlinkClock() { return mBlinkClock; }
  bool IsCaretShown() const { return mCaretShown; }

 private:
  void Backspace();
  // Bytes of the character before the caret.
  u32 PreviousLength() const;
  // Bytes of the character at the caret, never past the end.
  u32 NextLength() const;
  bool Paste();
  void MoveFocusToNext();

  u32 mMaxLength = 10;
  std::shared_ptr<TTabGroup> mTabGroup;
  TStr mText;
  u32 mCaret = 0;
  bool mEditable = true;
  bool mUtf8 = false;
  bool mPassword = false;
  bool mCaretShown = false;
  TStr mIgnore;
  TClock mBlinkClock;
};

// Characters of the text, stepping by lead bytes; a sequence cut short by the end counts once.
u32 Utf8Length(const TStr& text);
// The length of the sequence that starts at offset, clamped to the text (at least 1
// inside it, 0 at the end).
u32 Utf8StepAt(const TStr& text, u32 offset);
// The shown form of edited text: "\" and "<" escaped so that no typed text is markup.
TStr EscapeMarkup(const TStr& text);
