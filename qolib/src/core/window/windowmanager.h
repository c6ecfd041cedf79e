// TWindowManager: the one owner of the shown user interface. It keeps the screen window
// and the modal stack above it, the windows waiting for deletion, the message queue and
// its listeners, key focus and the mouse-tracking and overlay lists; it routes input,
// draws the modal stack at a throttled rate and links the tree to the window script.
// One per platform, reached through GetInstance. GUI thread only.
#pragma once

#include <atomic>
#include <list>
#include <vector>

#include "core/base/inputevent.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/window/windowclass.h"
#include "win/display/textureref.h"

class TDialog;
class TLuaObjectWrapper;
class TMessage;
class TModalWindow;
class TWindow;
class TWindowScript;

// Offered every message without a target before the windows see it.
class TMessageListener {
 public:
  virtual ~TMessageListener() = default;
  virtual bool OnMessage(TMessage* message) = 0;
};

// Consulted by TWindow::OnMouseHover.
class TWindowHoverHandler {
 public:
  virtual ~TWindowHoverHandler() = default;
  virtual bool OnHover(TWindow* window, const TPoint& point) = 0;
};

// Set when a hot key was handled on key-down: the next character event is swallowed.
extern bool gSwallowNextChar;

class TWindowManager {
 public:
  static constexpr u32 kFrameInterval = 12;             // ms between frames
  static constexpr u32 kBackgroundFrameInterval = 200;  // while not in the foreground

  TWindowManager();
  virtual ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // The manager that exists (the platform makes one); null before and after it.
  static TWindowManager* GetInstance();

  // --- drawing ---
  void SetDirty() { mDirty = true; }
  bool IsDirty() const { return mDirty; }
  void SetTopModalOnly(bool on) { mTopModalOnly = on; }
  void Render();
  void DrawModals(i32 pass);
  TTextureRef GetBackground() const { return mBackground; }
  void SetBackground(const TTextureRef& texture) { mBackground = texture; }
  void SetHoverHandler(TWindowHoverHandler* handler);
  bool OnHover(TWindow* window, const TPoint& point);
  void SetHighlightHover(bool on) { mHighlightHover = on; }
  // A movie covers the display: nothing is drawn. Read by the platform's cursor thread.
  void SetSuspended(bool on) { mSuspended = on; }
  bool IsSuspended() const { return mSuspended; }
  void SetMouseBlocked(bool on) { mMouseBlocked = on; }
  bool IsMouseBlocked() const { return mMouseBlocked; }

  // --- modal stack ---
  TModalWindow* GetTopModal() const { return mModalStack.empty() ? nullptr : mModalStack.front(); }
  TModalWindow* GetScreen() const { return mScreen; }
  void SetScreen(TModalWindow* screen);
  void PushModal(TModalWindow* modal);
  void PopModal();
  // Closes modal windows down to the one with this name or identifying text.
  void DoPopModal(TStr name);
  i32 GetModalCount() const { return static_cast<i32>(mModalStack.size()); }

  // --- deletion ---
  void DeleteWindowLater(TWindow* window);
  void DeleteQueuedWindows();
  void OnWindowDeleted(TWindow* window);
  bool IsQueuedForDeletion(const TWindow* window) const;

  // --- input (windowmanagerinput.cpp) ---
  void HandleEvent(const TInputEvent& event);
  void TrackMouse(TWindow* window);
  void UntrackMouse(TWindow* window);
  bool IsTracked(const TWindow* window) const;
  void SetFocus(TWindow* window);
  TWindow* GetFocus() const { return mFocus; }
  void AddOverlay(TWindow* window);  // owned from now on
  bool RemoveOverlay(TWindow* window);
  TWindow* GetWindowUnderPointer() const { return mWindowUnderPointer; }

  // --- messages (windowmanagermessages.cpp) ---
  void PostMessage(TMessage* message);  // owned from now on
  void ProcessMessages();
  void DispatchMessage(TMessage* message);
  void AddListener(TMessageListener* listener);  // owned from now on
  i32 GetPendingMessageCount() const { return static_cast<i32>(mMessages.size()); }

  // --- the window script (windowmanagerscript.cpp) ---
  void SetScript(TWindowScript* script);
  TWindowScript* GetScript() const { return mScript; }
  bool SwapScriptFlag(bool value);
  // Hands a message and/or a command to the script; without one the message is deleted.
  bool SendScriptMessage(TMessage* message, TLuaObjectWrapper* command);
  void RegisterWindowClass(TStr className, TWindowCreator creator);
  void RunScriptFile(TWindow* parent, const char* fileName);
  void RunScriptString(TWindow* parent, TStr code);
  void MessageBox(TWindow* parent, TStr text, TStr style);
  // A new script dialog (script file, body, title) with that name, pushed as the top
  // modal window.
  TDialog* PushDialog(TStr script, TStr body, TStr title, TStr name);
  i32 GetReturnValue();
  TStr GetReturnString();

 private:
  void DrawHoverHighlight();
  void RouteMouse(const TInputEvent& event);
  void SendLeaveToTracked();
  bool DeliverToTracked(const TInputEvent& event);

  TTextureRef mBackground;
  TModalWindow* mScreen = nullptr;
  bool mStackChanged = false;
  u32 mLastRenderTime = 0;
  std::list<TModalWindow*> mModalStack;  // front = top
  std::vector<TWindow*> mDeleteQueue;
  std::vector<TWindow*> mDeleting;  // the queue being deleted
  std::list<TWindow*> mOverlays;
  std::atomic<bool> mSuspended{false};  // read by the cursor thread
  bool mMouseBlocked = false;
  bool mTopModalOnly = false;
  bool mDirty = true;
  bool mHighlightHover = false;
  TWindow* mWindowUnderPointer = nullptr;
  std::list<TWindow*> mTracking;
  TWindow* mFocus = nullptr;
  TWindowScript* mScript = nullptr;
  std::list<TMessage*> mMessages;
  std::list<TMessageListener*> mListeners;
  TWindowHoverHandler* mHoverHandler = nullptr;
};
