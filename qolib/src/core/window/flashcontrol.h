// TFlashControl: the movie control of the Flash host, made in a child window over the
// engine's main window, with the automation calls the host makes. Linux has no such
// control: the engine's factory makes none, so the host takes its "control missing" path.
// Tests install a factory with a fake control.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TFlashControl {
 public:
  // Destroying the control removes its windows (the host window and the input blocker).
  virtual ~TFlashControl() = default;
  // Invokes a method with up to two text arguments (null: not passed); a text result is
  // stored when result is given.
  virtual bool CallMethod(const char* name, const char* arg1, const char* arg2, TStr* result) = 0;
  virtual bool PutText(const char* name, const TStr& value) = 0;
  virtual bool PutBool(const char* name, bool value) = 0;
  virtual bool GetBool(const char* name, bool* value) = 0;
  // The integer result of "FlashVersion"; false when the call fails.
  virtual bool GetVersionWord(i32* word) = 0;
};

class TFlashControlFactory {
 public:
  virtual ~TFlashControlFactory() = default;
  // The control library and its exports are present.
  virtual bool IsAvailable() = 0;
  // A new control of width x height over the main window, with an input blocker below it
  // unless allowInput; with allowInput the control swallows right-button clicks. Null
  // when the host window cannot be made.
  virtual TFlashControl* Create(i32 width, i32 height, bool allowInput) = 0;
};

// Null restores the engine's own factory (no control on this platform).
void SetFlashControlFactory(TFlashControlFactory* factory);
TFlashControlFactory& GetFlashControlFactory();
