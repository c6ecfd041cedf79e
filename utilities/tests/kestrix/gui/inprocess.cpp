#include "inprocess.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/aui/aui.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <type_traits>
#include <vector>

#include "guiharness.h"
#include "screengrab.h"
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

namespace {

// The toolkit's criticals (an assertion of its own that failed) while a test runs. The
// toolkit logs through the structured log, whose one writer is set for the process.
std::vector<std::string> gToolkitCriticals;

struct TLogField {
  const char* key;
  const void* value;
  long length;
};
using TLogWriter = int (*)(int level, const TLogField* fields, size_t count, void* data);

int NoteToolkitCriticals(int level, const TLogField* fields, size_t count, void* data) {
  constexpr int kCritical = 1 << 3;
  if (level & kCritical) {
    std::string domain, message;
    for (size_t i = 0; i < count; ++i) {
      const std::string key = fields[i].key;
      const auto text = [&] {
        const char* value = static_cast<const char*>(fields[i].value);
        return fields[i].length < 0 ? std::string(value) : std::string(value, size_t(fields[i].length));
      };
      if (key == "GLIB_DOMAIN") domain = text();
      if (key == "MESSAGE") message = text();
    }
    gToolkitCriticals.push_back(domain + "-CRITICAL: " + message);
  }
  static const auto standard = reinterpret_cast<TLogWriter>(dlsym(RTLD_DEFAULT, "g_log_writer_default"));
  return standard ? standard(level, fields, count, data) : 1;
}

// A failed assertion of the toolkit fails the test where it happened. Its own handler
// would open a window that nobody answers, and the test would hang to its timeout.
void FailOnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message) {
  ADD_FAILURE() << "the toolkit's assertion " << condition.utf8_str() << " failed in " << function.utf8_str() << " ("
                << file.utf8_str() << ":" << line << "): " << message.utf8_str();
}

void WatchToolkitCriticals() {
  static bool installed = false;
  if (installed) return;
  using TSetWriter = void (*)(TLogWriter, void*, void (*)(void*));
  if (auto setWriter = reinterpret_cast<TSetWriter>(dlsym(RTLD_DEFAULT, "g_log_set_writer_func"))) {
    setWriter(NoteToolkitCriticals, nullptr, nullptr);
    installed = true;
  }
}

}  // namespace

bool StartToolkit() {
  // The display can refuse a connection now and then (see RunXClients): the toolkit is
  // started again then, with a new application object (a failed start deletes its own).
  bool started = false;
  for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(200ms * attempt);
    if (!wxTheApp) wxApp::SetInstance(new wxApp);
    started = wxEntryStart(gArgc, gArgv);
  }
  return started;
}

TToolkitOnDisplay::TToolkitOnDisplay() : mStarted(StartToolkit()) {
  if (mStarted && !wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

TToolkitOnDisplay::~TToolkitOnDisplay() {
  if (wxTheApp) wxEntryCleanup();
}

uint32_t ThemeColour(wxSystemColour which) {
  const wxColour colour = wxSystemSettings::GetColour(which);
  return uint32_t(colour.Red()) << 16 | uint32_t(colour.Green()) << 8 | colour.Blue();
}

void EditorInProcessTest::SetUp() {
  WatchToolkitCriticals();
  wxSetAssertHandler(FailOnToolkitAssert);
  gToolkitCriticals.clear();
  mDir = kestrix_gui::PrepareTestFolder();
  if (!std::getenv("QO_LOCK_DIR")) setenv("QO_LOCK_DIR", mDir.c_str(), 1);
  ASSERT_TRUE(StartToolkit()) << "the toolkit could not open the display (three starts)";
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
  ASSERT_TRUE(PumpUntil([&] { return mFrame->IsShownOnScreen(); }, 60s)) << "the frame was not shown";
  ASSERT_TRUE(PumpTicks()) << "the frame's timer did not tick";
}

void EditorInProcessTest::TearDown() {
  if (mFrame) {
    wxWindow* const frame = mFrame;
    mFrame->Close(true);
    // The frame is deleted when the toolkit is next idle.
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(frame); }, 30s)) << "the frame was not deleted";
  }
  delete wxConfigBase::Set(nullptr);
  wxEventLoopBase::SetActive(nullptr);
  mLoop.reset();
  if (wxTheApp) wxEntryCleanup();
  EXPECT_EQ(gToolkitCriticals, std::vector<std::string>{}) << "the toolkit's assertions held";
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
    Pump(5ms);
  }
  return true;
}


