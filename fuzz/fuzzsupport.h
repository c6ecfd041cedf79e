// What the fuzz targets share: a private work folder that the engine's file layer is
// pointed at, and seed inputs that each target makes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates (once per process) a private folder in $TMPDIR with the engine's user,
// common, desktop and home folders inside, points the file layer's folders at it and
// removes it at exit. Returns its path. The current folder stays, so a finding's input
// is written where libFuzzer was started.
const std::string& FuzzFolder();

// Writes bytes to name (relative to the work folder, e.g. "user/x.qop", which the engine
// names "user:x.qop") and returns the full path.
std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteFuzzFile(const std::string& name, const std::string& bytes);

// With QO_FUZZ_SEEDS naming a folder, writes each seed there as a file of its own
// (created when missing), so a run can start from inputs the target knows are valid.
void WriteSeeds(const std::vector<std::string>& seeds);

// The time this thread has spent running, in ms: what a run stopped by the wall clock
// took past its limit is work on this thread, and a loaded machine (targets fuzzed side
// by side) only stretches the wall time around it.
long long ThreadMs();
// A property broken: says which (`target: what: value (bound bound)`) and stops the run
// as a finding.
[[noreturn]] void BoundFinding(const char* target, const char* what, long long value, long long bound);

// The first byte of an input as a small choice (0 when empty), and the rest.
struct TFuzzInput {
  unsigned mChoice = 0;
  std::string mRest;
};
TFuzzInput SplitChoice(const uint8_t* data, size_t size, unsigned choices);

// The input entered in the engine's name space under a virtual name (not copied) for
// the lifetime of this object.
class TFuzzMemoryFile {
 public:
  TFuzzMemoryFile(const char* name, const void* data, size_t size);
  ~TFuzzMemoryFile();
  TFuzzMemoryFile(const TFuzzMemoryFile&) = delete;
  TFuzzMemoryFile& operator=(const TFuzzMemoryFile&) = delete;

 private:
  const char* mName;
};
