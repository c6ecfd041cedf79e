// Shared fixture of the window tests: a window manager with its window script on a fake
// clock, a host that records what the window system draws and lets a test set the
// platform's state, and probe windows that record the calls they receive.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/window/layeredwindow.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/screen.h"
#include "core/window/window.h"
#include "core/window/windowbutton.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"

class TLuaTable;

// The calls recorded by the probes and the recording host, in order.
void Record(const std::string& entry);
std::vector<std::string> TakeLog();
// Entries of the log that start with the prefix.
std::vector<std::string> Filter(const std::vector<std::string>& log, const std::string& prefix);
std::string Str(const TRect& r);

// The fake clock every TClock and the manager's throttle read.
extern u32 gFakeNow;

class TRecordingHost : public TWindowHost {
 public:
  bool IsForeground() override { return mForeground; }
  bool IsHostWindow() override { return mHostWindow; }
  bool IsDisplayUsable() override { return mUsable; }
  bool IsDisplayReady() override { return mUsable; }
  i32 GetMouseMode() override { return mMouseMode; }
  void RunPlatformTasks(i32 mode) override { Record("tasks " + std::to_string(mode)); }
  void PostQuit(i32 code) override {
    ++mQuits;
    Record("quit " + std::to_string(code));
  }
  bool BeginDraw() override {
    Record("begin");
    return mBeginSucceeds;
  }
  void EndDraw(bool present) override { Record(present ? "end present" : "end"); }
  bool BeginRenderTarget(const TTextureRef&) override {
    Record("target");
    return true;
  }
  void EndRenderTarget() override { Record("target end"); }
  TRect GetClipRect() override { return mClips.empty() ? TRect() : mClips.back(); }
  void PushClipRect(const TRect& rect) override { mClips.push_back(rect); }
  void PopClipRect() override { mClips.pop_back(); }
  void PushViewport(const TRect& rect) override { mViewports.push_back(rect); }
  void PopViewport() override { mViewports.pop_back(); }
  TRect GetViewport() override { return mViewports.empty() ? mDisplay : mViewports.back(); }
  // The colour as four hex bytes r, g, b, a.
  void DrawRect(const TRect& rect, const TColor& c) override {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%02x%02x%02x%02x", int(c.r * 255), int(c.g * 255), int(c.b * 255),
                  int(c.a * 255));
    Record("rect " + Str(rect) + " " + colour);
  }
  void CopyToDisplay(const TTextureRef&) override { Record("copy background"); }
  void OpenUrl(const char* url) override { Record(std::string("open ") + url); }
  bool SetClipboardText(const TStr& text) override {
    mClipboard = text.CStr();
    return true;
  }
  bool IsCursorShown() override { return mCursorShown; }
  void ShowCursor(bool shown) override {
    mCursorShown = shown;
    Record(shown ? "cursor shown" : "cursor hidden");
  }

  bool mForeground = true;
  bool mHostWindow = false;
  bool mUsable = true;
  bool mBeginSucceeds = true;
  i32 mMouseMode = 0;
  i32 mQuits = 0;
  bool mCursorShown = true;
  std::string mClipboard;
  TRect mDisplay{0, 0, 800, 600};
  std::vector<TRect> mClips{TRect(0, 0, 800, 600)};  // the platform's outermost clip
  std::vector<TRect> mViewports;
};

// What a probe answers: the event types it handles, whether it takes messages, refuses
// attachment or untracks itself when the pointer leaves.
struct TProbeSetup {
  std::set<u32> handles;
  bool takesMessages = false;
  bool refusesAttach = false;
  bool untrackOnLeave = true;
};

// Records "<name>.<call> ..." for each operation.
template <class Base>
class TProbe : public Base {
 public:
  template <class... A>
  explicit TProbe(const std::string& name, A... args) : Base(args...), mProbeName(name) {
    this->SetName(name.c_str());
  }
  ~TProbe() override { Record(mProbeName + ".deleted"); }

