/*
 * Builds the editor's main window and keeps its preview running. The constructor goes through
 * Create to CreateControls, which settles the game size, starts the engine in the canvas and then
 * makes the panes and the editor that need the running preview. From then on a loop drives the
 * preview: an idle turn arms a one-shot timer when the pacer allows it, the timer runs a tick that
 * polls the engine and asks for a repaint, and the paint wakes the next idle turn. mTicking
 * switches that loop, and mInDialog holds back most of a tick's work.
 */
#include "kestrixframe.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <vector>

#include <wx/stc/stc.h>

#include "builtineffect.h"
#include "canvaspane.h"
#include "configkeys.h"
#include "core/base/inputevent.h"
#include "editorwindows.h"
#include "framebox.h"
#include "historypane.h"
#include "layerspane.h"
#include "messagebox.h"
#include "mgcanvas.h"
#include "outputpane.h"
#include "propertiespane.h"
#include "propertycontrols.h"
#include "scripttext.h"
#include "startup.h"
#include "toolkitfocus.h"
#include "win/shell/platform.h"

// Set at the start of Create, before any control exists, so a user must still check the part of
// the frame it needs.
TKestrixFrame* gMainFrame = nullptr;

namespace {

// The four pane toggles must stay consecutive and in this order, as the event table handles them
// as one range from kIdToggleLayers to kIdToggleOutput. The table also uses bare numbers (10027,
// 10059 to 10061, 10069, 10070), so a new constant must avoid those as well.
enum : int {
  kIdFrame = 10000,
  kIdCanvas = 10011,
  kIdSaveSystem = 10012,
  kIdSaveContainer = 10013,
  kIdExit = 10014,
  kIdSaveSystemAs = 10020,
  kIdSaveContainerAs = 10021,
  kIdNewSystem = 10022,
  kIdCloseSystem = 10023,
  kIdCloseAll = 10024,
  kIdChooseGame = 10025,
  kIdAddBlendMode = 10026,
  kIdResetAll = 10028,
  kIdChangeResolution = 10029,
  kIdAbout = 10040,
  kIdRerun = 10054,
  kIdFind = 10055,
  kIdSelectGlobal = 10057,
  kIdSelectSystem = 10058,
  kIdToggleLayers = 10063,
  kIdToggleProperties = 10064,
  kIdToggleHistory = 10065,
  kIdToggleOutput = 10066,
  kIdSaveLayout = 10067,
  kIdLoadLayout = 10068,
  kIdViewGizmos = 10071,
  kIdChangeBackground = 10100,
  kIdClearOutput = 10101,
  kIdTimer = 10250,
};

// True while the engine poll and the canvas repaint of one tick run: the poll may
// dispatch the toolkit's timer message and enter the tick again.
bool gInTimerTick = false;

// A plain function, because SetOutputWriter is given its address and no object; it finds the pane
// through gMainFrame. Text that comes before the output pane exists is dropped.
void WriteToOutputPane(const std::string& text) {
  if (gMainFrame && gMainFrame->GetOutput()) gMainFrame->GetOutput()->Output(text);
}

}  // namespace

