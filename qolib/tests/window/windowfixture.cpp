/*
 * Gives each test a fresh window manager and script on a recording host and a clock that stands
 * still until a test changes gFakeNow. Probes and host write to one shared log through Record, and
 * TakeLog hands it over and empties it, so a check sees only what happened since the last call.
 * SetUp installs clock and host before the manager exists, and TearDown removes them after it is
 * deleted.
 */
#include "windowfixture.h"

#include <memory>

#include "core/base/clock.h"
#include "core/script/luatable.h"
#include "win/shell/settings.h"

namespace {
std::vector<std::string> gLog;
u32 FakeTime() { return gFakeNow; }
}  // namespace

u32 gFakeNow = 1000;
int TCountedMessage::sAlive = 0;

void Record(const std::string& entry) { gLog.push_back(entry); }

std::vector<std::string> TakeLog() {
  std::vector<std::string> out;
  // The swap leaves gLog empty, so no entry is returned twice.
  out.swap(gLog);
  return out;
}

std::vector<std::string> Filter(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& entry : log)
    if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
  return out;
}

std::string Str(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

void TWindowTest::SetUp() {
  gSettings.clear();
  gFakeNow = 1000;
  SetTimeSource(&FakeTime);
  SetWindowHost(&mHost);
  gSwallowNextChar = false;
  mManager = new TWindowManager;
  mScript = new TWindowScript();
  mManager->SetScript(mScript);
  // Entries recorded during construction are dropped, so a test starts with an empty log.
  TakeLog();
}

void TWindowTest::TearDown() {
  delete mManager;
  delete mScript;
  SetWindowHost(nullptr);
  SetTimeSource(nullptr);
  gSettings.clear();
  gSwallowNextChar = false;
  TakeLog();
}

TScreen* TWindowTest::InstallScreen() {
  TScreen* screen = new TScreen;
  mManager->SetScreen(screen);
  return screen;
}

void TWindowTest::Send(u32 type, i32 x, i32 y, u32 code, u32 modifiers) {
  TInputEvent event;
  event.Set(type, static_cast<i16>(x), static_cast<i16>(y), code, modifiers);
  mManager->HandleEvent(event);
}

TLuaTable* TWindowTest::Table(const std::string& expression) {
  mScript->DoLuaString("return " + expression, 1);
  return new TLuaTable(L());
}

TProbeModal* TWindowTest::InstallDialog(const TRect& rect) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  dialog->SetPosition(rect.left, rect.top);
  dialog->SetSize(rect.GetWidth(), rect.GetHeight());
  mManager->PushModal(dialog);
  // The calls made by installing the screen and dialog are not part of what a test checks.
  TakeLog();
  return dialog;
}

std::vector<std::string> TWindowTest::DialogMessages() {
  std::vector<std::string> out;
  // TakeLog empties the whole log, so entries other than the dialog's messages are lost here too.
  for (const std::string& m : Filter(TakeLog(), "dialog.message"))
    if (m.find("mouse:up") == std::string::npos) out.push_back(m);
  return out;
}

void TWindowTest::InitFromStyle(TWindow* window, const std::string& styleTable) {
  std::unique_ptr<TLuaTable> table{Table(styleTable)};
  TWindowStyle style(table.get());
  window->Init(style);
}

TProbeWindow* TWindowTest::AddProbe(TWindow* parent, const std::string& name, const TRect& rect) {
  TProbeWindow* probe = new TProbeWindow(name);
  parent->AddChild(probe, false);
  probe->SetPosition(rect.left, rect.top);
  probe->SetSize(rect.GetWidth(), rect.GetHeight());
  return probe;
}
