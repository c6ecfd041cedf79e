#include "core/window/windowscript.h"

#include "core/script/luabind.h"
#include "core/script/luaobjectwrapper.h"
#include "core/script/luastackguard.h"
#include "core/window/message.h"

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

}  // namespace

TWindowScript::TWindowScript(lua_State* state) : TScript(state) { RegisterMessageMetatable(); }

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

void TWindowScript::RegisterWindowClass(TStr className, TWindowCreator creator) {
  const char* name = className.CStr();
  DoLuaString(TStr::Format("function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n"
                           "\treturn function() DoWindow( table ) end end;",
                           name, name, name));
  mWindowClasses[className] = creator;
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

void TWindowScript::PopWindow() {
  if (mBuildStack.size() > 1) mBuildStack.pop_back();
}

bool TWindowScript::SwapFlag(bool value) {
  const bool previous = mTranslateLabels;
  mTranslateLabels = value;
  return previous;
}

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
  return lua_yield(L, 1);
}

bool TWindowScript::ResumeWithClosure() {
  lua_State* L = GetState();
  lua_pushnil(L);
  lua_insert(L, -2);
  return Resume(2) == 0;
}
