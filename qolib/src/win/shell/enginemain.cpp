/*
 * Starts a game process and sees it through to its end: it picks the window backend, reads the
 * command line, builds the platform and hands it to the game's main function. The order of steps
 * carries meaning. The platform data must know its outer parent window before the main window is
 * created, and the window is created before sound and the renderer start. Options, plug-ins and
 * state values are in place before the game runs. The test harness gets the command line first and
 * is notified after the game returns, while the platform still exists.
 */
#include "win/shell/enginemain.h"

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "platform/win32/processapi.h"
#include "platform/win32/sdl/sdlwindows.h"
#include "platform/win32/winuser.h"
#include "win/shell/commandline.h"
#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/shell/rendererseam.h"
#include "win/shell/settings.h"
#include "win/shell/testharness.h"

namespace {

// EngineMain reads this once, as its first step, so a later change does not affect a game that is
// already running.
TEngineWindowBackend gBackend = TEngineWindowBackend::kSdl;

// A real game gets a real window; the headless table stays as it is for tests.
void SelectWindowBackend(TEngineWindowBackend backend) {
  if (backend != TEngineWindowBackend::kSdl) return;
  if (!QoWindowBackendUseSdl()) LogPrintf("No video for a window: the game runs without one");
}

// Every top-level name with ".qomod" in it is offered as a handler library; the host
// loads only real files directly in the assets folder.
void LoadPlugins() {
  THostSeam& host = GetHostSeam();
  TStr name;
  while (FindNextVirtualFile("", &name, false)) {
    if (name.Find(".qomod") < 0) continue;
    if (!host.AddHandlerLibrary(name)) LogPrintf("Handler library %s was not loaded", name.CStr());
  }
}

}  // namespace

void SetEngineWindowBackend(TEngineWindowBackend backend) { gBackend = backend; }

void EngineMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, i32 showCommand,
                GameMainFunction gameMain, bool allowMultiple) {
  SelectWindowBackend(gBackend);
  if (!commandLine) commandLine = "";
  LoadTestHarness(&commandLine);
  // The harness got the pointer's address and may have changed it, so null is ruled out again
  // before the TStr is built.
  if (!commandLine) commandLine = "";
  const TStr line(commandLine);

  const bool hostWindow = HasOption(line, "-wnd=");
  // A game placed in another window may run beside other instances, just as with --multiple.
  if (hostWindow || HasOption(line, "--multiple")) allowMultiple = true;
  TPlatformData* data = CreatePlatformData(instance, previous, commandLine, showCommand, allowMultiple);
  if (!data) {
    LogPrintf("The platform could not be created");
    return;
  }

  if (hostWindow) {
    data->mExternalWindowParent = reinterpret_cast<HWND>(ParseWindowOption(line));
    data->mEmbedded = true;
    SetSetting("activex", "1");
    // The main window is to be a child of this one, so a null or dead handle ends the process
    // here.
    if (!data->mExternalWindowParent || !IsWindow(data->mExternalWindowParent)) ExitProcess(static_cast<UINT>(-1));
  }

  THostSeam& host = GetHostSeam();
  if (HasOption(line, "-hux")) host.CreatePortalHandler(TPortalKind::kHux);
  if (HasOption(line, "-quarv")) host.CreatePortalHandler(TPortalKind::kQuarv);
  if (HasOption(line, "-vellup")) host.CreatePortalHandler(TPortalKind::kVellup);

  const bool axTest = HasOption(line, "--axtest");
  if (axTest) {
    data->mFixedClientSize = true;
    data->mEmbedded = true;
  }

  data->SetupDataFolders(data->GetGameName());
  if (!(data->mEmbedded && !TPlatformData::IsHostWindowMode())) SetLogFile(data->mUserDataFolder.CStr());

  TPlatform* platform = new TPlatform(data);
  data->CreateMainWindow();
  // Set only after creation, because CreateMainWindow makes a frameless child whenever a parent is
  // already set.
  if (axTest) {
    // The window counts as its own host, so the teardown leaves it alone.
    data->mExternalWindowParent = data->mWindow;
    SetSetting("activex", "1");
  }

  platform->StartSound();
  GetRendererSeam().CreateRenderer();
  SetSetting("startupdir", data->mStartupFolder);

  TStr cheatCode;
  if (ParseCheatOption(line, &cheatCode)) SetSetting("cheatcode", cheatCode);
  ApplyOptionSettings(line);
  if (TPlatformData::IsHostWindowMode()) host.CreatePortalHandler(TPortalKind::kHux);
  LoadPlugins();

  host.SetState("cmdline", line);
  host.SetState("commondatadir", data->mCommonDataFolder);
  host.SetState("userdatadir", data->mUserDataFolder);

  gameMain(platform, commandLine);

  NotifyTestHarness();
  delete platform;
}
