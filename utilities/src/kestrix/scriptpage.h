// The Script page as the editor's model sees it: the selected layer's script as bytes,
// with the few edits the undo actions and the layers make. The window's styled-text
// control implements it; TTextPage keeps the bytes in memory.
#pragma once

#include <string>
#include <string_view>

#include "gaptext.h"

// The line end a script uses, which the lines typed into it take: that of its first line
// (CR LF or LF), LF for a text of one line. Only LF ends a line, as the script loader reads
// it, so a lone CR is part of its line.
std::string LineEndOf(std::string_view text);
// generated with each of its line breaks outside string literals written as lineEnd:
// text the editor writes into a script takes the script's own line end, and a literal
// reads back as it was written. A line break is a line feed with the CRs before it, so
// writing the result again changes nothing; in a quoted string the lexer stops in, only
// the break it stops at is one (what it holds, escaped breaks too, stays as it is).
std::string WithLineEnds(std::string_view generated, const std::string& lineEnd);
// The length of the line break at `at` (2 for CR LF, 1 for LF), else 0.
size_t LineBreakAt(std::string_view text, size_t at);

class TScriptPage {
 public:
  virtual ~TScriptPage() = default;
  virtual std::string GetText() const = 0;
  // The bytes of the text, without copying them.
  virtual size_t GetLength() const = 0;
  // `length` bytes from `position` (clamped to the text), without copying the rest.
  virtual std::string GetRange(int position, int length) const = 0;
  // Replaces the whole text; the caret goes to the start.
  virtual void SetText(const std::string& text) = 0;
  virtual void InsertText(int position, const std::string& text) = 0;
  virtual void DeleteRange(int position, int length) = 0;
  virtual int GetCurrentPos() const = 0;
  // Where the page's bytes keep their gap (at the last edit): an edit elsewhere moves the
  // bytes between.
  virtual int GetGapPosition() const = 0;
  // Moves the caret (clamped to the text) and brings it into view.
  virtual void GotoPos(int position) = 0;
};

// The page held in memory: positions out of range are clamped, as the control does; its
// bytes keep a gap at the last edit, as the control's do.
class TTextPage : public TScriptPage {
 public:
  std::string GetText() const override { return mText.Text(); }
  size_t GetLength() const override { return mText.size(); }
  std::string GetRange(int position, int length) const override;
  void SetText(const std::string& text) override;
  void InsertText(int position, const std::string& text) override;
  void DeleteRange(int position, int length) override;
  int GetCurrentPos() const override { return mCaret; }
  int GetGapPosition() const override { return int(mText.GapPosition()); }
  void GotoPos(int position) override { mCaret = Clamp(position); }

 private:
  int Clamp(int position) const;
  TGapText mText;
  int mCaret = 0;
};
