/*
 * Fakes for the display, host and renderer that append what they are told to the shared call log,
 * and a fixture that drives the platform's event poll through them. SetUp swaps these fakes in
 * over the base fixture's ones, and StartWindow builds a platform with its window. PollUntilIdle
 * then pumps PollEvent through Poll, which turns each event into the same text that Ev builds for
 * the expected values. Time is a manual clock, so waiting in the poll takes no real time.
 */
#include "pollfixture.h"

#include "platform/win32/timeapi_test_config.h"
#include "platform/win32/winuser_test_config.h"

namespace {
const char* PortalName(TPortalKind kind) {
  switch (kind) {
    case TPortalKind::kHux: return "hux";
    case TPortalKind::kQuarv: return "quarv";
    case TPortalKind::kVellup: return "vellup";
  }
  return "?";
}
}  // namespace

std::string Ev(u32 type, i32 code, i32 x, i32 y, u32 modifiers) {
  return std::to_string(type) + " " + std::to_string(code) + " (" + std::to_string(x) + "," + std::to_string(y) + ") " +
         std::to_string(modifiers);
}

std::string Describe(const TInputEvent& event) {
  return Ev(event.mType, static_cast<i32>(event.mCode), event.mX, event.mY, event.mModifiers);
}

// --- display ---
bool TPollDisplay::GetDisplaySize(i32* w, i32* h, bool* fullScreen) {
  if (!mHasHandler) return false;
  *w = mWidth;
  *h = mHeight;
  *fullScreen = mFullScreen;
  return true;
}

bool TPollDisplay::SetFullScreen(bool fullScreen) {
  Record(std::string("display.fullscreen ") + (fullScreen ? "on" : "off"));
  mFullScreen = fullScreen;
  return true;
}

TPoint TPollDisplay::GetMousePosition() {
  // Without a window the point stays in screen coordinates.
  POINT p{0, 0};
  GetCursorPos(&p);
  if (mWindow) ScreenToClient(mWindow, &p);
  return TPoint(p.x, p.y);
}

TPoint TPollDisplay::GetWindowOrigin() {
  POINT p{0, 0};
  if (mWindow) ClientToScreen(mWindow, &p);
  return TPoint(p.x, p.y);
}

void TPollDisplay::SetMouseImage(const std::shared_ptr<TTexture>& image, i32 hotX, i32 hotY) {
  Record(std::string("display.mouseimage ") + (image ? "image" : "none") + " " + std::to_string(hotX) + "," +
         std::to_string(hotY));
}

// --- host ---
void TPollHost::SetState(const TStr& name, const TStr& value) {
  Record(std::string("state ") + name.CStr() + "=" + value.CStr());
}

bool TPollHost::QueryPaused() {
  // Counts down: with mPausedPolls at 2, two calls report a pause and the third does not.
  if (mPausedPolls <= 0) return false;
  --mPausedPolls;
  return true;
}

void TPollHost::CreatePortalHandler(TPortalKind kind) { Record(std::string("portal ") + PortalName(kind)); }

bool TPollHost::AddHandlerLibrary(const TStr& name) {
  Record(std::string("handlerlib ") + name.CStr());
  return false;
}

// --- renderer ---
bool TPollRenderer::ToggleStats() {
  // The return value is the state before the toggle, while the log shows the state after it.
  const bool was = mStats;
  mStats = !mStats;
  Record(std::string("renderer.stats ") + (mStats ? "on" : "off"));
  return was;
}

bool TPollRenderer::GetViewport(TRect* out) {
  *out = TRect(0, 0, 800, 600);
  return true;
}

std::shared_ptr<TTexture> TPollRenderer::LoadPlainTexture(const TStr& name) {
  Record(std::string("texture.load ") + name.CStr());
  // Any non-null object stands for the loaded texture: the fakes never look inside.
  return std::shared_ptr<TTexture>(reinterpret_cast<TTexture*>(new int(0)),
                                   [](TTexture* t) { delete reinterpret_cast<int*>(t); });
}

// --- fixture ---
void TPollTest::SetUp() {
  TShellTest::SetUp();
  QoWinUserReset();
  // Sleeps advance the manual clock, so the poll's waits cost nothing.
  QoTimeSetManual(true, 100000);
  // These calls must follow TShellTest::SetUp, which installs its own fakes in the same three
  // seams.
  SetDisplaySeam(&mPollDisplay);
  SetHostSeam(&mPollHost);
  SetRendererSeam(&mPollRenderer);
}

void TPollTest::TearDown() {
  // The base deletes the platform, and its window with it, so the window table must not be reset
  // until afterwards.
  TShellTest::TearDown();
  QoWinUserReset();
}

void TPollTest::StartWindow(const char* commandLine, const std::function<void()>& before) {
  DeletePlatform();
  QoWinUserReset();
  // Runs after the reset, which would undo window state prepared earlier, and before the platform
  // is constructed.
  if (before) before();
  NewPlatform(commandLine);
  mPlatform->CreateMainWindow();
  mWindow = Data()->mWindow;
  mPollDisplay.mWindow = mWindow;
  // The first pass sends the start-up notices; what creation queued is not under test.
  PollUntilIdle();
  TakeCalls();
}

std::string TPollTest::Poll() {
  TInputEvent event;
  // Prefilled so that a poll that leaves the event untouched shows up as 57005 in the text, not as
  // a plausible event.
  event.Set(0xDEAD, 0, 0, 0, 0);
  mPlatform->PollEvent(&event);
  return Describe(event);
}

std::vector<std::string> TPollTest::PollUntilIdle() {
  std::vector<std::string> events;
  const std::string idle = Ev(kEventIdle);
  int idles = 0;
  // Another event restarts the idle count: idle, X, idle, idle returns {X} after four polls. The
  // bound turns an endless event stream into a test failure instead of a hang.
  for (int i = 0; i < 100; ++i) {
    std::string e = Poll();
    if (e != idle) {
      idles = 0;
      events.push_back(e);
    } else if (++idles == 2) {
      return events;
    }
  }
  ADD_FAILURE() << "the poll never became idle";
  return events;
}

std::vector<std::string> TPollTest::TakeCallsOfInterest() {
  std::vector<std::string> calls;
  for (std::string& c : TakeCalls())
    if (c.rfind("gamestate.get", 0) != 0) calls.push_back(std::move(c));
  return calls;
}
