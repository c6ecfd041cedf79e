// TFlashHost: plays one movie file over the engine's display in the movie control
// (flashcontrol.h). While it plays the window manager draws nothing and the engine cursor
// is hidden; with input the movie takes the mouse. Movies get the string table's texts as
// movie variables. On this platform the control is never available, so Start fails and
// leaves everything as it was.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TFlashControl;

// The control state of a host.
struct TFlashHostData {
  TFlashControl* mControl = nullptr;  // owned; its windows live as long as it does
  bool mCursorWasShown = true;
  bool mInputHooked = false;
  i32 mWidth = 0;
  i32 mHeight = 0;

  // The control's major version (bits 16 to 23 of "FlashVersion"); 0 when it fails.
  i32 GetFlashVersion();
};

class TFlashHost {
 public:
  explicit TFlashHost(const char* movieName);
  ~TFlashHost();
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  bool Start(bool loop, bool translate, bool allowInput);
  // Ends the movie and removes its windows; safe to call more than once.
  void Stop();
  // The control's "Playing" property; false without a control.
  bool IsPlaying();

  const TStr& GetMovieName() const { return mMovieName; }
  bool HasControl() const { return mData.mControl != nullptr; }

 private:
  bool LoadMovie(bool loop, bool translate);
  // Gives the movie the string table's texts: its listed text variables and every
  // "FLASH_" label.
  void SetTextVariables();

  TStr mMovieName;
  TFlashHostData mData;
};