// Menu items and accelerator keys both arrive as menu events, so one entry here serves both.
wxBEGIN_EVENT_TABLE(TKestrixFrame, wxFrame)
  EVT_TIMER(kIdTimer, TKestrixFrame::OnTimer)
  EVT_CLOSE(TKestrixFrame::OnCloseWindow)
  EVT_MENU(kIdExit, TKestrixFrame::OnExit)
  EVT_MENU(kIdClearOutput, TKestrixFrame::OnClearOutput)
  EVT_MENU(kIdAbout, TKestrixFrame::OnAbout)
  EVT_MENU(wxID_HELP, TKestrixFrame::OnHelpContents)
  EVT_MENU(kIdChooseGame, TKestrixFrame::ChooseGameFolder)
  EVT_MENU(kIdRerun, TKestrixFrame::OnRerun)
  EVT_MENU(kIdResetAll, TKestrixFrame::OnResetAllSystems)
  EVT_MENU(kIdSelectGlobal, TKestrixFrame::OnSelectGlobal)
  EVT_MENU(kIdSelectSystem, TKestrixFrame::OnSelectSystem)
  EVT_UPDATE_UI(kIdSelectGlobal, TKestrixFrame::OnUpdateSelectGlobal)
  EVT_UPDATE_UI(kIdSelectSystem, TKestrixFrame::OnUpdateSelectSystem)
  EVT_MENU(kIdViewGizmos, TKestrixFrame::OnViewGizmos)
  EVT_UPDATE_UI(kIdViewGizmos, TKestrixFrame::OnUpdateViewGizmos)
  EVT_MENU(kIdChangeBackground, TKestrixFrame::OnChangeBackground)
  EVT_MENU(10059, TKestrixFrame::OnAddSlider)
  EVT_MENU(10060, TKestrixFrame::OnAddTextureControl)
  EVT_MENU(10061, TKestrixFrame::OnAddChoiceControl)
  EVT_MENU(kIdAddBlendMode, TKestrixFrame::OnAddBlendModeSelector)
  EVT_MENU(10069, TKestrixFrame::OnAddColorControl)
  EVT_MENU(10070, TKestrixFrame::OnAddDocControl)
  EVT_MENU(10027, TKestrixFrame::OnAddGraphControl)
  EVT_MENU(kIdNewSystem, TKestrixFrame::OnNewSystem)
  EVT_MENU(kIdChangeResolution, TKestrixFrame::OnChangeResolution)
  EVT_IDLE(TKestrixFrame::OnIdle)
  EVT_MENU(wxID_UNDO, TKestrixFrame::OnUndo)
  EVT_MENU(wxID_REDO, TKestrixFrame::OnRedo)
  EVT_STC_MODIFIED(ScriptEditor::kId, TKestrixFrame::OnScriptModified)
  EVT_MENU(kIdFind, TKestrixFrame::OnFind)
  EVT_UPDATE_UI(kIdFind, TKestrixFrame::OnUpdateFind)
  EVT_MENU(wxID_OPEN, TKestrixFrame::OnOpen)
  EVT_MENU(kIdSaveSystem, TKestrixFrame::OnSaveSystem)
  EVT_MENU(kIdSaveSystemAs, TKestrixFrame::OnSaveSystemAs)
  EVT_MENU(kIdSaveContainer, TKestrixFrame::OnSaveContainer)
  EVT_MENU(kIdSaveContainerAs, TKestrixFrame::OnSaveContainerAs)
  EVT_MENU(kIdCloseSystem, TKestrixFrame::OnCloseSystem)
  EVT_MENU(kIdCloseAll, TKestrixFrame::OnCloseAllSystems)
  EVT_MENU_RANGE(5051, 5059, TKestrixFrame::OnRecentFile)
  EVT_MENU_RANGE(kIdToggleLayers, kIdToggleOutput, TKestrixFrame::OnTogglePane)
  EVT_UPDATE_UI_RANGE(kIdToggleLayers, kIdToggleOutput, TKestrixFrame::OnUpdatePaneItem)
  EVT_AUI_PANE_CLOSE(TKestrixFrame::OnPaneClose)
  EVT_MENU(kIdSaveLayout, TKestrixFrame::OnSaveLayout)
  EVT_MENU(kIdLoadLayout, TKestrixFrame::OnLoadLayout)
wxEND_EVENT_TABLE()

TKestrixFrame::TKestrixFrame(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
    : mTimer(this, kIdTimer) {
  Create(parent, id, caption, pos, size, style);
  // Creating the controls has already started the engine and loaded the built-in effect; the error
  // memory is emptied after that and before the first tick reports.
  GetTickLogic().ForgetLastError();
  // The latest moment at which polling begins: Tick waits for the canvas to draw a frame, but no
  // longer than this.
  mFirstPollDue = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  StartTimer();
}

TKestrixFrame::~TKestrixFrame() {
  // The docking manager has hooked itself into the frame's event handling and must be detached
  // while the frame still exists.
  mDockManager.UnInit();
  // The history's actions reach the layers and the panes: it empties first.
  mHistory.reset();
  // The view is a bare pointer to mEditorWindows, which goes with the other members after this
  // body; the editor must not call it while they are being destroyed.
  if (mEditor) mEditor->SetView(nullptr);
  // Output written from here on must not reach through gMainFrame into a frame that is going away.
  SetOutputWriter(nullptr);
}

// The second half of construction, run by the constructor. 800 x 600 is only the starting game
// size: CreateControls lets the stored size, the command line and the engine start guard replace
// it, in that order.
bool TKestrixFrame::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style) {
  gMainFrame = this;
  mCanvas = nullptr;
  mGameWidth = 800;
  mGameHeight = 600;
  wxFrame::Create(parent, id, caption, pos, size, style, "frame");
  mDockManager.SetManagedWindow(this);
  mDockManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_HINT_FADE);
  CreateControls();
  InstallDropTarget();
  RecordHistoryOn();
  mInDialog = false;
  return true;
}

