/*
 * Connects a Lua state to the window tree: script tables become windows, and window messages
 * become script values. A registered constructor stamps "typename" into its table, GenericCreate
 * looks up that name's creator, and InitWindow attaches the result to the build window and makes
 * it the new one. Messages go through QueueMessage, which depends on whether the script is
 * suspended and on the wait state HandleGetMessage sets. The build stack must hold a window before
 * script tables can create others, since InitWindow refuses without a parent.
 */
#include "core/window/windowscript.h"

#include "core/script/luabind.h"
#include "core/files/filemap.h"
#include "core/files/memoryfile.h"
#include "core/script/luaalert.h"
#include "core/script/luaobjectwrapper.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/window/flashhost.h"
#include "core/window/message.h"
#include "core/window/window.h"
#include "core/window/windowstyle.h"
#include "lua/lib/lauxlib.h"

extern const char kLuaSupportSource[];
extern const unsigned long kLuaSupportSource_SIZE;

const char* const kLuaSupportFileName = "luasupport.lua";

namespace {

// "__gc": the script's message values own their messages.
int MessageCollect(lua_State* L) {
  delete ToScriptMessage(L, 1);
  return 0;
}

// "__index": "type" and "name"; any other key gives nil, a non-message nothing.
int MessageIndex(lua_State* L) {
  TMessage* message = ToScriptMessage(L, 1);
  if (!message) return 0;
  const TStr key = LuaToStr(L, 2);
  if (key == "type") {
    lua_pushnumber(L, message->GetType());
  } else if (key == "name") {
    PushStrResult(L, message->GetName());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// A window class's script constructor: notes the class name in the table and returns the
// function that builds the window later. The name is a value, never part of the source.
const char kConstructorMaker[] =
    "return function( name ) return function( table ) Creating( name, table ); table.typename=name;\n"
    "\treturn function() DoWindow( table ) end end end";

}  // namespace

// The support library runs last, when the functions, constructors and message metatable it may use
// already exist.
TWindowScript::TWindowScript(lua_State* state) : TScript(state) {
  RegisterScriptFunctions();
  RegisterWindowClasses();
  RegisterMessageMetatable();
  RunSupportLibrary();
}

// Start-up code (the editor's) runs "luasupport.lua" by name: unless the game carries its
// own, the name gives the library built into the engine.
void TWindowScript::RunSupportLibrary() {
  if (!FileExists(kLuaSupportFileName))
    RegisterMemoryFile(kLuaSupportFileName, kLuaSupportSource, static_cast<u32>(kLuaSupportSource_SIZE));
  lua_State* L = GetState();
  TLuaStackGuard guard(L);
  // Runs the built-in source even when the game has a file of that name; a load error is only
  // alerted, and construction goes on.
  if (luaL_loadhostbuffer(L, kLuaSupportSource, kLuaSupportSource_SIZE, "luasupport.lua") != 0)
    LuaAlert(L, LuaErrorText(L, -1).CStr());
  else
    LuaCallWithAlert(L, 0, 0);
}

TWindowScript::~TWindowScript() {
  StopMovie();
  // Collect now, while the handlers that free the messages still exist.
  lua_setgcthreshold(GetState(), 0);
  mWindowClasses.clear();
  mBuildStack.clear();
}

void TWindowScript::RegisterMessageMetatable() {
  lua_State* L = GetState();
  TLuaStackGuard guard(L);
  lua_pushstring(L, kMessageMetatable);
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcclosure(L, &MessageCollect, 0);
  lua_settable(L, -3);
  lua_pushstring(L, "__index");
  lua_pushcclosure(L, &MessageIndex, 0);
  lua_settable(L, -3);
  lua_settable(L, LUA_REGISTRYINDEX);
}

// For "Button", the chunk's function is called with the name and yields the global Button.
// Button(t) then calls Creating, sets t.typename to "Button" and returns a function that calls
// DoWindow(t). The creator is stored even if the script part fails.
void TWindowScript::RegisterWindowClass(TStr className, TWindowCreator creator) {
  lua_State* L = GetState();
  {
    TLuaStackGuard guard(L);
    if (luaL_loadhostbuffer(L, kConstructorMaker, sizeof kConstructorMaker - 1, "RegisterWindowClass") != 0) {
      LuaAlert(L, LuaErrorText(L, -1).CStr());
    } else if (LuaCallWithAlert(L, 0, 1) == 0) {
      PushStrResult(L, className);
      if (LuaCallWithAlert(L, 1, 1) == 0) {
        PushStrResult(L, className);
        // Swaps name and constructor, as lua_settable wants the key below the value.
        lua_insert(L, -2);
        lua_settable(L, LUA_GLOBALSINDEX);
      }
    }
  }
  mWindowClasses[className] = creator;
}

i32 TWindowScript::GenericCreate(lua_State* L) {
  TLuaTable* table = new TLuaTable(L);
  // Puts the table back on the stack, where InitWindow takes it for its own handle.
  table->Push();
  TWindowStyle* style = new TWindowStyle(table);
  const TStr typeName = style->GetString("typename", TStr());
  // An unknown name stays in the map without a creator.
  TWindowCreator& creator = mWindowClasses[typeName];
  if (TWindow* window = creator ? CallWindowCreator(creator) : nullptr) {
    // A false result means no parent took the window, so it is still this method's to delete.
    if (!InitWindow(window)) delete window;
  }
  delete style;
  delete table;
  return 0;
}

bool TWindowScript::InitWindow(TWindow* window) {
  TWindow* parent = GetBuildWindow();
  if (!parent || !parent->AddChild(window, true)) return false;
  lua_State* L = GetState();
  TLuaTable* table = new TLuaTable(L);
  table->Push();
  TWindowStyle* style = new TWindowStyle(table);
  window->Init(*style);
  // Children built from here on go into this window until PopWindow. The two globals below are set
  // after Init, so they hold the size the style gave it.
  PushBuildWindow(window);
  SetNumber("gDialogWidth", window->GetWidth());
  SetNumber("gDialogHeight", window->GetHeight());
  delete style;
  delete table;
  return true;
}

void TWindowScript::StopMovie() {
  if (!mMovie) return;
  mMovie->Stop();
  delete mMovie;
  mMovie = nullptr;
}

void TWindowScript::StopMovieOnClose() {
  if (!mMovie) return;
  TLuaStackGuard guard(GetState());
  StopMovie();
}

TWindowCreator TWindowScript::GetWindowCreator(const TStr& className) const {
  auto it = mWindowClasses.find(className);
  return it == mWindowClasses.end() ? nullptr : it->second;
}

void TWindowScript::PushBuildWindow(TWindow* window) { mBuildStack.push_back(window); }

void TWindowScript::ResetBuildStack(TWindow* window) {
  mBuildStack.clear();
  if (window) mBuildStack.push_back(window);
}

// With a dialog and a panel on the stack, the first call leaves the dialog; further calls change
// nothing.
void TWindowScript::PopWindow() {
  if (mBuildStack.size() > 1) mBuildStack.pop_back();
}

bool TWindowScript::SwapFlag(bool value) {
  const bool previous = mTranslateLabels;
  mTranslateLabels = value;
  return previous;
}

// Takes over the message: a plain one now belongs to the script value, whose "__gc" deletes it, so
// the caller must not use it afterwards.
void TWindowScript::PushMessageValue(TMessage* message) {
  lua_State* L = GetState();
  if (message->IsA(TLuaMessageWrapper::GetClassId())) {
    TLuaMessageWrapper* copy = static_cast<TLuaMessageWrapper*>(message);
    copy->Push();
    // The value on the stack keeps the script's message; the copy has served.
    delete copy;
    return;
  }
  PushScriptMessage(L, message);
}

bool TWindowScript::QueueMessage(TMessage* message, TLuaObjectWrapper* command) {
  lua_State* L = GetState();
  if (!IsSuspended()) {
    if (message) {
      {
        TLuaStackGuard guard(L);
        PushMessageValue(message);
        lua_setglobal(L, "gMessageToQueue");
      }
      // Clearing the global leaves the queue as the holder of the message.
      DoLuaString("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;");
    }
    if (command) {
      {
        TLuaStackGuard guard(L);
        command->Push();
        lua_setglobal(L, "gMessageCommand");
      }
      DoLuaString("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;");
    }
    return true;
  }
  if (mWaitState == kWaitMessage) {
    // The resumed script gets the message first and the command second, so a lone command still
    // needs a message in front of it.
    PushMessageValue(message ? message : new TMessage(kMessageCommand, TStr(), nullptr));
    i32 count = 1;
    if (command) {
      command->Push();
      ++count;
    }
    if (Resume(count) != 0) mWaitState = kWaitNone;
    return true;
  }
  // Suspended elsewhere: the command runs now, the message has nowhere to go.
  if (command) {
    TLuaStackGuard guard(L);
    command->Push();
    TLuaFunction function(L);
    function.CallProtected();
  }
  delete message;
  return false;
}

i32 TWindowScript::HandleGetMessage(lua_State* L) {
  if (lua_gettop(L) == 1)
    Start(static_cast<u32>(LuaToInt32(L, 1)), true, true, false);
  else
    Stop();
  mWaitState = kWaitMessage;
  lua_getglobal(L, "gYieldResult");
  // The arguments of the later Resume become the results of the script's HandleGetMessage call.
  return lua_yield(L, 1);
}

bool TWindowScript::ResumeWithClosure() {
  lua_State* L = GetState();
  // Puts nil below the closure on top, matching QueueMessage's order: no message, then the
  // command.
  lua_pushnil(L);
  lua_insert(L, -2);
  return Resume(2) == 0;
}
