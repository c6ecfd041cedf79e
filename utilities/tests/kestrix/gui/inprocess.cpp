#include "inprocess.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/aui/aui.h>
#include <wx/window.h>

#include <cstdlib>
#include <thread>

#include "guiharness.h"
#include "kestrixframe.h"
#include "mgcanvas.h"
#include "win/shell/platformdata.h"

// What the desktop libraries under the toolkit keep for the whole process is theirs: the
// leak check of a test that builds the frame in its own process reads the same list that
// the process tests give the editor they start.
extern "C" const char* __lsan_default_suppressions() {
  static const std::string list =
      kestrix_gui::ReadFile(KESTRIX_SOURCE_DIR "/utilities/tests/kestrix/gui/desktoplibs.supp");
  return list.c_str();
}

namespace kestrix_gui {

using namespace std::chrono_literals;

namespace {
int gArgc = 1;
char gProgram[] = "kestrix_gui_tests";
char* gArgv[] = {gProgram, nullptr};
}  // namespace

void EditorInProcessTest::SetUp() {
  mDir = kestrix_gui::PrepareTestFolder();
  if (!std::getenv("QO_LOCK_DIR")) setenv("QO_LOCK_DIR", mDir.c_str(), 1);
  wxApp::SetInstance(new wxApp);
  ASSERT_TRUE(wxEntryStart(gArgc, gArgv)) << "no display";
  ASSERT_TRUE(wxTheApp->CallOnInit());
  mLoop = std::make_unique<wxGUIEventLoop>();
  wxEventLoopBase::SetActive(mLoop.get());
  wxConfigBase::Set(new wxFileConfig("kestrix", wxEmptyString, (mDir / "config" / "kestrix.conf").string(), wxEmptyString,
                                     wxCONFIG_USE_LOCAL_FILE));
  wxImage::AddHandler(new wxPNGHandler);
  gPlatformData = CreatePlatformData(nullptr, nullptr, "", 1, true);
  ASSERT_NE(gPlatformData, nullptr);
  mFrame = new TKestrixFrame(nullptr, 10000, "Kestrix", wxPoint(0, 0), wxSize(1200, 900), wxDEFAULT_FRAME_STYLE);
  mFrame->Show(true);
  Pump(500ms);
}

void EditorInProcessTest::TearDown() {
  if (mFrame) {
    mFrame->Close(true);
    Pump(200ms);
  }
  delete wxConfigBase::Set(nullptr);
  wxEventLoopBase::SetActive(nullptr);
  mLoop.reset();
  if (wxTheApp) wxEntryCleanup();
}

void EditorInProcessTest::Pump(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  // One event at a time: a yield that runs until nothing is pending may never end while
  // the 16 ms timer keeps the queue busy.
  do {
    mLoop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    mLoop->ProcessIdle();
  } while (std::chrono::steady_clock::now() < until);
}

bool EditorInProcessTest::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Pump(20ms);
  }
  return true;
}

void EditorInProcessTest::DockPaneLeft(const char* name) {
  wxAuiManager* docking = wxAuiManager::GetManager(mFrame);
  ASSERT_NE(docking, nullptr);
  wxAuiPaneInfo& pane = docking->GetPane(name);
  ASSERT_TRUE(pane.IsOk()) << name;
  pane.Dock().Left().BestSize(400, 600);
  docking->Update();
  Pump(300ms);
}

void EditorInProcessTest::MoveMouseTo(wxWindow* window, int x, int y) {
  const wxPoint at = window->ClientToScreen(wxPoint(x, y));
  Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
  Pump(60ms);
}

void EditorInProcessTest::PressLeft() {
  Xdotool("mousedown 1");
  Pump(60ms);
}

void EditorInProcessTest::ReleaseLeft() {
  Xdotool("mouseup 1");
  Pump(100ms);
}

void EditorInProcessTest::ClickAt(wxWindow* window, int x, int y) {
  MoveMouseTo(window, x, y);
  PressLeft();
  ReleaseLeft();
}

}  // namespace kestrix_gui
