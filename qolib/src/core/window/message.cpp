/*
 * Carries messages between the engine and Lua as boxed pointers. PushScriptMessage marks each box
 * with one shared metatable, and ToScriptMessage accepts only values that bear it. The wrapper and
 * GetMessageArgument build on that check to get from a kept script value to the message inside.
 */
#include "core/window/message.h"

#include "core/script/luastackguard.h"

const char* const kMessageMetatable = "qoMessageMetatable";

namespace {
// Never called; only its address is used, as the class id.
void MessageClassTag() {}
void LuaMessageWrapperClassTag() {}
}  // namespace

TMessageClassId TMessage::GetClassId() { return reinterpret_cast<TMessageClassId>(&MessageClassTag); }
TMessageClassId TLuaMessageWrapper::GetClassId() {
  return reinterpret_cast<TMessageClassId>(&LuaMessageWrapperClassTag);
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L) : TMessage(kMessageScript, TStr(), nullptr), TLuaMessage(L) {
  // The base class already holds the value here. If it contains no message, the type stays
  // kMessageScript and the name empty.
  if (TMessage* inner = ToLuaMessage(*this)) {
    SetType(inner->GetType());
    SetName(inner->GetName());
    SetTarget(inner->GetTarget());
  }
}

void PushScriptMessage(lua_State* L, TMessage* message) {
  lua_boxpointer(L, message);
  lua_pushstring(L, kMessageMetatable);
  lua_gettable(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
}

// A message value is a boxed pointer whose metatable is the registry's message metatable.
TMessage* ToScriptMessage(lua_State* L, i32 index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  TLuaStackGuard guard(L);
  // Made absolute because the pushes below would shift a negative index: with five values on the
  // stack, -1 becomes 5.
  const i32 at = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (!lua_getmetatable(L, at)) return nullptr;
  lua_pushstring(L, kMessageMetatable);
  lua_gettable(L, LUA_REGISTRYINDEX);
  if (!lua_rawequal(L, -1, -2)) return nullptr;
  return static_cast<TMessage*>(lua_unboxpointer(L, at));
}

TMessage* ToLuaMessage(TLuaMessage& message) {
  lua_State* L = message.GetState();
  TLuaStackGuard guard(L);
  message.Push();
  return ToScriptMessage(L, -1);
}

TMessage* GetMessageArgument(TMessage* message) {
  if (message && message->IsA(TLuaMessageWrapper::GetClassId()))
    if (TMessage* inner = ToLuaMessage(*static_cast<TLuaMessageWrapper*>(message))) return inner;
  return message;
}
