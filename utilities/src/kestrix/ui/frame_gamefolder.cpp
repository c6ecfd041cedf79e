// The frame's game asset folder: its start-up step, the "Select game to modify..."
// command and the re-run that follows a change of folder.
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include "gamefolder.h"
#include "kestrixframe.h"
#include "messagebox.h"
#include "outputpane.h"
#include "scripttext.h"

namespace {

// The folder's questions and reports through the frame's widgets and configuration.
class TFrameGameFolderHost : public TGameFolderHost {
 public:
  // The frame is held by reference, so it must outlive this host; the frame owns the host itself,
  // through mGameFolderHost.
  explicit TFrameGameFolderHost(TKestrixFrame& frame) : mFrame(frame) {}

  std::string ReadAssetPath() override { return FromWx(wxConfigBase::Get()->Read("AssetPath", wxString())); }
  void WriteAssetPath(const std::string& path) override {
    wxConfigBase::Get()->Write("AssetPath", ToWx(path));
    // Flushed at once, so the new path does not wait for the program's end to be stored.
    wxConfigBase::Get()->Flush();
  }
  void Output(const std::string& line) override {
    // A line that comes before the output pane exists is dropped.
    if (mFrame.GetOutput()) mFrame.GetOutput()->Output(line);
  }
  void ShowGameFound(const std::string& text) override {
    ShowMessageBox(ToWx(text), _("Path Set"), wxOK | wxCENTRE, nullptr);
  }
  std::string ChooseFolder(const std::string& start) override {
    // BeginDialog hands back the earlier state and SetInDialog restores that, not plain false, so
    // a chooser opened inside another dialog leaves the outer one's state in force.
    const bool wasInDialog = mFrame.BeginDialog();
    const wxString chosen = wxDirSelector(wxGetTranslation(kChooseGameFolderMessage), ToWx(start), wxDD_DEFAULT_STYLE, wxDefaultPosition, nullptr);
    mFrame.SetInDialog(wasInDialog);
    // wxDirSelector gives an empty string when the user cancels, and that goes back to the caller
    // as the answer.
    return FromWx(chosen);
  }
  void ShowRefusal(const std::string& text) override {
    const bool wasInDialog = mFrame.BeginDialog();
    ShowMessageBox(ToWx(text), _("Not a game folder"), wxOK | wxICON_ERROR | wxCENTRE, nullptr);
    mFrame.SetInDialog(wasInDialog);
  }
  void Rerun() override {
    // OnRerun does not look at its event, so an empty one will do.
    wxCommandEvent event;
    mFrame.OnRerun(event);
  }

 private:
  TKestrixFrame& mFrame;
};

}  // namespace

void TKestrixFrame::StartGameFolder() {
  mGameFolderHost = std::make_unique<TFrameGameFolderHost>(*this);
  mGameFolder = std::make_unique<TGameFolder>(*mGameFolderHost);
  // Run only once both members are set: a call back into the frame during start-up, such as
  // GetAssetPath, then finds the folder object.
  mGameFolder->StartUp();
}

void TKestrixFrame::ChooseGameFolder(wxCommandEvent&) { mGameFolder->Choose(); }

bool TKestrixFrame::AdoptGameFolder(const std::string& file) { return mGameFolder->Adopt(file); }

bool TKestrixFrame::IsGameFolderValid() const { return mGameFolder && mGameFolder->IsValid(); }

// Before StartGameFolder has run the path is empty, as IsGameFolderValid is false.
std::string TKestrixFrame::GetAssetPath() const { return mGameFolder ? mGameFolder->GetAssetPath() : std::string(); }
