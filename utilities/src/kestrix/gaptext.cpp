/*
 * Keeps text in one buffer with a hole that edits move to where they work: Insert fills the hole
 * from its left end, Erase widens it to the right. Callers' positions count text bytes only, so
 * anything behind the hole is read GapSize() further on.
 */
#include "gaptext.h"

#include <algorithm>
#include <cstring>
#include <utility>

TGapText::TGapText(std::string text) : mBytes(std::move(text)), mGapStart(mBytes.size()), mGapEnd(mBytes.size()) {}

void TGapText::Assign(const std::string& text) {
  mBytes.assign(text);
  mGapStart = mGapEnd = mBytes.size();
}

void TGapText::MoveGap(size_t position) {
  char* bytes = mBytes.data();
  if (position < mGapStart) {
    const size_t moved = mGapStart - position;
    // Slides the bytes between the new place and the gap to the gap's far end; the ranges may
    // overlap, hence memmove.
    std::memmove(bytes + mGapEnd - moved, bytes + position, moved);
    mGapStart -= moved, mGapEnd -= moved;
  } else if (position > mGapStart) {
    const size_t moved = position - mGapStart;
    std::memmove(bytes + mGapStart, bytes + mGapEnd, moved);
    mGapStart += moved, mGapEnd += moved;
  }
}

void TGapText::Reserve(size_t bytes) {
  if (GapSize() >= bytes) return;
  // Grows by half the text at least, so a run of insertions moves the tail rarely.
  const size_t grow = std::max(bytes - GapSize(), std::max(size() / 2, size_t(64)));
  const size_t tail = mBytes.size() - mGapEnd;
  mBytes.resize(mBytes.size() + grow);
  char* data = mBytes.data();
  // The tail goes to the new end, so all the added room joins the gap.
  std::memmove(data + mBytes.size() - tail, data + mGapEnd, tail);
  mGapEnd += grow;
}

void TGapText::Insert(size_t position, const std::string& bytes) {
  if (bytes.empty()) return;
  Reserve(bytes.size());
  MoveGap(std::min(position, size()));
  std::memcpy(mBytes.data() + mGapStart, bytes.data(), bytes.size());
  mGapStart += bytes.size();
}

void TGapText::Erase(size_t position, size_t length) {
  const size_t at = std::min(position, size());
  length = std::min(length, size() - at);
  if (length == 0) return;
  MoveGap(at);
  mGapEnd += length;
}

std::string TGapText::Range(size_t position, size_t length) const {
  const size_t from = std::min(position, size());
  const size_t to = from + std::min(length, size() - from);
  std::string out;
  out.reserve(to - from);
  if (from < mGapStart) out.append(mBytes, from, std::min(to, mGapStart) - from);
  if (to > mGapStart) {
    const size_t start = std::max(from, mGapStart);
    // With a gap from 3 to 8, text position 4 is byte 9.
    out.append(mBytes, start + GapSize(), to - start);
  }
  return out;
}

std::string TGapText::Text() const { return Range(0, size()); }

std::string TGapText::Take() {
  MoveGap(size());
  // The gap now stands at the end, so cutting there leaves exactly the text.
  mBytes.resize(mGapStart);
  mGapStart = mGapEnd = 0;
  std::string text = std::move(mBytes);
  mBytes.clear();
  return text;
}