wxMenuBar* TKestrixFrame::BuildMenuBar() {
  auto* bar = new wxMenuBar;
  auto* file = new wxMenu;
  file->Append(kIdNewSystem, _("&New System\tCtrl-N"), _("Create a new animation"));
  file->Append(wxID_OPEN, _("&Open\tCtrl-O"), _("Open a xml animation file"));
  file->AppendSeparator();
  file->Append(kIdSaveSystem, _("&Save System\tCtrl-S"), _("Save the current animation"));
  file->Append(kIdSaveSystemAs, _("Save System &As..."), _("Save the current animation to a different file"));
  file->Append(kIdSaveContainer, _("Save Container"), _("Save the container for the particle systems"));
  file->Append(kIdSaveContainerAs, _("Save Container As..."), _("Save the container for the particle systems"));
  file->AppendSeparator();
  file->Append(kIdCloseSystem, _("Close System"), _("Remove the current system"));
  file->Append(kIdCloseAll, _("Close All Systems"), _("Remove all systems"));
  file->AppendSeparator();
  auto* recent = new wxMenu;
  file->AppendSubMenu(recent, "Recent Files");
  file->AppendSeparator();
  file->Append(kIdExit, _("E&xit\tAlt-X"), _("Quit the program"));
  bar->Append(file, _("&File"));
  mFileHistory.UseMenu(recent);

  auto* edit = new wxMenu;
  edit->Append(wxID_UNDO, _("Undo\tCtrl-Z"), _("Undo the last command"));
  edit->Append(wxID_REDO, _("Redo\tCtrl-Y"), _("Redo the last command"));
  edit->AppendSeparator();
  edit->Append(kIdFind, _("Find...\tCtrl-F"), _("Search in text"));
  bar->Append(edit, _("&Edit"));

  auto* view = new wxMenu;
  // The ticks set here are only a starting state: CreateControls hides the history pane
  // afterwards, and update events for these ids go to OnUpdatePaneItem.
  for (auto [id, label] : {std::pair{kIdToggleLayers, _("Layers Window")}, std::pair{kIdToggleProperties, _("Properties Window")},
                           std::pair{kIdToggleHistory, _("History Window")}, std::pair{kIdToggleOutput, _("Output Log Window")}})
    view->AppendCheckItem(id, label)->Check(true);
  view->AppendSeparator();
  view->Append(kIdSaveLayout, _("Save Layout"));
  view->Append(kIdLoadLayout, _("Load Layout"));
  view->AppendSeparator();
  view->AppendCheckItem(kIdViewGizmos, _("View Gizmos"));
  bar->Append(view, _("&View"));

  auto* select = new wxMenu;
  select->AppendCheckItem(kIdSelectGlobal, _("Global"));
  select->AppendCheckItem(kIdSelectSystem, _("System"));
  bar->Append(select, _("&Select"));

  auto* extra = new wxMenu;
  extra->Append(kIdChangeBackground, _("Change Background"));
  extra->Append(kIdClearOutput, _("Clear Output Log"));
  extra->Append(kIdAddBlendMode, _("Add BlendMode Selector..."));
  extra->Append(kIdChooseGame, _("Select game to modify..."), _("Select game to modify"));
  extra->Append(kIdChangeResolution, _("Change game resolution..."), _("Change game resolution"));
  bar->Append(extra, _("&Extra"));

  auto* help = new wxMenu;
  help->Append(wxID_HELP, _("&Contents"), _("Display the help file"));
  help->AppendSeparator();
  help->Append(kIdAbout, _("&About"), _("Display About screen"));
  bar->Append(help, _("&Help"));
  return bar;
}

