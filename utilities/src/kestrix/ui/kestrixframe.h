// The editor's main window: menus, the engine canvas in the centre, the panes around
// it, and the 16 ms timer that drives the engine.
#pragma once

#include <wx/aui/aui.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "editor.h"

class TMGCanvas;
class OutputManager;

class TKestrixFrame : public wxFrame {
 public:
  TKestrixFrame(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
  ~TKestrixFrame() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style);

  void RecordHistoryOn() { mEditor->SetRecording(true); }
  void RecordHistoryOff() { mEditor->SetRecording(false); }
  bool BeginDialog() {
    const bool was = mInDialog;
    mInDialog = true;
    return was;
  }
  void SetInDialog(bool inDialog) { mInDialog = inDialog; }
  void StartTimer() { mTimer.Start(16, wxTIMER_CONTINUOUS); }
  void StopTimer() { mTimer.Stop(); }
  OutputManager* GetOutput() const { return mOutput.get(); }
  TLayerList* GetLayers() const { return &mEditor->GetLayers(); }
  TEditor* GetEditor() const { return mEditor.get(); }
  TMGCanvas* GetCanvas() const { return mCanvas; }
  TTickLogic& GetTickLogic() { return mEditor->GetTick(); }
  void RerunSelected(bool editing);

  // Dialog commands (frame_dialogs.cpp).
  void OnAddSlider(wxCommandEvent& event);
  void OnAddTextureControl(wxCommandEvent& event);
  void OnAddChoiceControl(wxCommandEvent& event);
  void OnAddBlendModeSelector(wxCommandEvent& event);
  void OnAddColorControl(wxCommandEvent& event);
  void OnAddDocControl(wxCommandEvent& event);
  void OnAddGraphControl(wxCommandEvent& event);
  void OnNewSystem(wxCommandEvent& event);
  void OnChangeResolution(wxCommandEvent& event);
  std::string GetGameFolder() const;
  bool IsGameFolderValid() const;
  void ChooseGameFolder(wxCommandEvent& event);
  void LoadEffectFile(const std::string& path, bool decided, bool append);

 private:
  void CreateControls();
  wxMenuBar* BuildMenuBar();
  void ApplyCommandLine();
  void LoadBuiltInEffect();

  void OnTimer(wxTimerEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnClearOutput(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnIdle(wxIdleEvent& event);

  TMGCanvas* mCanvas = nullptr;
  std::unique_ptr<OutputManager> mOutput;
  TTextPage mScriptPage;
  // The document: layers, history, recording and the re-run countdown.
  std::unique_ptr<TEditor> mEditor;
  wxAuiManager mDockManager;
  wxFileHistory mFileHistory{9, 5051};
  wxTimer mTimer;
  int mGameWidth = 800, mGameHeight = 600;
  bool mInDialog = false;

  wxDECLARE_EVENT_TABLE();
};

extern TKestrixFrame* gMainFrame;
