// TModalWindow: a window that can stand on the modal stack. It ends the bubbling of input
// and messages, takes key focus, runs its own tasks on its own clock (paused while
// another modal window covers it), remembers the child that should get key focus, answers
// Enter and Escape through its default and cancel buttons, maps hot keys to buttons and
// closes itself on a close message.
#pragma once

#include <map>
#include <set>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/window/window.h"

class TModalWindow : public TWindow {
 public:
  TModalWindow();
  ~TModalWindow() override;

  static TWindow* ClassId() { return nullptr; }
  QO_WINDOW_CLASS(TModalWindow, TWindow)

  bool OnAttach() override;
  void PostCreate(TWindowStyle& style) override;
  bool HandleMessage(TMessage* message) override;
  bool OnChar(u8 character) override;
  bool OnKeyDown(u8 key, u32 modifiers) override;
  void OnGainFocus(TWindow* previousFocus) override;
  // An empty button name removes the key.
  virtual void RegisterHotKey(TStr key, TStr buttonName);

  // --- tasks on the modal window's clock (the manager runs the top window's only) ---
  void AddTask(TTask* task) { mTasks->Add(task); }
  bool RemoveTask(TTask* task) { return mTasks->Remove(task); }
  void ClearTasks() { mTasks->Clear(); }
  void RunTasks(i32 mode) { mTasks->Run(mode); }
  TTaskList& GetTasks() { return *mTasks; }
  TClock& GetClock() { return mClock; }

  void SetFocusChild(TWindow* window);
  TWindow* GetFocusChild() const { return mFocusChild; }
  // Registers or unregisters an opaque screen-sized window of the subtree; this window
  // carries kWindowFillsScreen while any is registered.
  void SetChildFillsScreen(TWindow* window, bool fills);
  bool HasChildFillingScreen(TWindow* window) const { return mFillsScreen.count(window) != 0; }
  // Presses the button of that name in this window; logs when there is none.
  void PressHotKeyButton(TStr name);
  // The button name of a normalised key; empty when none.
  TStr GetHotKeyButton(const TStr& normalisedKey) const;

 private:
  TTaskList* mTasks;
  TWindow* mFocusChild = nullptr;
  std::set<TWindow*> mFillsScreen;
  TClock mClock;
  std::map<TStr, TStr> mHotKeys;
};

// "Control-Shift-x" and "shift-ctrl-X" both give "shift-ctrl-X"; "@q" gives "@Q".
TStr NormalizeHotKey(TStr text);
