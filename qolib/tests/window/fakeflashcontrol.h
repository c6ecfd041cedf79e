// A movie control that records the calls the movie host makes of it (through Record), and
// the factory that makes it.
#pragma once

#include <string>

#include "core/window/flashcontrol.h"
#include "windowfixture.h"

// Stands in for the movie player: the factory makes controls that write the calls they get to the
// test log and answer from a setup struct. A test changes the factory's setup before a movie
// starts, since each control works from its own copy.
struct TFakeControlSetup {
  i32 major = 9;
  std::string textVarNames;  // "GetVariable" fails when empty
  bool playing = true;
};

class TFakeControl : public TFlashControl {
 public:
  explicit TFakeControl(const TFakeControlSetup& setup) : mSetup(setup) { Record("control made"); }
  ~TFakeControl() override { Record("control destroyed"); }
  // Logs the first argument after a space and the second after "=", so setting title to an empty
  // text gives "call SetVariable title=". The entry is written before a failing GetVariable
  // returns, so failed calls show too.
  bool CallMethod(const char* name, const char* a1, const char* a2, TStr* result) override {
    std::string entry = std::string("call ") + name;
    if (a1) entry += std::string(" ") + a1;
    if (a2) entry += std::string("=") + a2;
    Record(entry);
    if (std::string(name) == "GetVariable") {
      if (mSetup.textVarNames.empty()) return false;
      if (result) *result = mSetup.textVarNames.c_str();
    }
    return true;
  }
  bool PutText(const char* name, const TStr& value) override {
    Record(std::string("put ") + name + " " + value.CStr());
    return true;
  }
  bool PutBool(const char* name, bool value) override {
    Record(std::string("put ") + name + (value ? " true" : " false"));
    return true;
  }
  // Not logged, so asking whether the movie plays leaves no trace.
  bool GetBool(const char*, bool* value) override {
    *value = mSetup.playing;
    return true;
  }
  // The major version fills the upper 16 bits: 9 gives 0x0009001C.
  bool GetVersionWord(i32* word) override {
    *word = mSetup.major << 16 | 0x1c;
    return true;
  }
  TFakeControlSetup mSetup;
};

class TFakeFactory : public TFlashControlFactory {
 public:
  bool IsAvailable() override { return true; }
  TFlashControl* Create(i32 w, i32 h, bool allowInput) override {
    Record("create " + std::to_string(w) + "x" + std::to_string(h) + (allowInput ? " input" : " blocked"));
    // The caller owns the new control.
    return new TFakeControl(mSetup);
  }
  TFakeControlSetup mSetup;
};
