// The modal keyframe-curve editor of one GUI_Graph property: a painted graph above a
// row of controls (help, the selected point's fields, colour buttons, curve check
// boxes, OK and Cancel). Its curves, view and selection live in a GraphEditorModel; this
// window paints them and forwards mouse, keys and fields to it.
#pragma once

#include <wx/dialog.h>

#include "grapheditor.h"
#include "graphgeometry.h"
#include "graphrecord.h"

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CGraphEditorDlg : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(CGraphEditorDlg);
  wxDECLARE_EVENT_TABLE();

 public:
  CGraphEditorDlg();
  CGraphEditorDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                  long style);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);

  // Shown where and as large as the stored geometry says (centred when none is stored).
  bool Show(bool show = true) override;

  GraphEditorModel& Model() { return mModel; }
  // Shows, hides and labels the controls for a colour graph or a channel graph.
  void ShowControlsFor(const GraphKind& kind);
  // Selects a point (or none with -1, -1), shows it in the fields and focuses the graph.
  void SelectPoint(int curveIndex, int pointIndex);
  void SetCurveVisible(int id, bool visible);
  void ResetView();
  void FitView();

  // The window the graph is painted in (takes the keyboard focus for the graph's keys).
  wxWindow* GetPlot() const { return mPlot; }
  // The controls, for the caller that configures them and for tests.
  wxTextCtrl* mRedText = nullptr;
  wxTextCtrl* mGreenText = nullptr;
  wxTextCtrl* mBlueText = nullptr;
  wxTextCtrl* mValueText = nullptr;
  wxStaticText* mRedLabel = nullptr;
  wxStaticText* mGreenLabel = nullptr;
  wxStaticText* mBlueLabel = nullptr;
  wxStaticText* mValueLabel = nullptr;
  wxButton* mHelpButton = nullptr;
  wxButton* mPickButton = nullptr;
  wxButton* mCopyButton = nullptr;
  wxButton* mPasteButton = nullptr;
  wxCheckBox* mCurveCheckA = nullptr;
  wxCheckBox* mCurveCheckB = nullptr;
  wxCheckBox* mCurveCheckC = nullptr;

 private:
  void Init();
  void CreateControls();
  void ShowSelectedPoint();
  void ShowValue(double value);
  void ClearFields();
  void Pick();
  void PlaceFromStore();
  void StoreGeometry();

  // The graph (grapheditorpaint.cpp, grapheditorinput.cpp).
  void OnPaint(wxPaintEvent& event);
  void OnPlotSize(wxSizeEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnPlotFocusLost(wxFocusEvent& event);

  // The control row.
  void OnOkOrCancelClick(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnHelpClick(wxCommandEvent& event);
  void OnPickClick(wxCommandEvent& event);
  void OnCopyClick(wxCommandEvent& event);
  void OnPasteClick(wxCommandEvent& event);
  void OnCurveCheckClick(wxCommandEvent& event);
  void OnFieldEnter(wxCommandEvent& event);
  void OnFieldFocusLost(wxFocusEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMove(wxMoveEvent& event);
  void CommitFields();

  GraphEditorModel mModel;
  GraphDialogGeometry mGeometry;
  wxWindow* mPlot = nullptr;
  bool mZoomKeyHeld = false;  // Z, tracked from the graph's own key events
};
