// A portal game under test: the engine built as a game builds it, the portal handlers the
// switches ask for (through the engine's own host seam), and a test host window that
// joins the posted pieces back into call texts.
#pragma once

#include <memory>

#include "hostfixture.h"
#include "hostwindow.h"

using Calls = std::vector<std::string>;

class TPortalTest : public THostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A platform whose host window is the test's, the handlers of the switches in the
  // command line, and "cmdline" set to it, as the game entry point does.
  void StartPortal(const std::string& commandLine);
  void Set(const char* name, const char* value) { State()->SetState(name, value); }
  // A request code from the host, as the engine window hands it on.
  void Host(i32 code) { TGameState::SetStateInt("windowmessage", code); }
  Calls TakeCalls() { return mHost->TakeCalls(); }
  std::string Get(const char* name) { return State()->GetState(name).CStr(); }
  f32 MasterVolume();

  std::unique_ptr<TTestHostWindow> mHost;
};
