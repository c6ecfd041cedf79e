// TWindowScript: the engine's window script, the one script state in which games build
// their windows and through which windows and scripts exchange messages. It turns script
// tables into windows (the build stack and the window classes), carries the script's
// message loop (the message hand-over with its wait state), offers the script functions
// (windowscriptfunctions.cpp), runs the support library and owns the script's movie.
#pragma once

#include <map>
#include <vector>

#include "core/script/script.h"
#include "core/window/windowclass.h"

class TFlashHost;
class TLuaObjectWrapper;
class TMessage;
class TModalWindow;
class TWindow;

// The support library's file name; the engine enters its own copy under it.
extern const char* const kLuaSupportFileName;  // "luasupport.lua"

class TWindowScript : public TScript {
 public:
  // Wait states.
  static constexpr i32 kWaitNone = 0;     // a resume by QueueMessage failed
  static constexpr i32 kWaitInitial = 1;
  static constexpr i32 kWaitMessage = 3;  // waits in HandleGetMessage

  // A null state opens a new one. Registers the script functions, the window classes and
  // the message metatable, then runs the support library.
  explicit TWindowScript(lua_State* state = nullptr);
  ~TWindowScript() override;

  bool ResumeWithClosure() override;

  // Defines the script constructor "className"( table ) and keeps the creator.
  void RegisterWindowClass(TStr className, TWindowCreator creator);
  // Null for a name never registered.
  TWindowCreator GetWindowCreator(const TStr& className) const;
  // The script function "GenericCreate"(table): creates the window the table's
  // "typename" names and initialises it from the table.
  i32 GenericCreate(lua_State* L);
  // Adds the window to the build window and initialises it from the table on top of the
  // stack; it becomes the build window. False when the attachment is refused.
  bool InitWindow(TWindow* window);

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
  // Stops and deletes the script's movie.
  void StopMovie();
  // On the main window's close request: StopMovie, the script stack left as it was.
  void StopMovieOnClose();
  TFlashHost* GetMovie() const { return mMovie; }

  // --- script functions (windowscriptfunctions.cpp) ---
  i32 PostCreate(lua_State* L);
  TStr GetLabel(TStr name);
  void RegisterHotkey(TStr key, TStr buttonName);
  void SetLabel(TStr name, TStr text);
  TStr TagHotKey(TStr key, TStr label, TStr unused);
  void SetBitmap(TStr name, TStr imageName, f32 scale);
  void SetPosition(TStr name, i32 x, i32 y);
  i32 SetCommand(lua_State* L);
  i32 StripKeyFromLabel(lua_State* L);
  void SetWindowName(TStr name);
  i32 FillRect(lua_State* L);
  u32 GetTimer();
  void DoSelectLayer(i32 layer);
  bool EnableWindow(TStr name, bool shown);
  bool GetButtonToggleState(TStr name);
  void SetButtonToggleState(TStr name, bool on);
  void RealSetFocus(TStr name);
  bool StringToClipboard(TStr text);
  void UpdateWindow();
  TStr PushModal(TStr name);
  void ClearModalChildren();
  i32 GetWindowDepth();
  void DoPopModal(TStr name);
  i32 CreateCloseMessage(lua_State* L);
  i32 PostMessage(lua_State* L);
  i32 PostMessageToParent(lua_State* L);
  TStr GetLocalString(TStr label, TStr a1, TStr a2, TStr a3, TStr a4, TStr a5);
  bool StartMovie(TStr movieName, bool translate, bool allowInput);
  bool IsMoviePlaying();
  bool ImageLoaded(TStr name);
  void DestroyWindow(TStr name);
  void DoFitToChildren();

 private:
  void RegisterScriptFunctions();
  void RegisterWindowClasses();
  void RunSupportLibrary();
  void RegisterMessageMetatable();
  // The window of that name in the top modal window (any depth); null without one.
  TWindow* FindInTopModal(const TStr& name) const;
  // The same search in the build window.
  TWindow* FindInBuildWindow(const TStr& name) const;
  // The search in the top modal window, then in each of its ancestors up to the root.
  TWindow* FindUpFromTopModal(const TStr& name) const;
  // A copy of the message value argument 1 for posting; null when it is no message.
  TMessage* MakePostedCopy(lua_State* L);
  // Pushes the script value of a message; a copy of a script message gives the value it
  // refers to and is freed.
  void PushMessageValue(TMessage* message);

  std::vector<TWindow*> mBuildStack;
  std::map<TStr, TWindowCreator> mWindowClasses;
  i32 mWaitState = kWaitInitial;
  TFlashHost* mMovie = nullptr;
  bool mTranslateLabels = false;
};
