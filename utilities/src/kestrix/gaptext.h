// Bytes edited in place with a gap at the last edit: edits near each other, as a run of
// typed keys or their undoing makes them, move only the bytes between them rather than
// the whole tail of the text.
#pragma once

#include <string>

class TGapText {
 public:
  TGapText() = default;
  explicit TGapText(std::string text);
  // Replaces the whole text, in the memory it already has where the text fits.
  void Assign(const std::string& text);
  size_t size() const { return mBytes.size() - GapSize(); }
  // Where the gap stands: an edit elsewhere moves the bytes between.
  size_t GapPosition() const { return mGapStart; }
  // Positions are clamped to the text.
  void Insert(size_t position, const std::string& bytes);
  void Erase(size_t position, size_t length);
  std::string Range(size_t position, size_t length) const;
  // The whole text, one copy.
  std::string Text() const;
  // The whole text without a copy; this is left empty.
  std::string Take();

 private:
  size_t GapSize() const { return mGapEnd - mGapStart; }
  void MoveGap(size_t position);
  void Reserve(size_t bytes);

  std::string mBytes;  // the text before the gap, the gap, then the text after it
  size_t mGapStart = 0, mGapEnd = 0;
};
