// The editor's main frame built inside the test process, as the editor's entry builds
// it, under a virtual display: tests drive its real windows with simulated input (the
// X server's test extension) and read the editor's model directly.
#pragma once

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/toplevel.h>

class TKestrixFrame;
class wxTimer;
class wxWindow;

namespace kestrix_gui {

// Starts the toolkit on the display in this process; a display that refuses the connection
// now and then is tried again (three starts at most). False when it could not.
bool StartToolkit();

// The toolkit started on the display in this process while this lives (PNG pictures
// read and written), for a test that drives the editor in a process of its own and needs
// what only the toolkit knows: its bitmaps, its theme's colours.
class TToolkitOnDisplay {
 public:
  TToolkitOnDisplay();
  ~TToolkitOnDisplay();
  TToolkitOnDisplay(const TToolkitOnDisplay&) = delete;
  TToolkitOnDisplay& operator=(const TToolkitOnDisplay&) = delete;
  bool Started() const { return mStarted; }

 private:
  bool mStarted;
};

// The colour the toolkit's theme gives `which` (0xRRGGBB), with the toolkit started: the
// editor, on the same display and with the same environment, draws with it.
uint32_t ThemeColour(wxSystemColour which);

// Answers, with its OK, the next message box the toolkit shows while this lives, once it
// is on the screen, and keeps its title, text and size. The box runs its own loop on this
// thread; a timer of that loop finds it among the toolkit's windows.
class MessageBoxCloser {
 public:
  MessageBoxCloser();
  ~MessageBoxCloser();
  bool Closed() const { return !mTitle.empty(); }
  const std::string& Title() const { return mTitle; }
  const std::string& Text() const { return mText; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  std::unique_ptr<wxTimer> mTimer;
  std::string mTitle, mText;
  int mWidth = 0, mHeight = 0;
};

// Fails the test, and from then on ends every modal window (cancels the dialogs, answers
// the message boxes), when what it guards has not ended within the limit: a modal window
// that nobody ends holds the test's thread in its loop, and the test would hang to its
// timeout without a word of where.
class ModalDeadline {
 public:
  ModalDeadline(std::string what, std::chrono::milliseconds limit);
  ~ModalDeadline();
  bool Passed() const { return mPassed; }

 private:
  std::unique_ptr<wxTimer> mTimer;
  std::string mWhat;
  std::chrono::steady_clock::time_point mUntil;
  bool mPassed = false;
};

// The dialog of type D (titled `title` when one is given) whose modal loop runs, or null.
// A dialog is shown a moment before its loop starts, and ending it then fails: a test
// that answers a dialog waits for this, not for it to be shown.
template <class D = wxDialog>
D* ModalDialog(const wxString& title = wxString()) {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<D*>(window); dialog && dialog->IsModal() && (title.empty() || dialog->GetTitle() == title))
      return dialog;
  return nullptr;
}

// Counts the events of the given types the toolkit handles while it lives (those that
// `counts` takes, when given).
class TEventsSeen : public wxEventFilter {
 public:
  explicit TEventsSeen(std::initializer_list<wxEventType> types, std::function<bool(wxEvent&)> counts = nullptr)
      : mTypes(types), mCounts(std::move(counts)) {
    wxEvtHandler::AddFilter(this);
  }
  ~TEventsSeen() override { wxEvtHandler::RemoveFilter(this); }
  TEventsSeen(const TEventsSeen&) = delete;
  TEventsSeen& operator=(const TEventsSeen&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (std::find(mTypes.begin(), mTypes.end(), event.GetEventType()) != mTypes.end() && (!mCounts || mCounts(event)))
      ++mSeen;
    return Event_Skip;
  }
  int Seen() const { return mSeen; }

 private:
  std::vector<wxEventType> mTypes;
  std::function<bool(wxEvent&)> mCounts;
  int mSeen = 0;
};

class EditorInProcessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lets the toolkit handle events (timer ticks included) for about this long. A test
  // decides by PumpUntil, never by what a fixed pump happened to let through.
  void Pump(std::chrono::milliseconds time);
  // Pumps until the condition holds; false when the limit passed first.
  bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Pumps until the frame's 16 ms timer has ticked `ticks` more times: every event queued
  // before the call (a CallAfter, a re-run asked for) has been handled by then.
  bool PumpTicks(int ticks = 2);

  // Docks a floating pane of the frame at its left side, as a saved layout may have it,
  // and waits until the pane is on the screen.
  void DockPaneLeft(const char* name);
  // Pumps until the toolkit has handled every event the display sent it so far (input
  // made before included); false when that did not come within the limit.
  bool PumpUntilDisplayHandled();
  // Simulated mouse input at a point of a window (client coordinates), as a hand makes it;
  // each waits until the toolkit has handled what it made.
  void MoveMouseTo(wxWindow* window, int x, int y);
  void PressLeft();
  void ReleaseLeft();
  void ClickAt(wxWindow* window, int x, int y);
  // A double-click of the left button at a point of the window, its two clicks given to
  // the display at once (FakeDoubleClick), and waited on until the toolkit has handled it;
  // whether the window took it as one double-click (not two clicks).
  bool DoubleClickAt(wxWindow* window, const wxPoint& at);
  // The right button pressed and released where the pointer is.
  void ClickRight();
  // A key pressed and released (its name as xdotool spells it), to the focused window.
  void PressKey(const std::string& key);

  std::unique_ptr<wxGUIEventLoop> mLoop;
  TKestrixFrame* mFrame = nullptr;
  std::filesystem::path mDir;
};

}  // namespace kestrix_gui