// Starts from the size already held, so a dimension that ApplyResolutionArgs leaves alone keeps
// its stored value. The list includes the program's own name at index 0. Each error gets its own
// message box, and the start goes on after it.
void TKestrixFrame::ApplyCommandLine() {
  std::vector<std::string> args;
  for (int i = 0; i < wxTheApp->argc; ++i) args.push_back(FromWx(wxTheApp->argv[i]));
  TGameSize size{mGameWidth, mGameHeight};
  for (const std::string& error : ApplyResolutionArgs(args, &size))
    ShowMessageBox(ToWx(error), "Command Line Error", wxOK | wxCENTRE, nullptr);
  mGameWidth = size.width;
  mGameHeight = size.height;
}

// The order matters throughout: the size is final before the canvas gets it, the engine starts
// before the editor takes the canvas's preview, and each pane is made before the object that is
// handed a pointer to it.
void TKestrixFrame::CreateControls() {
  SetMenuBar(BuildMenuBar());
  BuildToolBar();
  TConfigKeyStore keys;
  TGameSize size{mGameWidth, mGameHeight};
  ReadStoredGameSize(keys, &size);
  mGameWidth = size.width;
  mGameHeight = size.height;
  ApplyCommandLine();

  auto* canvasPane = new TCanvasPane(this, kIdCanvas);
  mCanvas = canvasPane->GetCanvas();
  // The docking layout keeps the canvas's least room (its scroll bars') beside the docks.
  const wxSize canvasLeast = canvasPane->GetMinSize();
  mDockManager.AddPane(canvasPane, wxAuiPaneInfo().Name("APP").CenterPane().Caption("").MinSize(canvasLeast));
  mCanvas->SetCursor(wxCursor(wxCURSOR_HAND));

  size = TGameSize{mGameWidth, mGameHeight};
  // The guard gets the size by pointer and may change it, so it is copied back before the canvas
  // is told. The matching end call comes only after StartEngine has returned; a start that ends
  // the process never reaches it.
  BeginEngineStartGuard(keys, &size);
  mGameWidth = size.width;
  mGameHeight = size.height;
  mCanvas->SetGameSize(mGameWidth, mGameHeight);
  canvasPane->Layout();
  mCanvas->StartEngine(this);
  EndEngineStartGuard(keys);

  mOutput = std::make_unique<OutputManager>(this, &mDockManager);
  // Installed only once mOutput exists, as the writer drops text until then.
  SetOutputWriter(&WriteToOutputPane);
  mOutput->Output("Initialized Ok.");
  mProperties = std::make_unique<PropertiesManager>(this, &mDockManager);
  // Needs both the preview of the started engine and the script page of the properties pane, hence
  // its place after the two.
  mEditor = std::make_unique<TEditor>(mCanvas->GetPreview(), mProperties->GetScriptPage());
  mProperties->SetLayers(&mEditor->GetLayers());
  mProperties->SetControls(std::make_unique<PropertyControls>(*mProperties, *mEditor));
  mLayersPane = std::make_unique<LayersManager>(this, &mDockManager, mEditor.get());
  mLayersPane->SetProperties(mProperties.get());
  mHistory = std::make_unique<HistoryManager>(this, &mDockManager, &mEditor->GetHistory());
  mEditorWindows = std::make_unique<TEditorWindows>(mLayersPane.get(), mProperties.get());
  // Comes after both panes are made, because the view forwards to them through the pointers it was
  // given.
  mEditor->SetView(mEditorWindows.get());
  mHistory->Clear();
  // Hiding only marks the pane; the Update that follows puts it into effect.
  mDockManager.GetPane(mHistory->GetWindow()).Hide();
  mDockManager.Update();

  // F5, F2 and Ctrl-W appear in no menu label, so this table is what binds them. Rerun and reset
  // all have no item in the menu bar either.
  wxAcceleratorEntry accelerators[] = {
      {wxACCEL_CTRL, 'Z', wxID_UNDO},       {wxACCEL_CTRL, 'Y', wxID_REDO},    {wxACCEL_CTRL, 'N', kIdNewSystem},
      {wxACCEL_CTRL, 'O', wxID_OPEN},       {wxACCEL_CTRL, 'S', kIdSaveSystem}, {wxACCEL_ALT, 'X', kIdExit},
      {wxACCEL_NORMAL, WXK_F5, kIdRerun},   {wxACCEL_CTRL, 'F', kIdFind},       {wxACCEL_CTRL, 'W', kIdCloseSystem},
      {wxACCEL_NORMAL, WXK_F2, kIdResetAll},
  };
  SetAcceleratorTable(wxAcceleratorTable(int(std::size(accelerators)), accelerators));
  // An empty event, there only because the handler's signature asks for one. The layout is loaded
  // after all panes have been added, so that it finds them.
  wxCommandEvent none;
  OnLoadLayout(none);

  StartGameFolder();
  mFileHistory.Load(*wxConfigBase::Get());
  LoadBuiltInEffect();
  // Measured with the first layer's tab on the layer notebook; the window is made as large
  // as the panes need before it is first laid out on the screen.
  GiveEachPaneItsLeastSize();
  mDockManager.Update();
  KeepLeastSize();
}

