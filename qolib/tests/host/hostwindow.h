// A portal's host window for tests: a real window of the stand-in whose procedure joins
// the game's 8-byte WM_USER pieces back into call texts, as a host application does.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/winuser.h"

class TTestHostWindow {
 public:
  TTestHostWindow();
  ~TTestHostWindow();
  TTestHostWindow(const TTestHostWindow&) = delete;
  TTestHostWindow& operator=(const TTestHostWindow&) = delete;

  HWND Handle() const { return mWindow; }
  // "-wnd=" and the handle in hexadecimal.
  std::string WindowOption() const;
  // From now on the host answers each finished call with this request code, posted to the
  // game's window as a WM_USER message (0: no answer).
  void AnswerEachCall(HWND game, WPARAM code) {
    mAnswerWindow = game;
    mAnswerCode = code;
  }
  // Delivers the messages posted to the window so far.
  void Pump();
  // The calls joined so far, oldest first; taking them empties the list.
  std::vector<std::string> TakeCalls();
  // Messages of each call, in the order of the calls.
  std::vector<size_t> TakeMessageCounts();
  // True when some piece carried a nonzero byte after the call's zero byte.
  bool SawBytesPastTheText() const { return mDirty; }
  // Bytes received that belong to no finished call yet.
  size_t PendingBytes() const { return mPending.size(); }

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPiece(WPARAM wParam, LPARAM lParam);

  HWND mWindow = nullptr;
  std::string mPending;
  size_t mPendingMessages = 0;
  std::vector<std::string> mCalls;
  std::vector<size_t> mMessageCounts;
  bool mDirty = false;
  HWND mAnswerWindow = nullptr;
  WPARAM mAnswerCode = 0;
};
