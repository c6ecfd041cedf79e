/*
 * Runs a game platform inside a test-owned host window, with portal handlers picked by switches
 * found in the command line, and takes it down again.
 */
#include "portalfixture.h"

#include "win/shell/hostseam.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"
#include "win/sound/soundmanager.h"

void TPortalTest::SetUp() {
  THostTest::SetUp();
  mHost = std::make_unique<TTestHostWindow>();
}

void TPortalTest::TearDown() {
  // The window is released last because the platform was given its handle as parent.
  THostTest::TearDown();
  mHost.reset();
}

void TPortalTest::StartPortal(const std::string& commandLine) {
  NewPlatform(commandLine.c_str());
  mPlatform->GetData()->mExternalWindowParent = mHost->Handle();
  THostSeam& host = GetHostSeam();
  if (commandLine.find("-hux") != std::string::npos) host.CreatePortalHandler(TPortalKind::kHux);
  if (commandLine.find("-quarv") != std::string::npos) host.CreatePortalHandler(TPortalKind::kQuarv);
  if (commandLine.find("-vellup") != std::string::npos) host.CreatePortalHandler(TPortalKind::kVellup);
  Set("cmdline", commandLine.c_str());
}

// Without a sound object the result is -1.
f32 TPortalTest::MasterVolume() { return Sound() ? Sound()->GetGroupVolume(-1) : -1.0f; }
