// The frame's commands on the preview: what a drag moves, the markers, the background
// image, emptying every system, and the drop target that takes no files.
#include <wx/dnd.h>
#include <wx/filedlg.h>

#include "kestrixframe.h"
#include "mgcanvas.h"
#include "scripttext.h"

namespace {

// Files dropped on the main window are accepted and ignored.
class DnDFile : public wxFileDropTarget {
 public:
  explicit DnDFile(TKestrixFrame* frame) : mFrame(frame) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString&) override { return true; }

 private:
  TKestrixFrame* mFrame;
};

// The preview, null when the engine could not start.
TAnimWindow* PreviewOf(const TKestrixFrame& frame) { return frame.GetCanvas() ? frame.GetCanvas()->GetPreview() : nullptr; }

}  // namespace

void TKestrixFrame::InstallDropTarget() { SetDropTarget(new DnDFile(this)); }

void TKestrixFrame::OnSelectGlobal(wxCommandEvent&) {
  if (TAnimWindow* preview = PreviewOf(*this)) preview->SetSelected(-1);
}

void TKestrixFrame::OnSelectSystem(wxCommandEvent&) {
  if (TAnimWindow* preview = PreviewOf(*this)) preview->SetSelected(mEditor->GetLayers().GetSelected());
}

void TKestrixFrame::OnUpdateSelectGlobal(wxUpdateUIEvent& event) {
  if (TAnimWindow* preview = PreviewOf(*this)) event.Check(preview->GetSelected() < 0);
}

void TKestrixFrame::OnUpdateSelectSystem(wxUpdateUIEvent& event) {
  if (TAnimWindow* preview = PreviewOf(*this)) event.Check(preview->GetSelected() >= 0);
}

void TKestrixFrame::OnViewGizmos(wxCommandEvent&) {
  if (TAnimWindow* preview = PreviewOf(*this)) preview->SetShowMarkers(!preview->GetShowMarkers());
}

void TKestrixFrame::OnUpdateViewGizmos(wxUpdateUIEvent& event) {
  if (TAnimWindow* preview = PreviewOf(*this)) event.Check(preview->GetShowMarkers());
}

void TKestrixFrame::OnChangeBackground(wxCommandEvent&) {
  TAnimWindow* preview = PreviewOf(*this);
  if (!preview) return;
  const wxString path = wxFileSelector(_("Choose a background image"), mCanvas->GetOpenPath(), wxEmptyString, "jpg;png",
                                       "Images (*.jpg,*.png)|*.jpg;*.png", wxFD_OPEN, nullptr);
  if (path.empty()) return;
  std::string problem;
  if (!preview->SetBackground(FromWx(path), &problem)) mEditor->GetView().ReportError(problem);
  mCanvas->Refresh(true);
}

