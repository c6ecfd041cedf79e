// The main frame's file commands: open, save, save as, containers, closing layers and
// the recent-file list.
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "commandlimit.h"
#include "configkeys.h"
#include "container.h"
#include "gamefolder.h"
#include "historypane.h"
#include "kestrixframe.h"
#include "layerspane.h"
#include "messagebox.h"
#include "mgcanvas.h"
#include "propertiespane.h"
#include "scripttext.h"

namespace {

bool AskAdoptGameFolder() {
  const TCommandLimit::TPause asking;
  return ShowMessageBox(_("Do you want to change the game folder to this new path?"), _("Attention"), wxYES_NO, nullptr) ==
         wxYES;
}

// The toolkit's choice dialog keeps its list's vertical scroll bar shown even when every
// row fits, and sizes the list by its rows alone: the bar's first layout then finds less
// room than its own least length. The list here scrolls only when its rows do not fit.
class TChoiceDialog : public wxSingleChoiceDialog {
 public:
  TChoiceDialog(const wxString& message, const wxString& caption, int n, const wxString* choices) {
    // Created here, not by the base constructor, so that CreateList below is the one called.
    Create(nullptr, message, caption, n, choices);
  }

 protected:
  wxListBoxBase* CreateList(int n, const wxString* choices, long style) override {
    return wxSingleChoiceDialog::CreateList(n, choices, style & ~wxLB_ALWAYS_SB);
  }
};

}  // namespace

void TKestrixFrame::OnOpen(wxCommandEvent&) {
  const wxString chosen = wxFileSelector(_("Open a particle description"), ReadOpenFolder(), wxEmptyString, "lua",
                                         "Lua Files|*.lua", wxFD_OPEN, nullptr);
  if (chosen.empty()) return;
  const std::string path = FromWx(chosen);
  if (!AssetPathOfFile(path).empty() && !IsInAssetPath(path, GetAssetPath()) && AskAdoptGameFolder())
    AdoptGameFolder(path);
  LoadEffectFile(path);
  RememberOpenFolder(chosen);
}

void TKestrixFrame::LoadEffectFile(const std::string& path) {
  // A file that is a layer already stays one layer.
  if (mEditor->GetLayers().SelectOpenFile(path) >= 0) return;
  // A file that cannot become a layer is refused before the open layers are touched;
  // the load below does not check it again.
  const TLayerList::TOpenCheck check(mEditor->GetLayers(), path);
  if (!check.IsLoadable()) return;
  RecordHistoryOff();
  bool replace = true;
  if (mEditor->GetLayers().HasRealLayers()) {
    const bool was = BeginDialog();
    const wxString choices[] = {_("Clear old systems"), _("Append to current system")};
    TChoiceDialog dialog(
        _("Do you want to clear the old systems or append this new particle system to the current systems?"),
        _("Load Particle"), 2, choices);
    dialog.SetSize(wxSize(200, 150));
    dialog.Centre();
    const int answer = dialog.ShowModal();
    SetInDialog(was);
    if (answer != wxID_OK) {
      RecordHistoryOn();
      return;
    }
    replace = dialog.GetSelection() == 0;
  }
  // Closing the old layers (their finalisers) and loading the file: one command.
  const TCommandLimit command;
  if (replace && !CloseLayers(-1)) {
    RecordHistoryOn();
    return;
  }
  mEditor->GetLayers().LoadLayer(path, false);
  RecordHistoryOn();
  mFileHistory.AddFileToHistory(ToWx(path));
}

void TKestrixFrame::OnRecentFile(wxCommandEvent& event) {
  const size_t entry = size_t(event.GetId() - 5051);
  if (entry >= mFileHistory.GetCount()) return;
  const wxString path = mFileHistory.GetHistoryFile(entry);
  if (path.empty()) return;
  // An entry whose file is gone leaves the list once the user has been told.
  const bool gone = !wxFileExists(path);
  LoadEffectFile(FromWx(path));
  if (gone) mFileHistory.RemoveFileFromHistory(entry);
}

