// TWindowScript: the engine's window script, the one script state in which games build
// their windows and through which windows and scripts exchange messages. This holds the
// parts the window manager drives: the build stack, the window classes, the message
// hand-over with its wait state, the string-table switch and the message values.
#pragma once

#include <map>
#include <vector>

#include "core/script/script.h"
#include "core/window/windowclass.h"

class TLuaObjectWrapper;
class TMessage;
class TWindow;

class TWindowScript : public TScript {
 public:
  // Wait states.
  static constexpr i32 kWaitNone = 0;     // a resume by QueueMessage failed
  static constexpr i32 kWaitInitial = 1;
  static constexpr i32 kWaitMessage = 3;  // waits in HandleGetMessage

  // A null state opens a new one. Registers the message metatable.
  explicit TWindowScript(lua_State* state = nullptr);
  ~TWindowScript() override;

  bool ResumeWithClosure() override;

  // Runs the generated constructor "className( table )" and keeps the creator.
  void RegisterWindowClass(TStr className, TWindowCreator creator);
  // Null for a name never registered.
  TWindowCreator GetWindowCreator(const TStr& className) const;

  // --- the build stack: new windows are added to its last entry ---
  void PushBuildWindow(TWindow* window);
  void ResetBuildStack(TWindow* window);  // null leaves it empty
  void PopWindow();                      // never removes the last entry
  TWindow* GetBuildWindow() const { return mBuildStack.empty() ? nullptr : mBuildStack.back(); }
  const std::vector<TWindow*>& GetBuildStack() const { return mBuildStack; }

  // Hands a message and/or a command function to the script: queued while the script
  // runs free, resumed into while it waits in HandleGetMessage, else the command runs at
  // once. The script takes the message in every case (a dropped one is deleted).
  bool QueueMessage(TMessage* message, TLuaObjectWrapper* command);
  // The script function "HandleGetMessage"([timeout]): yields gYieldResult until a
  // message, a command or the timeout resumes it.
  i32 HandleGetMessage(lua_State* L);
  i32 GetWaitState() const { return mWaitState; }

  // The string-table switch: stores the value, returns the previous one.
  bool SwapFlag(bool value);
  // No movie host exists in this engine build yet, so no movie can be playing.
  void StopMovie() {}
  void StopMovieOnClose() {}

 private:
  void RegisterMessageMetatable();
  // Pushes the script value of a message; a copy of a script message gives the value it
  // refers to and is freed.
  void PushMessageValue(TMessage* message);

  std::vector<TWindow*> mBuildStack;
  std::map<TStr, TWindowCreator> mWindowClasses;
  i32 mWaitState = kWaitInitial;
  bool mTranslateLabels = false;
};
