/*
 * Keeps the edited text as a treap whose pieces are found by the byte totals of their subtrees,
 * not by a stored position, so an edit renumbers no piece behind it. Inserts first gather in a few
 * pending runs. Flush turns each run into a piece, and has to come before the tree is cut or read
 * by position, as Erase and Take have it. Take then builds the text and leaves the object empty.
 * Nodes link by index into one vector, which grows until Restart.
 */
#include "piecetext.h"

#include <algorithm>
#include <cstring>
#include <utility>

TPieceText::TPieceText(std::string base) : mOwned(std::move(base)) { Restart(mOwned.size()); }

void TPieceText::Refer(const std::string& base) {
  mOwned.clear();
  mOwned.shrink_to_fit();
  mExternal = &base;
  Restart(base.size());
}

// An empty base gets no node, as a piece is never empty. The copy count and the seed carry on.
void TPieceText::Restart(size_t baseSize) {
  mRuns.clear();
  mRunBytes = 0;
  mAdded.clear();
  mNodes.clear();
  mRoot = baseSize > 0 ? NewNode(0, baseSize, false) : -1;
}

// Appending may move the vector, so a TNode reference taken before this call must not be used
// after it; indices hold until Restart.
int TPieceText::NewNode(size_t from, size_t length, bool added) {
  // xorshift: the tree stays balanced whatever order the edits come in.
  mSeed ^= mSeed << 13, mSeed ^= mSeed >> 17, mSeed ^= mSeed << 5;
  mNodes.push_back(TNode{from, length, added, mSeed, -1, -1, length});
  return int(mNodes.size() - 1);
}

void TPieceText::Update(int node) {
  TNode& n = mNodes[size_t(node)];
  n.total = Total(n.left) + n.length + Total(n.right);
}

// The results are written after the recursion and `node` is passed by value, so a caller may use
// one variable as input and output, as Erase does with its middle.
void TPieceText::Split(int node, size_t bytes, int* left, int* right) {
  if (node < 0) {
    *left = *right = -1;
    return;
  }
  const size_t before = Total(mNodes[size_t(node)].left);
  const size_t length = mNodes[size_t(node)].length;
  int a = -1, b = -1;
  if (bytes <= before) {
    Split(mNodes[size_t(node)].left, bytes, &a, &b);
    mNodes[size_t(node)].left = b;
    Update(node);
    *left = a, *right = node;
  } else if (bytes >= before + length) {
    Split(mNodes[size_t(node)].right, bytes - before - length, &a, &b);
    mNodes[size_t(node)].right = a;
    Update(node);
    *left = node, *right = b;
  } else {
    // With 3 bytes in the left subtree and a 10-byte piece, a cut at 7 gives 4: the node keeps 4
    // bytes and the tail takes 6.
    const size_t inside = bytes - before;
    const TNode cut = mNodes[size_t(node)];
    const int tail = NewNode(cut.from + inside, length - inside, cut.added);
    mNodes[size_t(node)].length = inside;
    // The tail has a fresh priority, so the old right subtree is merged with it: hanging it below
    // could break the heap order.
    mNodes[size_t(node)].right = -1;
    Update(node);
    *left = node;
    *right = Merge(tail, cut.right);
  }
}

// All of `left` comes before all of `right` in the text; the higher priority becomes the root.
int TPieceText::Merge(int left, int right) {
  if (left < 0) return right;
  if (right < 0) return left;
  if (mNodes[size_t(left)].priority > mNodes[size_t(right)].priority) {
    const int merged = Merge(mNodes[size_t(left)].right, right);
    mNodes[size_t(left)].right = merged;
    Update(left);
    return left;
  }
  const int merged = Merge(left, mNodes[size_t(right)].left);
  mNodes[size_t(right)].left = merged;
  Update(right);
  return right;
}

// Positions count the pending bytes. With a run "abc" at 5, an insert from 5 to 8 joins it, and
// the later runs shift.
void TPieceText::Insert(size_t position, const std::string& bytes) {
  if (bytes.empty()) return;
  position = std::min(position, size());
  mCopied += bytes.size();
  auto run = mRuns.begin();
  for (; run != mRuns.end() && run->position <= position; ++run) {
    if (position > run->position + run->bytes.size()) continue;
    run->bytes.insert(position - run->position, bytes);
    mRunBytes += bytes.size();
    for (++run; run != mRuns.end(); ++run) run->position += bytes.size();
    return;
  }
  if (mRuns.size() == kRuns) {
    Flush();
    // The flush emptied the list `run` pointed into; `position` still holds, as the text is
    // unchanged.
    run = mRuns.begin();
  }
  mRunBytes += bytes.size();
  for (auto later = mRuns.insert(run, TRun{position, bytes}) + 1; later != mRuns.end(); ++later)
    later->position += bytes.size();
}

void TPieceText::Flush() {
  // From the first: each run's place counts the runs before it, now in the tree, and not
  // those after it.
  const std::vector<TRun> runs = std::exchange(mRuns, {});
  mRunBytes = 0;
  for (const TRun& run : runs) InsertPiece(run.position, run.bytes);
}

void TPieceText::InsertPiece(size_t position, const std::string& bytes) {
  // Made before the append, so that the span starts at the buffer's old end.
  const int piece = NewNode(mAdded.size(), bytes.size(), true);
  mAdded += bytes;
  int left = -1, right = -1;
  Split(mRoot, std::min(position, Total(mRoot)), &left, &right);
  mRoot = Merge(Merge(left, piece), right);
}

