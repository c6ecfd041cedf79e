// The editor's main window: menus, the engine canvas in the centre, the panes around
// it, and the 16 ms timer that drives the engine.
#pragma once

#include <wx/aui/aui.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "gamefolder.h"
#include "layers.h"
#include "ticklogic.h"

class TMGCanvas;
class OutputManager;

class TKestrixFrame : public wxFrame {
 public:
  TKestrixFrame(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
  ~TKestrixFrame() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);

  void RecordHistoryOn() { mRecordHistory = true; }
  void RecordHistoryOff() { mRecordHistory = false; }
  bool BeginDialog() {
    const bool was = mInDialog;
    mInDialog = true;
    return was;
  }
  void SetInDialog(bool inDialog) { mInDialog = inDialog; }
  void StartTimer() { mTimer.Start(16, wxTIMER_CONTINUOUS); }
  void StopTimer() { mTimer.Stop(); }
  OutputManager* GetOutput() const { return mOutput.get(); }
  TLayerList* GetLayers() const { return mLayers.get(); }
  TMGCanvas* GetCanvas() const { return mCanvas; }
  TTickLogic& GetTickLogic() { return mTick; }
  void RerunSelected(bool editing);
  void OnRerun(wxCommandEvent& event);
  void ChooseGameFolder(wxCommandEvent& event);
  bool IsGameFolderValid() const;
  // Moves to the game whose asset folder holds the chosen file; false when it has none.
  bool AdoptGameFolder(const std::string& file);
  std::string GetAssetPath() const;  // empty when no game folder is set

 private:
  void CreateControls();
  wxMenuBar* BuildMenuBar();
  void ApplyCommandLine();
  void LoadBuiltInEffect();
  void StartGameFolder();
  void InstallDropTarget();
  void OnSelectGlobal(wxCommandEvent& event);
  void OnSelectSystem(wxCommandEvent& event);
  void OnUpdateSelectGlobal(wxUpdateUIEvent& event);
  void OnUpdateSelectSystem(wxUpdateUIEvent& event);
  void OnViewGizmos(wxCommandEvent& event);
  void OnUpdateViewGizmos(wxUpdateUIEvent& event);
  void OnChangeBackground(wxCommandEvent& event);
  void OnResetAllSystems(wxCommandEvent& event);

  void OnTimer(wxTimerEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnClearOutput(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnIdle(wxIdleEvent& event);

  TMGCanvas* mCanvas = nullptr;
  std::unique_ptr<OutputManager> mOutput;
  std::unique_ptr<TLayerList> mLayers;
  wxAuiManager mDockManager;
  wxFileHistory mFileHistory{9, 5051};
  bool mRecordHistory = true;
  TTickLogic mTick;  // the last reported error text and the re-run countdown
  wxTimer mTimer;
  int mGameWidth = 800, mGameHeight = 600;
  bool mInDialog = false;
  std::unique_ptr<TGameFolderHost> mGameFolderHost;
  std::unique_ptr<TGameFolder> mGameFolder;

  wxDECLARE_EVENT_TABLE();
};

extern TKestrixFrame* gMainFrame;