void TKestrixFrame::LoadBuiltInEffect() {
  RegisterBuiltInFiles();
  // Loading the start effect is no action of the user, so it is kept out of the undo history.
  RecordHistoryOff();
  TLayerList& layers = mEditor->GetLayers();
  if (layers.LoadLayer(kTestEffectName, false) == TLayerList::kLoadedEffect) {
    // With the saved text equal to the current text the untouched effect does not differ from its
    // saved state, and without a file there is none to save it back to.
    layers.Get(0).savedText = layers.Get(0).text;
    layers.Get(0).hasFile = false;
  }
  RecordHistoryOn();
}

void TKestrixFrame::RerunSelected(bool editing) { mEditor->GetLayers().RerunSelected(editing); }

// Does nothing while the properties pane or its controls are not there yet, since a menu or close
// event can come through TryBefore at any time.
void TKestrixFrame::ApplyTypedValue() {
  if (PropertyControls* controls = mProperties ? mProperties->GetControls() : nullptr) controls->ApplyTypedValues();
}

bool TKestrixFrame::TryBefore(wxEvent& event) {
  // A key or a menu leaves the focus in the field: the command must see its value.
  if (event.GetEventType() == wxEVT_MENU || event.GetEventType() == wxEVT_CLOSE_WINDOW) ApplyTypedValue();
  // The event itself is not consumed by the step above; it goes on to its normal handlers.
  return wxFrame::TryBefore(event);
}

void TKestrixFrame::OnTimer(wxTimerEvent&) {
  // A timer event that was already on its way when ticking was switched off ends here, before the
  // pacer hears of it.
  if (!mTicking) return;
  mPacer.TickBegins(TTickPacer::TSteadyClock::now());
  // The result tells the pacer whether a paint is to be expected, which CanvasPainted will then
  // report.
  const bool painting = Tick();
  mPacer.TickEnds(painting);
}

// Returns true only if this call asked for a repaint of a canvas that is on the screen. The scroll
// offset and visible area are brought up to date even while mInDialog is set; polling, painting,
// error reports and the rerun countdown are not run then.
bool TKestrixFrame::Tick() {
  if (!mCanvas || !mCanvas->GetPreview()) return false;
  const auto [x, y] = mCanvas->GetViewOrigin();
  // The picture moves against the view: with the view's origin at (120, 40) the offset is (-120,
  // -40).
  mCanvas->SetScrollOffset(-x, -y);
  const wxSize client = mCanvas->GetClientSize();
  mCanvas->GetPreview()->SetVisibleArea(TTickLogic::VisibleExtent(client.x, mCanvas->GetGameWidth()),
                                        TTickLogic::VisibleExtent(client.y, mCanvas->GetGameHeight()), x, y);
  if (mInDialog) return false;
  bool painting = false;
  // A tick entered from inside the poll skips this block and returns false, but still reports
  // errors and counts down. Any new way out of the block must reset the flag, or polling and
  // painting stop for good.
  if (!gInTimerTick) {
    gInTimerTick = true;
    TPlatform* platform = TPlatform::GetInstance();
    if (platform && (mCanvas->HasDrawnFrame() || std::chrono::steady_clock::now() >= mFirstPollDue)) {
      TInputEvent event;
      platform->PollEvent(&event);
    }
    mCanvas->Refresh(true);
    // Refresh only queues a paint, and a canvas that is not on the screen will not get one, so the
    // pacer must not wait for it.
    painting = mCanvas->IsShownOnScreen();
    gInTimerTick = false;
  }
  TAnimWindow* preview = mCanvas->GetPreview();
  for (const std::string& line : GetTickLogic().ReportErrors(preview->TakeReports(), preview->GetErrorText(), preview->GetErrorPlace()))
    mOutput->Output(line);
  // Counted once per tick that gets this far, so the delay is measured in ticks and stands still
  // during a dialog.
  if (GetTickLogic().CountDown()) RerunSelected(false);
  return painting;
}

