// The graph editor's mouse and keys: selecting, dragging, inserting and deleting points,
// panning and zooming. The model decides; this forwards the events and repaints.
#include <wx/textctrl.h>

#include "grapheditordlg.h"

// Skip comes first, so the event also reaches the default handling whichever branch takes it.
void CGraphEditorDlg::OnMouse(wxMouseEvent& event) {
  event.Skip();
  const int x = event.GetX(), y = event.GetY();
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    mPlot->SetFocus();
    // The held Z travels with the press, so the model can tell a zoom from a selection or drag;
    // when it answers true, SelectPoint brings the fields in step.
    if (mModel.LeftDown(x, y, mZoomKeyHeld)) SelectPoint(mModel.SelectedCurve(), mModel.SelectedIndex());
  } else if (type == wxEVT_LEFT_UP) {
    mModel.LeftUp();
    mPlot->Refresh();
  } else if (type == wxEVT_LEFT_DCLICK) {
    if (mModel.DoubleClickPicks()) Pick();
  } else if (type == wxEVT_MIDDLE_DOWN) {
    mPlot->SetFocus();
    mModel.MiddleDown(x, y);
  } else if (type == wxEVT_MIDDLE_UP) {
    mModel.MiddleUp();
  } else if (type == wxEVT_RIGHT_UP) {
    if (mModel.RightUp(x, y)) {
      SelectPoint(mModel.SelectedCurve(), mModel.SelectedIndex());
      mPlot->Refresh();
    }
  } else if (type == wxEVT_MOTION) {
    // Taken before Motion, so the repaint depends on what was under way when the event arrived;
    // plain hovering redraws nothing.
    const bool active = mModel.Panning() || mModel.Zooming() || mModel.Dragging();
    if (mModel.Motion(x, y))
      if (const GraphPoint* point = mModel.SelectedPoint()) ShowValue(point->mValue);
    if (active) mPlot->Refresh();
  } else if (type == wxEVT_MOUSEWHEEL) {
    mModel.Wheel(event.GetWheelRotation(), event.ControlDown());
    mPlot->Refresh();
  }
}

void CGraphEditorDlg::OnKeyDown(wxKeyEvent& event) {
  event.Skip();
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  // Ctrl+Z does not arm the zoom.
  if (key == 'Z' && !ctrl) mZoomKeyHeld = true;
  if (key == WXK_HOME) {
    ResetView();
  } else if (key == WXK_DELETE) {
    if (mModel.DeleteSelected()) mPlot->Refresh();
  } else if (key == WXK_SPACE) {
    mModel.ClearSelection();
    ClearFields();
    mPlot->Refresh();
  } else if (ctrl && key == 'C') {
    mModel.CopyColour();
  } else if (ctrl && key == 'V') {
    // Ctrl+V runs the paste button's own handler with a blank event, so key and button paste
    // alike.
    wxCommandEvent paste;
    OnPasteClick(paste);
  } else if (key == WXK_BACK && !ctrl) {
    if (mModel.mColourMode && mModel.SelectedPoint()) Pick();
  } else if (key == 'F' && !ctrl) {
    FitView();
  }
}

void CGraphEditorDlg::OnKeyUp(wxKeyEvent& event) {
  // Ctrl is not looked at here: a Z pressed alone and released with Ctrl down must still clear the
  // flag, or later presses would count as zooming.
  if (event.GetKeyCode() == 'Z') mZoomKeyHeld = false;
  event.Skip();
}

// A Z released while another window had the focus never reaches the graph.
void CGraphEditorDlg::OnPlotFocusLost(wxFocusEvent& event) {
  mZoomKeyHeld = false;
  event.Skip();
}
