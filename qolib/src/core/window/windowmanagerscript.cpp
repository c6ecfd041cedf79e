// The window manager's link to the window script.
#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "core/window/dialog.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/xsellwindow.h"
#include "lua/lib/lauxlib.h"
#include "win/shell/platform.h"

// Null detaches the script. A modal pushed earlier is handed over as the build window, since
// PushModal had no script to tell.
void TWindowManager::SetScript(TWindowScript* script) {
  mScript = script;
  if (!script) return;
  if (TModalWindow* top = GetTopModal()) script->PushBuildWindow(top);
  lua_State* L = script->GetState();
  {
    TLuaStackGuard guard(L);
    // The closure is bound to this manager, so a script's call to SetTopModalOnly acts on it
    // directly.
    PushLuaMemberClosure(L, this, &TWindowManager::SetTopModalOnly);
    lua_setglobal(L, "SetTopModalOnly");
  }
  // Must follow the assignment of mScript, without which RegisterWindowClass does nothing.
  RegisterWindowClass("XSellWindow", &TXSellWindow::ClassId);
  // The script runs as a timed task of the platform, which owns it from now on.
  if (TPlatform* platform = TPlatform::GetInstance()) platform->AddTask(script);
}

bool TWindowManager::SwapScriptFlag(bool value) { return mScript ? mScript->SwapFlag(value) : false; }

// The message is handed over in both cases, so the caller must not use or delete it afterwards.
bool TWindowManager::SendScriptMessage(TMessage* message, TLuaObjectWrapper* command) {
  if (mScript) return mScript->QueueMessage(message, command);
  delete message;
  return false;
}

void TWindowManager::RegisterWindowClass(TStr className, TWindowCreator creator) {
  if (mScript) mScript->RegisterWindowClass(className, creator);
}

// The parent is the build window only while the file runs; the push and the pop must stay paired.
void TWindowManager::RunScriptFile(TWindow* parent, const char* fileName) {
  if (!mScript) return;
  mScript->PushBuildWindow(parent);
  mScript->RunScript(fileName);
  mScript->PopWindow();
}

void TWindowManager::RunScriptString(TWindow* parent, TStr code) {
  if (!mScript) return;
  mScript->PushBuildWindow(parent);
  mScript->DoLuaString(code);
  mScript->PopWindow();
}

// The text reaches the script as a value, so no text can change what the chunk does;
// only the style, a script expression by design, is part of the source.
void TWindowManager::MessageBox(TWindow* parent, TStr text, TStr style) {
  if (!mScript) return;
  // Line breaks become markup, so "a\r\nb" turns into "a<br>b".
  text.Replace("\n", "<br>", kStrReplaceAll);
  text.Replace("\r", "", kStrReplaceAll);
  const TStr chunk =
      TStr::Format("return function( text ) MakeDialog { SetStyle( %s ); Text { label=text }; }; end", style.CStr());
  lua_State* L = mScript->GetState();
  mScript->PushBuildWindow(parent);
  {
    TLuaStackGuard guard(L);
    // Two calls follow a successful load: the first runs the chunk and leaves the function it
    // returns on the stack, the second calls that function with the text as its one argument.
    if (luaL_loadhostbuffer(L, chunk.CStr(), static_cast<size_t>(chunk.Length()), "MessageBox") != 0) {
      LuaAlert(L, LuaErrorText(L, -1).CStr());
    } else if (LuaCallWithAlert(L, 0, 1) == 0) {
      PushStrResult(L, text);
      LuaCallWithAlert(L, 1, 0);
    }
  }
  mScript->PopWindow();
}

// The name is set before the push, so it is in place when OnAttach runs. The manager deletes the
// dialog after it is popped, so the caller must not.
TDialog* TWindowManager::PushDialog(TStr script, TStr body, TStr title, TStr name) {
  TDialog* dialog = new TDialog(script, body, title);
  dialog->SetName(name);
  PushModal(dialog);
  return dialog;
}

i32 TWindowManager::GetReturnValue() {
  if (!mScript) return 0;
  const double value = mScript->GetNumber("gReturnValue");
  // The cast truncates towards zero, so -2147483648.5 still fits. Values beyond the range, and
  // NaN, which fails both comparisons, give 0.
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<i32>(value) : 0;
}

// Reads the same global as GetReturnValue, as text; without a script the result is empty.
TStr TWindowManager::GetReturnString() { return mScript ? mScript->GetString("gReturnValue") : TStr(); }
