// A text edited as a list of pieces: spans of a base text and of the bytes inserted
// since, kept in a balanced tree by their place in the text. An edit costs its own bytes
// and a walk of the tree, wherever in the text it falls; the text is built once, at the
// end. A replay of the history edits its scripts through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPieceText {
 public:
  TPieceText() = default;
  // The text owns its base.
  explicit TPieceText(std::string base);
  // Starts again from `base`, which is not copied: it must outlive this text, or the
  // next Refer.
  void Refer(const std::string& base);
  size_t size() const { return Total(mRoot) + mRunBytes; }
  // Positions are clamped to the text.
  void Insert(size_t position, const std::string& bytes);
  void Erase(size_t position, size_t length);
  // The whole text: one copy (none when it is still its own base, untouched), built in
  // the base's own memory when the text owns it.
  std::string Take();
  // The bytes the text has copied since it was made: the inserted ones as they come in,
  // and those of the built text that move.
  size_t CopiedBytes() const { return mCopied; }
  // The pieces made since the text started: what its edits have cost the tree.
  size_t PiecesMade() const { return mNodes.size(); }

 private:
  struct TNode {
    size_t from, length;  // the span, in the base or in the added bytes
    bool added;
    uint32_t priority;
    int left, right;
    size_t total;  // the bytes of the subtree
  };
  size_t Total(int node) const { return node < 0 ? 0 : mNodes[size_t(node)].total; }
  int NewNode(size_t from, size_t length, bool added);
  void Update(int node);
  // Cuts the tree into its first `bytes` bytes and the rest, cutting a piece in two where
  // the place falls inside it.
  void Split(int node, size_t bytes, int* left, int* right);
  int Merge(int left, int right);
  // Erases bytes at the start or the end of one piece by shrinking it; false when the
  // bytes reach past it or leave it empty.
  bool TrimPiece(size_t position, size_t length);
  void Restart(size_t baseSize);
  std::vector<int> InOrder() const;
  // The owned base's spans moved to their places in its memory, the added bytes written
  // between them.
  std::string BuildInBase();
  const std::string& Base() const { return mExternal ? *mExternal : mOwned; }

  std::string mOwned;
  const std::string* mExternal = nullptr;
  std::string mAdded;  // every inserted byte, in the order of the edits
  // Keys typed at a few places in turn: each place's bytes gather in a run, in place of a
  // piece a key, until an edit falls elsewhere.
  struct TRun {
    size_t position;  // in the text, the runs' bytes counted
    std::string bytes;
  };
  static constexpr size_t kRuns = 4;
  void Flush();
  void InsertPiece(size_t position, const std::string& bytes);
  std::vector<TRun> mRuns;  // by position, apart
  size_t mRunBytes = 0;
  std::vector<TNode> mNodes;
  int mRoot = -1;
  uint32_t mSeed = 2463534242u;
  size_t mCopied = 0;
};
