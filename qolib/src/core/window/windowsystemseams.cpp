/*
 * Answers the platform shell's window requests by passing each one to the window manager named in
 * the call. The answering object has no state of its own, so one static instance serves whichever
 * manager it is given. Installing hands the shell that instance's address, and removing hands it
 * null. A manager comes from CreateWindowManager and goes back through DeleteWindowManager.
 */
#include "core/window/windowsystemseams.h"

#include "core/window/screen.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "win/shell/windowsystemseam.h"

namespace {

class TEngineWindowSystem : public TWindowSystemSeam {
 public:
  TWindowManager* CreateWindowManager() override { return new TWindowManager; }
  void DeleteWindowManager(TWindowManager* manager) override { delete manager; }
  // The platform's task list owns the script (TWindowManager::SetScript adds it).
  void InstallWindowScript(TWindowManager* manager) override { manager->SetScript(new TWindowScript()); }
  bool SwapScriptFlag(TWindowManager* manager, bool value) override { return manager->SwapScriptFlag(value); }
  bool HasScreen(TWindowManager* manager) override { return manager->GetScreen() != nullptr; }
  void CreateScreen(TWindowManager* manager, i32 w, i32 h) override {
    TScreen* screen = new TScreen;
    // The manager takes the screen before it has a size, so SetSize runs on a screen already
    // attached.
    manager->SetScreen(screen);
    screen->SetSize(w, h);
  }
  void SetDirty(TWindowManager* manager) override { manager->SetDirty(); }
  bool GetScreenRect(TWindowManager* manager, TRect* out) override {
    TModalWindow* screen = manager->GetScreen();
    // Without a screen the answer is false and the caller's rectangle keeps its old contents.
    if (!screen) return false;
    *out = screen->GetRect();
    return true;
  }
  bool IsMouseDisabled(TWindowManager* manager) override { return manager->IsMouseBlocked(); }
  void StopMovieOnClose(TWindowManager* manager) override {
    if (TWindowScript* script = manager->GetScript()) script->StopMovieOnClose();
  }
  bool IsMovieWindowShown(TWindowManager* manager) override { return manager->IsSuspended(); }
};

TEngineWindowSystem gWindowSystem;

}  // namespace

void InstallWindowSystemSeams() { SetWindowSystemSeam(&gWindowSystem); }
void RemoveWindowSystemSeams() { SetWindowSystemSeam(nullptr); }