void TPieceText::Erase(size_t position, size_t length) {
  const size_t at = std::min(position, size());
  length = std::min(length, size() - at);
  // An edit that only inserts erases nothing: it must not end the runs of keys.
  if (length == 0) return;
  Flush();
  if (TrimPiece(at, length)) return;
  int left = -1, middle = -1, right = -1;
  Split(mRoot, at, &left, &middle);
  Split(middle, length, &middle, &right);
  // The middle's nodes stay in the vector, unreachable, and still count in PiecesMade.
  mRoot = Merge(left, right);
}

bool TPieceText::TrimPiece(size_t position, size_t length) {
  // Keys undone one at a time erase the end of a piece: the piece shrinks in place, with
  // no cut, no new piece and no merge.
  int node = mRoot;
  size_t at = position;
  while (node >= 0) {
    const TNode& n = mNodes[size_t(node)];
    const size_t before = Total(n.left);
    if (at < before) {
      node = n.left;
    } else if (at >= before + n.length) {
      at -= before + n.length;
      node = n.right;
    } else {
      break;
    }
  }
  if (node < 0) return false;
  TNode& piece = mNodes[size_t(node)];
  const size_t inside = at - Total(piece.left);
  const bool atStart = inside == 0, atEnd = inside + length == piece.length;
  // Refused before anything changes, so Erase can still cut the tree. Erasing byte 9 of a 10-byte
  // piece passes, as 9 + 1 = 10.
  if (length >= piece.length || inside + length > piece.length || !(atStart || atEnd)) return false;
  if (atStart) piece.from += length;
  piece.length -= length;
  // Every subtree on the way down holds the erased bytes.
  at = position;
  for (int on = mRoot; on != node;) {
    TNode& n = mNodes[size_t(on)];
    n.total -= length;
    // The left total is not yet reduced here, so this walk repeats the search's path.
    const size_t before = Total(n.left);
    if (at < before) {
      on = n.left;
    } else {
      at -= before + n.length;
      on = n.right;
    }
  }
  mNodes[size_t(node)].total -= length;
  return true;
}

std::string TPieceText::Take() {
  Flush();
  std::string text;
  // The node count alone is not enough: TrimPiece alters a span without adding a node, and erasing
  // a sole piece whole leaves its node but no root.
  const bool untouched = mRoot >= 0 && mNodes.size() == 1 && mNodes[0].from == 0 && mNodes[0].length == Base().size();
  if (untouched && !mExternal) {
    text = std::move(mOwned);
  } else if (!mExternal && mRoot >= 0) {
    text = BuildInBase();
  } else {
    // An external base is copied even when untouched, since it belongs to the caller.
    text.reserve(size());
    for (int node : InOrder()) {
      const TNode& n = mNodes[size_t(node)];
      text.append(n.added ? mAdded : Base(), n.from, n.length);
    }
    mCopied += text.size();
  }
  mOwned.clear();
  mExternal = nullptr;
  Restart(0);
  return text;
}

// `pending` holds the nodes whose left side is still being walked.
std::vector<int> TPieceText::InOrder() const {
  // Without recursion: the pieces may be many.
  std::vector<int> order, pending;
  order.reserve(mNodes.size());
  for (int node = mRoot; node >= 0 || !pending.empty();) {
    if (node >= 0) {
      pending.push_back(node);
      node = mNodes[size_t(node)].left;
      continue;
    }
    node = pending.back();
    pending.pop_back();
    order.push_back(node);
    node = mNodes[size_t(node)].right;
  }
  return order;
}

std::string TPieceText::BuildInBase() {
  // The base's own memory, already written, takes the text: a fresh block would cost a
  // page fault every few kilobytes on top of the copy. The base's spans keep their order,
  // so each moves once: those going right from the last, those going left from the first.
  struct TSpan {
    size_t from, to, length;
    bool added;
  };
  std::vector<TSpan> spans;
  size_t to = 0;
  for (int node : InOrder()) {
    const TNode& n = mNodes[size_t(node)];
    spans.push_back(TSpan{n.from, to, n.length, n.added});
    to += n.length;
  }
  std::string text = std::move(mOwned);
  const size_t built = to;
  // Only growth happens here: a shorter result may still have spans to read beyond its end, so the
  // cut waits until the moves are done.
  if (built > text.size()) text.resize(built);
  char* bytes = text.data();
  // "XY" put at 2 in "abcdef" sends "cdef" from 2 to 4, overlapping itself, hence memmove. A
  // span's new place may cover the next one's old place, which is why the last goes first.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    if (span->added || span->to <= span->from) continue;
    std::memmove(bytes + span->to, bytes + span->from, span->length);
    mCopied += span->length;
  }
  for (const TSpan& span : spans) {
    if (span.added || span.to >= span.from) continue;
    std::memmove(bytes + span.to, bytes + span.from, span.length);
    mCopied += span.length;
  }
  // Added bytes go last, as their places may hold base bytes until those have moved.
  for (const TSpan& span : spans) {
    if (!span.added) continue;
    std::memcpy(bytes + span.to, mAdded.data() + span.from, span.length);
    mCopied += span.length;
  }
  text.resize(built);
  return text;
}
