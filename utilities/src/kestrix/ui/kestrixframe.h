// The editor's main window: menus, the engine canvas in the centre, the panes around
// it, and the 16 ms timer that drives the engine.
#pragma once

#include <wx/aui/aui.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <string>

#include "editor.h"
#include "gamefolder.h"
#include "tickpacer.h"

class TMGCanvas;
class OutputManager;
class PropertiesManager;
class LayersManager;
class HistoryManager;
class TEditorWindows;
class wxStyledTextEvent;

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
  // The tick loop (TTickPacer): the first tick comes at the next idle turn.
  void StartTimer();
  void StopTimer() {
    mTicking = false;
    mTimer.Stop();
  }
  // The canvas's paint: the tick that waited for it may be set up.
  void CanvasPainted();
  OutputManager* GetOutput() const { return mOutput.get(); }
  TLayerList* GetLayers() const { return &mEditor->GetLayers(); }
  TEditor* GetEditor() const { return mEditor.get(); }
  PropertiesManager* GetProperties() const { return mProperties.get(); }
  LayersManager* GetLayersPane() const { return mLayersPane.get(); }
  HistoryManager* GetHistory() const { return mHistory.get(); }
  TMGCanvas* GetCanvas() const { return mCanvas; }
  TTickLogic& GetTickLogic() { return mEditor->GetTick(); }
  void RerunSelected(bool editing);
  // A value typed into a property field and not yet applied goes into the script now, as
  // Enter would take it: every command that saves, runs, closes or selects calls this first.
  void ApplyTypedValue();
  void OnRerun(wxCommandEvent& event);
  void ChooseGameFolder(wxCommandEvent& event);
  bool IsGameFolderValid() const;
  // Moves to the game whose asset folder holds the chosen file; false when it has none.
  bool AdoptGameFolder(const std::string& file);
  std::string GetAssetPath() const;  // empty when no game folder is set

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
  // Files (frame_files.cpp).
  // Open and a recent file: a file a layer shows selects it; any other loads, asking
  // first, when other layers are open, whether to clear them or append to them.
  void LoadEffectFile(const std::string& path);
  // Closes one layer, or every layer for -1, asking first about each modified one; false
  // when they all stay (the user cancelled, or a save failed), and the command that
  // wanted them gone stops.
  bool CloseLayers(int index, TSaveQuestion question = TSaveQuestion::kNamed);
  // Save As for one layer: the file selector, then the layer saved under the path chosen.
  bool SaveLayerAsChosen(int index);
  // The selected layer; -1 once the user has been told that one must be selected.
  int RequireSelectedLayer();
  void ShowPreviewScript();
  // Toolbar (frame_toolbar.cpp).
  void BuildToolBar();

 protected:
  // Menus, the toolbar, keys and the close all start here.
  bool TryBefore(wxEvent& event) override;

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
  // One tick: the engine's poll (the effects' steps), the canvas asked to repaint, the
  // reports and the re-run countdown. True when a paint of the canvas follows.
  bool Tick();
  void OnCloseWindow(wxCloseEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnClearOutput(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  // Help > Contents and the Help tool: the help file through the desktop's opener.
  void OnHelpContents(wxCommandEvent& event);
  // Gives a window restored from the maximised state a usable size again, and keeps the
  // window's least size that of its panes (KeepLeastSize).
  void OnIdle(wxIdleEvent& event);

  // History and the Script page (frame_history.cpp).
  void OnUndo(wxCommandEvent& event);
  void OnRedo(wxCommandEvent& event);
  void OnScriptModified(wxStyledTextEvent& event);
  void OnFind(wxCommandEvent& event);
  void OnUpdateFind(wxUpdateUIEvent& event);
  // Files (frame_files.cpp).
  void OnOpen(wxCommandEvent& event);
  void OnSaveSystem(wxCommandEvent& event);
  void OnSaveSystemAs(wxCommandEvent& event);
  void OnSaveContainer(wxCommandEvent& event);
  void OnSaveContainerAs(wxCommandEvent& event);
  void OnCloseSystem(wxCommandEvent& event);
  void OnCloseAllSystems(wxCommandEvent& event);
  void OnRecentFile(wxCommandEvent& event);
  // Panes and their layout (frame_layout.cpp).
  void OnTogglePane(wxCommandEvent& event);
  // A pane closed from its caption's button.
  void OnPaneClose(wxAuiManagerEvent& event);
  // The focus goes to the canvas when a widget of the pane, about to be hidden, holds it.
  void KeepKeysOutOf(wxWindow* pane);
  void OnUpdatePaneItem(wxUpdateUIEvent& event);
  void OnSaveLayout(wxCommandEvent& event);
  void OnLoadLayout(wxCommandEvent& event);
  wxWindow* PaneWindow(int kind) const;
  // No pane is given less room than its windows need (a notebook given less than its tabs
  // asserts), and the window none less than its docked panes and the canvas together.
  void GiveEachPaneItsLeastSize();
  void KeepLeastSize();
  // The least the window manager is told is the panes' least with the bars, whatever the
  // frame around the window: the whole window's least follows the frame.
  void DoSetSizeHints(int minW, int minH, int maxW, int maxH, int incW, int incH) override;

  TMGCanvas* mCanvas = nullptr;
  std::unique_ptr<OutputManager> mOutput;
  std::unique_ptr<PropertiesManager> mProperties;
  // The document: layers, history, recording and the re-run countdown.
  std::unique_ptr<TEditor> mEditor;
  std::unique_ptr<LayersManager> mLayersPane;
  std::unique_ptr<HistoryManager> mHistory;
  std::unique_ptr<TEditorWindows> mEditorWindows;
  wxAuiManager mDockManager;
  wxFileHistory mFileHistory{9, 5051};
  wxTimer mTimer;  // one tick at a time
  TTickPacer mPacer;
  bool mTicking = false;
  // The engine's first poll holds the thread for half a second (its start-up notices); it
  // waits for the canvas's first frame, so that the window is not blank meanwhile, or for
  // this moment, should the canvas not be painted.
  std::chrono::steady_clock::time_point mFirstPollDue;
  int mGameWidth = 800, mGameHeight = 600;
  bool mInDialog = false;
  bool mWasMaximized = false;  // as the last idle time saw it
  wxSize mMaximizedSize = wxDefaultSize;  // as the last idle time saw it while maximised
  wxSize mRestoringFrom = wxDefaultSize;  // the maximised size, until the restored one arrives
  wxSize mLeastClientSize = wxDefaultSize;  // as KeepLeastSize last set it
  std::unique_ptr<TGameFolderHost> mGameFolderHost;
  std::unique_ptr<TGameFolder> mGameFolder;

  wxDECLARE_EVENT_TABLE();
};

extern TKestrixFrame* gMainFrame;