// Arms no timer itself: OnIdle does that with the delay the pacer gives. The wake-up is needed
// because a quiet event loop would send no idle event.
void TKestrixFrame::StartTimer() {
  mTicking = true;
  wxWakeUpIdle();
}

// Does nothing when the pacer has no use for the paint.
void TKestrixFrame::CanvasPainted() {
  if (!mPacer.Painted()) return;
  // The tick set up to go on without this paint is set up again at the idle turn that
  // follows the paint.
  mTimer.Stop();
  wxWakeUpIdle();
}

void TKestrixFrame::OnCloseWindow(wxCloseEvent& event) {
  // Unsaved work is not dropped without a word; only a close that cannot be refused
  // (the session ending) goes without asking.
  if (event.CanVeto() && !mEditor->GetLayers().ConfirmClosingAll()) {
    event.Veto();
    return;
  }
  // Destroy deletes a top-level window only later, from the event loop, so ticking stops first and
  // the settings are written while everything still exists.
  StopTimer();
  mFileHistory.Save(*wxConfigBase::Get());
  wxConfigBase::Get()->Flush();
  Destroy();
}

// Close sends the close event, so leaving by the menu asks about unsaved layers just as the
// window's own button does.
void TKestrixFrame::OnExit(wxCommandEvent&) { Close(); }

void TKestrixFrame::OnClearOutput(wxCommandEvent&) { mOutput->Clear(); }

void TKestrixFrame::OnIdle(wxIdleEvent& event) {
  event.Skip();
  // Whatever was shown, hidden, built or destroyed meanwhile, the keys reach a widget on
  // the screen.
  if (mCanvas && IsActive()) KeepKeysOnShownWidget(mCanvas);
  // One shot at a time: nothing is armed while a shot is pending, and the pacer may refuse, in
  // which case a later idle turn asks again.
  std::chrono::milliseconds delay{};
  if (mTicking && !mTimer.IsRunning() && mPacer.NextTickDelay(TTickPacer::TSteadyClock::now(), &delay))
    mTimer.StartOnce(int(delay.count()));
  KeepLeastSize();
  // Leaving the maximised state, the window manager restores the size and place it saw
  // before the window was maximised: the bare minimum of the toolkit's first layout, or
  // the screen's corner when it placed the window itself. The editor centres the window
  // once the restored size has reached it: after the state, or on a busy machine in the
  // same turn of the loop, so the size it is told apart from is the one last seen maximised.
  const bool maximized = IsMaximized();
  if (maximized) mMaximizedSize = GetSize();
  // Say the window was 1920 x 1050 when maximised. The first turn after it leaves that state may
  // still see 1920 x 1050, so the size is remembered and nothing moves; once a turn sees 900 x 600
  // instead, the block below runs. Maximising again in between cancels the wait, and a minimised
  // window does not start it.
  if (mWasMaximized && !maximized && !IsIconized()) mRestoringFrom = mMaximizedSize;
  if (maximized) mRestoringFrom = wxDefaultSize;
  if (mRestoringFrom != wxDefaultSize && GetSize() != mRestoringFrom) {
    // Cleared before SetSize, so the editor's own resize is not taken for another restore.
    mRestoringFrom = wxDefaultSize;
    const int display = wxDisplay::GetFromWindow(this);
    // A window that lies on no display is placed by the first one.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const wxRect now = GetRect();
    const TFrameBox box = RestoredFrameBox({now.x, now.y, now.width, now.height}, {area.x, area.y, area.width, area.height});
    SetSize(box.x, box.y, box.width, box.height);
  }
  // Updated last, as the test above compares this turn with the one before.
  mWasMaximized = maximized;
}
