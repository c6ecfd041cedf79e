// The frame's centre: the engine canvas and, when the game screen does not fit beside
// them, a horizontal and a vertical scroll bar. The bars are plain widgets next to the
// canvas rather than the toolkit's scrolled-window frame around it: that frame takes
// pointer motion for its own gestures, and a canvas drag would lose its first step.
#pragma once

#include <wx/window.h>

class TMGCanvas;
class wxScrollBar;
class wxMouseEvent;
class wxScrollEvent;
class wxSizeEvent;

class TCanvasPane : public wxWindow {
 public:
  TCanvasPane(wxWindow* parent, wxWindowID canvasId);

  TMGCanvas* GetCanvas() const { return mCanvas; }
  // The canvas's view size in an area of the given size when the bars are `thickness`
  // wide: a bar takes its room only when the game screen does not fit without it.
  static wxSize ViewSize(wxSize area, wxSize game, wxSize thickness);
  // Lays canvas and bars out again; the game size or the pane's size changed.
  bool Layout() override;

 private:
  void OnSize(wxSizeEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnWheel(wxMouseEvent& event);

  TMGCanvas* mCanvas;
  wxScrollBar* mHorizontal;
  wxScrollBar* mVertical;
};
