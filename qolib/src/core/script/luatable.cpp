/*
 * Reads and writes fields of the table behind a handle. A read goes through PushField, where
 * AccessTable swaps table and key for the value. A write goes through PushForSet, a push of the
 * value and WriteField, which also ends in AccessTable. Next walks the table with lua_next
 * instead, which runs no metamethods.
 */
#include "core/script/luatable.h"

#include <cmath>

#include "core/base/log.h"
#include "core/script/luaalert.h"
#include "core/script/luastackguard.h"

namespace {

int GetTableThunk(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int SetTableThunk(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

// Table access from engine code runs outside any protected call, so a script's failing
// __index or __newindex would end the process. Tables with a metatable go through a
// protected call; a failure is logged and reads as nil (or writes nothing).
void AccessTable(lua_State* L, lua_CFunction thunk, int args, int results) {
  // The table is the lowest argument: with 5 values on the stack, a read (args 2) finds it at 4
  // and the key at 5.
  const int table = lua_gettop(L) - args + 1;
  if (!lua_getmetatable(L, table)) {
    if (results) lua_gettable(L, table);
    else lua_settable(L, table);
    // Matches the protected route, where lua_pcall consumes the table along with the other
    // arguments.
    lua_remove(L, table);
    return;
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, thunk);
  // The thunk goes below its arguments, so the table is index 1 inside it.
  lua_insert(L, table);
  if (lua_pcall(L, args, results, 0) != 0) {
    LogPrintf("Lua error: %s", LuaErrorText(L, -1).CStr());
    lua_pop(L, 1);
    if (results) lua_pushnil(L);
  }
}

}  // namespace

bool TLuaKey::IsValid() const { return mIsIndex ? !std::isnan(mIndex) : (mName || !mHeld.IsNull()); }

void TLuaKey::Push(lua_State* L) const {
  // The index flag is tested first because an index key has a null mName, just as a TStr key does.
  if (mIsIndex)
    lua_pushnumber(L, mIndex);
  else if (mName)
    lua_pushstring(L, mName);
  else
    lua_pushlstring(L, mHeld.CStr(), static_cast<size_t>(mHeld.Length()));
}

bool TLuaTable::PushField(const TLuaKey& key) const {
  if (!key.IsValid()) return false;
  Push();
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return false;
  }
  // AccessTable consumes this copy; the lua_remove after it takes out the original from under the
  // value.
  lua_pushvalue(mState, -1);
  key.Push(mState);
  AccessTable(mState, &GetTableThunk, 2, 1);
  lua_remove(mState, -2);
  return true;
}

bool TLuaTable::PushValue(const TLuaKey& key) {
  if (!PushField(key)) return false;
  if (!lua_isnil(mState, -1)) return true;
  lua_pop(mState, 1);
  return false;
}

TStr TLuaTable::GetString(const TLuaKey& key, const TStr& defaultValue) const {
  TLuaStackGuard guard(mState);
  // Only nil or an unusable table or key gives the default; a present value without text, such as
  // a table, gives an empty string.
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  const char* text = lua_tostring(mState, -1);
  return text ? TStr(text, static_cast<i32>(lua_strlen(mState, -1))) : TStr();
}

double TLuaTable::GetNumber(const TLuaKey& key, double defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  // A present value that is not numeric reads as 0, not as the default.
  return lua_tonumber(mState, -1);
}

bool TLuaTable::GetBool(const TLuaKey& key, bool defaultValue) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || lua_isnil(mState, -1)) return defaultValue;
  // Lua truth applies: the number 0 and the empty string are true, and a stored false overrides a
  // default of true.
  return lua_toboolean(mState, -1) != 0;
}

TLuaFunction* TLuaTable::GetFunction(const TLuaKey& key) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || !lua_isfunction(mState, -1)) return nullptr;
  // The new handle pops the function into the registry, so it outlives the guard; the caller must
  // delete it.
  return new TLuaFunction(mState);
}

TLuaTable* TLuaTable::GetTable(const TLuaKey& key) const {
  TLuaStackGuard guard(mState);
  if (!PushField(key) || !lua_istable(mState, -1)) return nullptr;
  return new TLuaTable(mState);
}

TColor TLuaTable::GetColor(const TLuaKey& key, const TColor& defaultValue) const {
  TLuaTable* sub = GetTable(key);
  if (!sub) return defaultValue;
  // With a default of 1, 1, 1, 1 the table {0.5, 0.25} gives 0.5, 0.25, 1, 1.
  TColor c(static_cast<f32>(sub->GetNumber(1, defaultValue.r)), static_cast<f32>(sub->GetNumber(2, defaultValue.g)),
           static_cast<f32>(sub->GetNumber(3, defaultValue.b)), static_cast<f32>(sub->GetNumber(4, defaultValue.a)));
  delete sub;
  return c;
}

TColor TLuaTable::GetColor(const TLuaKey& key, const TColor* defaultValue) const {
  return GetColor(key, defaultValue ? *defaultValue : TColor());
}

// Stack: table, key, value; leaves the table.
void TLuaTable::WriteField() {
  // Table, key, value becomes table, table, key, value, so AccessTable can consume the upper
  // three.
  lua_pushvalue(mState, -3);
  lua_insert(mState, -3);
  AccessTable(mState, &SetTableThunk, 3, 0);
}

bool TLuaTable::PushForSet(const TLuaKey& key) {
  if (!key.IsValid()) return false;
  Push();
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return false;
  }
  key.Push(mState);
  return true;
}

void TLuaTable::SetValue(const TLuaKey& key, const TLuaObjectWrapper& value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  // Push uses the value's own state, so that must be the same state as this table's for WriteField
  // to find it.
  value.Push();
  WriteField();
}

void TLuaTable::SetString(const TLuaKey& key, const TStr& value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length()));
  WriteField();
}

void TLuaTable::SetNumber(const TLuaKey& key, double value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushnumber(mState, value);
  WriteField();
}

void TLuaTable::SetBool(const TLuaKey& key, bool value) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  lua_pushboolean(mState, value);
  WriteField();
}

void TLuaTable::Clear(const TLuaKey& key) {
  TLuaStackGuard guard(mState);
  if (!PushForSet(key)) return;
  // Assigning nil removes the field from a plain table.
  lua_pushnil(mState);
  WriteField();
}

TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper*& key) {
  TLuaStackGuard guard(mState);
  Push();
  const bool isTable = lua_istable(mState, -1);
  if (key)
    key->Push();
  else
    lua_pushnil(mState);
  // Deleted only after its value is pushed, since the destructor clears the registry entry; the
  // stack copy carries the traversal on.
  delete key;
  key = nullptr;
  if (!isTable || lua_next(mState, -2) == 0) return nullptr;
  // lua_next leaves the key below the value, and each handle takes the top, so the value must be
  // wrapped first.
  TLuaObjectWrapper* value = new TLuaObjectWrapper(mState);
  key = new TLuaObjectWrapper(mState);
  return value;
}