bool EditorInProcessTest::PumpTicks(int ticks) {
  const TEventsSeen timer({wxEVT_TIMER}, [this](wxEvent& event) {
    return static_cast<wxTimerEvent&>(event).GetTimer().GetOwner() == mFrame;
  });
  return PumpUntil([&] { return timer.Seen() >= ticks; }, 30s);
}

void EditorInProcessTest::DockPaneLeft(const char* name) {
  wxAuiManager* docking = wxAuiManager::GetManager(mFrame);
  ASSERT_NE(docking, nullptr);
  wxAuiPaneInfo& pane = docking->GetPane(name);
  ASSERT_TRUE(pane.IsOk()) << name;
  pane.Dock().Left().BestSize(400, 600);
  docking->Update();
  ASSERT_TRUE(PumpUntil([&] { return pane.window->IsShownOnScreen(); }, 30s)) << name << " was not shown docked";
  PumpTicks();
}

namespace {

constexpr const char* kDisplayMark = "KESTRIX_TEST_MARK";

// The few calls of the toolkit's own libraries that hear the frame's property events.
struct TGdkCalls {
  void* (*widgetWindow)(void*) = nullptr;
  unsigned long (*xid)(void*) = nullptr;
  unsigned long (*connect)(void*, const char*, void*, void*, void*, int) = nullptr;
  void (*disconnect)(void*, unsigned long) = nullptr;
  char* (*atomName)(void*) = nullptr;
  void (*freeText)(void*) = nullptr;

  TGdkCalls() {
    const auto find = [](auto& call, const char* name) { call = reinterpret_cast<std::decay_t<decltype(call)>>(dlsym(RTLD_DEFAULT, name)); };
    find(widgetWindow, "gtk_widget_get_window");
    find(xid, "gdk_x11_window_get_xid");
    find(connect, "g_signal_connect_data");
    find(disconnect, "g_signal_handler_disconnect");
    find(atomName, "gdk_atom_name");
    find(freeText, "g_free");
  }
  bool Ok() const { return widgetWindow && xid && connect && disconnect && atomName && freeText; }
};

const TGdkCalls& Gdk() {
  static const TGdkCalls calls;
  return calls;
}

// The toolkit's property event, as far as it is read here.
struct TPropertyEvent {
  int type;
  void* window;
  signed char sendEvent;
  void* atom;
};

int CountDisplayMark(void*, TPropertyEvent* event, void* seen) {
  char* name = Gdk().atomName(event->atom);
  if (name && std::string(name) == kDisplayMark) ++*static_cast<int*>(seen);
  Gdk().freeText(name);
  return 0;  // the toolkit goes on handling it
}

}  // namespace

bool EditorInProcessTest::PumpUntilDisplayHandled() {
  const TGdkCalls& gdk = Gdk();
  if (!gdk.Ok()) {
    ADD_FAILURE() << "the toolkit's calls for the display's mark were not found";
    return false;
  }
  void* widget = mFrame->GetHandle();
  void* window = gdk.widgetWindow(widget);
  if (!window) return false;
  int seen = 0;
  const unsigned long handler =
      gdk.connect(widget, "property-notify-event", reinterpret_cast<void*>(&CountDisplayMark), &seen, nullptr, 0);
  const bool handled = MarkWindow(gdk.xid(window), kDisplayMark) && PumpUntil([&] { return seen > 0; }, 30s);
  gdk.disconnect(widget, handler);
  return handled;
}

void EditorInProcessTest::MoveMouseTo(wxWindow* window, int x, int y) {
  const wxPoint at = window->ClientToScreen(wxPoint(x, y));
  Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the move to " << at.x << "," << at.y;
}

void EditorInProcessTest::PressLeft() {
  Xdotool("mousedown 1");
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the press";
}

void EditorInProcessTest::ReleaseLeft() {
  Xdotool("mouseup 1");
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the release";
}

void EditorInProcessTest::ClickRight() {
  Xdotool("click 3");
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the right click";
}

void EditorInProcessTest::PressKey(const std::string& key) {
  Xdotool("key " + key);
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the key " << key;
}

void EditorInProcessTest::ClickAt(wxWindow* window, int x, int y) {
  MoveMouseTo(window, x, y);
  PressLeft();
  ReleaseLeft();
}

bool EditorInProcessTest::DoubleClickAt(wxWindow* window, const wxPoint& at) {
  MoveMouseTo(window, at.x, at.y);
  const auto onWindow = [window](wxEvent& event) { return event.GetEventObject() == window; };
  const TEventsSeen presses({wxEVT_LEFT_DOWN}, onWindow), doubleClicks({wxEVT_LEFT_DCLICK}, onWindow);
  EXPECT_TRUE(FakeDoubleClick()) << "the display took the double-click";
  EXPECT_TRUE(PumpUntilDisplayHandled()) << "the double-click";
  // The toolkit makes a double-click of the second press, in place of a press of its own.
  EXPECT_EQ(presses.Seen(), 1) << "the window saw one press, not two clicks";
  return doubleClicks.Seen() == 1;
}