void TKestrixFrame::ShowPreviewScript() {
  TRecordingPause pause(*mEditor);
  mEditor->GetPage().SetText(mCanvas->GetPreview()->GetScriptText());
}

void TKestrixFrame::OnSaveSystem(wxCommandEvent&) {
  const int selected = RequireSelectedLayer();
  if (selected >= 0) mEditor->GetLayers().SaveAskingName(selected);
}

void TKestrixFrame::OnSaveSystemAs(wxCommandEvent&) {
  const int selected = RequireSelectedLayer();
  if (selected >= 0) SaveLayerAsChosen(selected);
}

int TKestrixFrame::RequireSelectedLayer() {
  const int selected = mEditor->GetLayers().GetSelected();
  if (selected < 0) ShowMessageBox(_("You must selected a layer first."), _("Error"), wxOK | wxCENTRE, nullptr);
  return selected;
}

bool TKestrixFrame::SaveLayerAsChosen(int index) {
  wxString chosen;
  {
    const TCommandLimit::TPause asking;
    // The chooser does not ask about replacing a file: the editor asks, once it knows the
    // file may be written, naming the layers that show it.
    chosen = wxFileSelector(_("Save particle system as..."), ReadOpenFolder(), wxEmptyString, wxEmptyString,
                            "LUA Files|*.lua", wxFD_SAVE, nullptr);
  }
  if (chosen.empty()) return false;
  const std::string path = FromWx(chosen);
  // The layers model refuses or asks about the target before anything else; the game
  // folder is asked about only once the file is written.
  if (!mEditor->GetLayers().SaveLayerAs(index, path)) return false;
  // The recent file is the file written (".lua" added).
  mFileHistory.AddFileToHistory(ToWx(TLayerList::SaveAsPath(path)));
  if (AssetPathOfFile(path).empty())
    OutputText("WARNING: Saving outside the path of your assets folder may not work!");
  else if (!IsInAssetPath(path, GetAssetPath()) && AskAdoptGameFolder())
    AdoptGameFolder(path);
  return true;
}

void TKestrixFrame::OnSaveContainer(wxCommandEvent& event) {
  const std::string path = mEditor->GetLayers().GetContainerPath();
  if (path.empty()) return OnSaveContainerAs(event);
  // A container that was appended to other layers must not lose what it held unasked.
  SaveContainerAsking(*mEditor, path, false);
}

void TKestrixFrame::OnSaveContainerAs(wxCommandEvent&) {
  wxString chosen;
  {
    const TCommandLimit::TPause asking;
    // The chooser does not ask about replacing a file: the editor asks, once it knows the
    // container may be written there.
    chosen = wxFileSelector(_("Save container file as..."), ReadOpenFolder(), wxEmptyString, wxEmptyString,
                            "LUA Files|*.lua", wxFD_SAVE, nullptr);
  }
  if (!chosen.empty()) SaveContainerAsking(*mEditor, FromWx(chosen), true);
}

bool TKestrixFrame::CloseLayers(int index, TSaveQuestion question) {
  // The timer leaves the engine alone while the questions are up and the layers go.
  const bool was = BeginDialog();
  TLayerList& layers = mEditor->GetLayers();
  const bool closed = index < 0 ? layers.CloseAll() : layers.CloseLayer(index, question);
  SetInDialog(was);
  return closed;
}

void TKestrixFrame::OnCloseSystem(wxCommandEvent&) {
  TLayerList& layers = mEditor->GetLayers();
  int selected = layers.GetSelected();
  if (selected < 0 || !CloseLayers(selected)) return;
  if (selected >= layers.GetCount()) --selected;
  if (selected >= 0) layers.SelectLayer(selected);
}

void TKestrixFrame::OnCloseAllSystems(wxCommandEvent&) { CloseLayers(-1); }
