// The game resolution chosen at start-up: stored keys, the "-RES" option and the guard
// that falls back to 800 x 600 after a start that died inside the engine start-up.
#pragma once

#include <string>
#include <vector>

struct TGameSize {
  int width = 800;
  int height = 600;
};

// The integer keys the start-up reads and writes; the editor's configuration store
// implements it, tests use a map.
class TIntKeyStore {
 public:
  virtual ~TIntKeyStore() = default;
  virtual bool ReadInt(const std::string& key, int* value) = 0;
  virtual void WriteInt(const std::string& key, int value) = 0;
  virtual void Flush() = 0;
};

// "ScreenWidth"/"ScreenHeight" into size; a missing key leaves that value.
void ReadStoredGameSize(TIntKeyStore& store, TGameSize* size);

// Walks every argument (the program path included); an argument whose upper-case form
// contains "-RES" takes the next one as "WxH". Returns the error texts of values that
// are not supported ("Unsuppoted screen resolution specified" each).
std::vector<std::string> ApplyResolutionArgs(const std::vector<std::string>& args, TGameSize* size);

// Before the engine starts: a stored "ScreenTest" of 0 means the last start died inside
// the engine start-up, so fall back to 800 x 600 and store that. Then "ScreenTest" = 0,
// flushed so that a crash during the start leaves it behind.
void BeginEngineStartGuard(TIntKeyStore& store, TGameSize* size);
// After the engine started: "ScreenTest" = 1.
void EndEngineStartGuard(TIntKeyStore& store);