namespace {

// The few calls of the toolkit's own library that find a shown message box, looked up in
// the process (the library is loaded with the toolkit).
struct TGtkCalls {
  struct List {
    void* data;
    List* next;
    List* prev;
  };
  List* (*listToplevels)() = nullptr;
  void (*freeList)(List*) = nullptr;
  int (*isVisible)(void*) = nullptr;
  int (*isMapped)(void*) = nullptr;
  int (*width)(void*) = nullptr;
  int (*height)(void*) = nullptr;
  unsigned long (*messageDialogType)() = nullptr;
  int (*isA)(void*, unsigned long) = nullptr;
  void (*respond)(void*, int) = nullptr;
  const char* (*title)(void*) = nullptr;
  void (*getProperty)(void*, const char*, ...) = nullptr;

  TGtkCalls() {
    const auto find = [](auto& call, const char* name) { call = reinterpret_cast<std::decay_t<decltype(call)>>(dlsym(RTLD_DEFAULT, name)); };
    find(listToplevels, "gtk_window_list_toplevels");
    find(freeList, "g_list_free");
    find(isVisible, "gtk_widget_get_visible");
    find(isMapped, "gtk_widget_get_mapped");
    find(width, "gtk_widget_get_allocated_width");
    find(height, "gtk_widget_get_allocated_height");
    find(messageDialogType, "gtk_message_dialog_get_type");
    find(isA, "g_type_check_instance_is_a");
    find(respond, "gtk_dialog_response");
    find(title, "gtk_window_get_title");
    find(getProperty, "g_object_get");
  }
  bool Ok() const {
    return listToplevels && freeList && isVisible && isMapped && width && height && messageDialogType && isA && respond &&
           title && getProperty;
  }
};

// Answers the first shown message box with OK, giving its title and text, and its size
// when asked; false when none is shown. A box whose size is asked is answered only once
// it is on the screen.
bool AnswerShownMessageBox(std::string* title, std::string* text, int* width = nullptr, int* height = nullptr) {
  static const TGtkCalls gtk;
  if (!gtk.Ok()) return false;
  bool answered = false;
  TGtkCalls::List* windows = gtk.listToplevels();
  for (TGtkCalls::List* w = windows; w; w = w->next) {
    if (!gtk.isVisible(w->data) || !gtk.isA(w->data, gtk.messageDialogType())) continue;
    if (width && !gtk.isMapped(w->data)) break;
    if (width) *width = gtk.width(w->data), *height = gtk.height(w->data);
    const char* shownTitle = gtk.title(w->data);
    *title = shownTitle && *shownTitle ? shownTitle : "(untitled)";
    char* shownText = nullptr;
    gtk.getProperty(w->data, "text", &shownText, nullptr);
    *text = shownText ? shownText : "";
    std::free(shownText);
    gtk.respond(w->data, -5);  // OK
    answered = true;
    break;
  }
  gtk.freeList(windows);
  return answered;
}

}  // namespace

MessageBoxCloser::MessageBoxCloser() : mTimer(std::make_unique<wxTimer>()) {
  mTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!Closed()) AnswerShownMessageBox(&mTitle, &mText, &mWidth, &mHeight);
  });
  mTimer->Start(50);
}

MessageBoxCloser::~MessageBoxCloser() { mTimer->Stop(); }

ModalDeadline::ModalDeadline(std::string what, std::chrono::milliseconds limit)
    : mTimer(std::make_unique<wxTimer>()), mWhat(std::move(what)), mUntil(std::chrono::steady_clock::now() + limit) {
  mTimer->Bind(wxEVT_TIMER, [this, limit](wxTimerEvent&) {
    if (!mPassed && std::chrono::steady_clock::now() < mUntil) return;
    if (!mPassed)
      ADD_FAILURE() << mWhat << " did not end within " << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                    << " s: its modal windows were closed";
    mPassed = true;
    std::string title, text;
    if (AnswerShownMessageBox(&title, &text)) std::cerr << "answered message box \"" << title << "\": " << text << "\n";
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
        std::cerr << "cancelled dialog \"" << dialog->GetTitle().utf8_str() << "\"\n";
        dialog->EndModal(wxID_CANCEL);
      }
  });
  mTimer->Start(100);
}

ModalDeadline::~ModalDeadline() { mTimer->Stop(); }

}  // namespace kestrix_gui