  bool OnAttach() override {
    Record(mProbeName + ".attach");
    return !mSetup.refusesAttach && Base::OnAttach();
  }
  void Draw() override {
    Record("draw " + mProbeName + (mRecordClip ? " clip " + Str(GetWindowHost().GetClipRect()) : std::string()));
    Base::Draw();
  }
  bool OnMouseDown(const TPoint& p) override { return Note("down", p, kEventMouseDown); }
  bool OnMouseButton(const TPoint& p, u32 code) override {
    return Note("button" + std::to_string(code), p, kEventMouseButton);
  }
  bool OnMouseUp(const TPoint& p) override { return Note("up", p, kEventMouseUp); }
  bool OnMouseMove(const TPoint& p) override { return Note("move", p, kEventMouseMove); }
  bool OnMouseLeave() override {
    Record(mProbeName + ".leave");
    if (mSetup.untrackOnLeave) TWindowManager::GetInstance()->UntrackMouse(this);
    return false;
  }
  bool OnChar(u8 c) override {
    Record(mProbeName + ".char " + std::to_string(c));
    return mSetup.handles.count(kEventChar) ? true : Base::OnChar(c);
  }
  bool OnKeyDown(u8 key, u32 modifiers) override {
    Record(mProbeName + ".key " + std::to_string(key));
    return mSetup.handles.count(kEventKeyDown) ? true : Base::OnKeyDown(key, modifiers);
  }
  void OnGainFocus(TWindow* previous) override {
    Record(mProbeName + ".focus from " + (previous ? std::string(previous->GetName().CStr()) : "none"));
    Base::OnGainFocus(previous);
  }
  bool HandleMessage(TMessage* m) override {
    Record(mProbeName + ".message " + std::to_string(m->GetType()) + " " + m->GetName().CStr());
    return mSetup.takesMessages || Base::HandleMessage(m);
  }
  void OnModalPopped() override { Record(mProbeName + ".popped"); }
  bool RefreshContents() override {
    Record(mProbeName + ".refresh");
    return mKeepAnimating;
  }

  TProbeSetup mSetup;
  bool mKeepAnimating = false;
  bool mRecordClip = false;

 private:
  bool Note(const std::string& what, const TPoint& p, u32 type) {
    Record(mProbeName + "." + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return mSetup.handles.count(type) != 0;
  }
  std::string mProbeName;
};

typedef TProbe<TWindow> TProbeWindow;
typedef TProbe<TModalWindow> TProbeModal;

class TProbeButton : public TProbe<TWindowButton> {
 public:
  explicit TProbeButton(const std::string& name) : TProbe<TWindowButton>(name, 4u), mName(name) {}
  bool IsDefaultButton() const override { return mDefault; }
  bool IsCancelButton() const override { return mCancel; }
  bool Press() override {
    Record(mName + ".press");
    return true;
  }
  bool Activate() override {
    Record(mName + ".activate");
    return mActivates;
  }
  bool mDefault = false;
  bool mCancel = false;
  bool mActivates = true;

 private:
  std::string mName;
};

// Counts the messages alive.
class TCountedMessage : public TMessage {
 public:
  TCountedMessage(u32 type, const char* name, TWindow* target = nullptr) : TMessage(type, name, target) { ++sAlive; }
  ~TCountedMessage() override { --sAlive; }
  static int sAlive;
};

class TWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A screen of the host's display size at the bottom of the stack.
  TScreen* InstallScreen();
  void Send(u32 type, i32 x = 0, i32 y = 0, u32 code = 0, u32 modifiers = 0);
  lua_State* L() const { return mScript->GetState(); }
  // A new handle on the value of a script expression.
  TLuaTable* Table(const std::string& expression);
  void Run(const std::string& code) { mScript->DoLuaString(code.c_str()); }
  // A screen, and above it a probe dialog named "dialog" at the rectangle.
  TProbeModal* InstallDialog(const TRect& rect);
  // What the probe dialog heard, without the manager's own "mouse:up" messages.
  std::vector<std::string> DialogMessages();
  // Runs the window's initialisation from the style table of a script expression.
  void InitFromStyle(TWindow* window, const std::string& styleTable);
  // A probe child added to the parent at the rectangle.
  TProbeWindow* AddProbe(TWindow* parent, const std::string& name, const TRect& rect);

  TRecordingHost mHost;
  TWindowManager* mManager = nullptr;
  TWindowScript* mScript = nullptr;
};
