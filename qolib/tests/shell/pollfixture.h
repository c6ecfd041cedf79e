// Fixture of the window and event-poll tests: the shell fixture's fakes with a display
// that follows the system cursor as the real one does, a host with a game state that
// records what it is told, and a platform with its window on the headless backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/inputevent.h"
#include "platform/win32/winuser.h"
#include "shellfixture.h"

class TPollDisplay : public TFakeDisplay {
 public:
  bool GetDisplaySize(i32* w, i32* h, bool* fullScreen) override;
  bool SetFullScreen(bool fullScreen) override;
  bool IsDeviceValid() override { return mDeviceValid; }
  void Restore() override { Record("display.restore"); }
  void ResetWorkingCount() override { Record("display.resetcount"); }
  void UpdateDesktopMode() override { Record("display.desktopmode"); }
  bool RefreshCursor() override { return true; }
  TPoint DrawMouseAt(i32 x, i32 y) override { return TPoint(x, y); }
  void EraseMouse() override { Record("display.erasemouse"); }
  // The cursor in client pixels, read from the system as the display context does.
  TPoint GetMousePosition() override;
  TPoint GetWindowOrigin() override;
  void ShowMouse(bool show) override { Record(std::string("display.showmouse ") + (show ? "on" : "off")); }
  void SetMouseImage(const std::shared_ptr<TTexture>& image, i32 hotX, i32 hotY) override;
  bool IsFlipDone() override { return mFlipDone; }
  void CalibrateTexelOffset() override { Record("display.calibrate"); }

  HWND mWindow = nullptr;
  bool mDeviceValid = true;
  bool mFullScreen = false;
  bool mFlipDone = true;
  i32 mWidth = 640;
  i32 mHeight = 480;
};

class TPollHost : public TFakeHost {
 public:
  void SetState(const TStr& name, const TStr& value) override;
  bool QueryPaused() override;
  void CreatePortalHandler(TPortalKind kind) override;
  bool AddHandlerLibrary(const TStr& name) override;
  bool IsQuarvMode() override { return mQuarv; }

  // Polls that report the game paused before it runs again.
  i32 mPausedPolls = 0;
  bool mQuarv = false;
};

class TPollRenderer : public TFakeRenderer {
 public:
  void CreateRenderer() override { Record("renderer.create"); }
  bool ToggleStats() override;
  bool GetViewport(TRect* out) override;
  std::shared_ptr<TTexture> LoadPlainTexture(const TStr& name) override;

  bool mStats = false;
};

class TPollTest : public TShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh window table and a platform with its window; the start-up events drained.
  // before runs once the previous platform (and with it the settings) is gone.
  void StartWindow(const char* commandLine = "", const std::function<void()>& before = {});
  // One poll as "type code (x,y) modifiers".
  std::string Poll();
  // Polls until two idle passes in a row (a message sent to the window is handled
  // inside the peek of an idle pass); the other events, in order.
  std::vector<std::string> PollUntilIdle();
  // The calls the fakes recorded, without the poll's game-state look-ups.
  std::vector<std::string> TakeCallsOfInterest();

  TPlatformData* Data() { return mPlatform->GetData(); }

  TPollDisplay mPollDisplay;
  TPollHost mPollHost;
  TPollRenderer mPollRenderer;
  HWND mWindow = nullptr;
};

// An event as the tests compare it.
std::string Ev(u32 type, i32 code = 0, i32 x = 0, i32 y = 0, u32 modifiers = 0);
std::string Describe(const TInputEvent& event);
