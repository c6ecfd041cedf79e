// Where the toolkit sends a window's keys. The toolkit keeps one focus widget per
// top-level window and hands it every key; a widget that is not on the screen (in a
// hidden pane, or built there and never shown) fails the toolkit's assertion and drops
// the key, and the window's shortcuts are dead until a click moves the focus.
#pragma once

class wxWindow;

// Whether the toolkit's focus widget of the window's top-level window is the window or
// one inside it.
bool HoldsToolkitFocus(wxWindow* window);
// Gives the focus to `to`, when it is on the screen, if the keys of its top-level window
// would go to a widget off the screen or to none; true when it moved the focus.
bool KeepKeysOnShownWidget(wxWindow* to);

// While it lives, nothing run meanwhile moves the focus of the window's top-level window
// onto a widget off the screen: such a move is undone as it ends. (A notebook gives the
// focus to each page it shows, on the screen or not.)
class TFocusStaysOnScreen {
 public:
  explicit TFocusStaysOnScreen(wxWindow* window);
  ~TFocusStaysOnScreen();
  TFocusStaysOnScreen(const TFocusStaysOnScreen&) = delete;
  TFocusStaysOnScreen& operator=(const TFocusStaysOnScreen&) = delete;

 private:
  wxWindow* mTopWindow = nullptr;
  void* mTop = nullptr;
  void* mFocus = nullptr;
};
