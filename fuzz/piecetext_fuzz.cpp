// The piece text a History jump edits its scripts through, against a plain string: any
// edits, in any order and at any places (runs of keys at a few places, erases at the
// ends of pieces, erases across them, positions past the end), leave the same bytes,
// and the text built in its own base's memory or from a base it refers to is the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "piecetext.h"

namespace {

void Check(bool condition, const char* what, size_t edit) {
  if (condition) return;
  std::fprintf(stderr, "piece text: %s after edit %zu\n", what, edit);
  std::abort();
}

// Each edit is three bytes: where (scaled to the text and a little past it), how many
// to erase (the high bits) and how many keys to insert (the low bits, 0 to 3).
void Run(const std::string& base, const std::string& edits, bool owned) {
  std::string expected = base;
  TPieceText text;
  if (owned) text = TPieceText(base);
  else text.Refer(base);
  size_t edit = 0;
  for (; edit + 3 <= edits.size(); edit += 3) {
    const unsigned char where = static_cast<unsigned char>(edits[edit]);
    const unsigned char erase = static_cast<unsigned char>(edits[edit + 1]) >> 2;
    const std::string insert(static_cast<unsigned char>(edits[edit + 1]) & 3, edits[edit + 2]);
    // Where: the low values keep to a few places, as keys typed in turn do.
    const size_t at = where < 64 ? (where % 4) * (expected.size() / 4) + where / 4 : expected.size() * (where - 64) / 160;
    text.Erase(at, erase);
    const size_t from = std::min(at, expected.size());
    expected.erase(from, std::min(size_t(erase), expected.size() - from));
    Check(text.size() == expected.size(), "the size after an erase", edit / 3);
    text.Insert(std::min(at, text.size()), insert);
    expected.insert(from, insert);
    Check(text.size() == expected.size(), "the size after an insert", edit / 3);
  }
  Check(text.Take() == expected, "the text", edit / 3);
  Check(text.size() == 0, "empty once taken", edit / 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({std::string("\x14", 1) + "0123456789" + std::string("\x02\x05k\x41\x01x\x03\x00a", 9),
              std::string("\x0d", 1) + "abcdef" + std::string("\x04\x09q\x08\x0a\x20\xff\x03z", 9)});
  return 0;
}

// The first byte: the base's length (the low bits) and whether the text owns it; then
// the base, then the edits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFuzzInput input = SplitChoice(data, size, 256);
  const size_t baseSize = std::min(size_t(input.mChoice >> 1), input.mRest.size());
  const std::string base = input.mRest.substr(0, baseSize);
  Run(base, input.mRest.substr(baseSize), (input.mChoice & 1) == 0);
  return 0;
}
