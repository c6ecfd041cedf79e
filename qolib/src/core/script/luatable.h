// A handle on a script table with typed field access. Every accessor leaves the stack as
// it found it, except PushValue, which leaves the value it found.
#pragma once

#include <type_traits>

#include "core/base/tcolor.h"
#include "core/script/luaobjectwrapper.h"

class TLuaFunction;

// A table key: a field name or a numeric index.
class TLuaKey {
 public:
  TLuaKey(const char* name) : mName(name) {}
  TLuaKey(const TStr& name) : mName(nullptr), mHeld(name) {}
  // Any number type, so that 0 or an unsigned count is never taken for a name.
  template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
  TLuaKey(N index) : mName(nullptr), mIndex(static_cast<double>(index)), mIsIndex(true) {}

  // False for a null name or a NaN index, which no table can hold.
  bool IsValid() const;
  void Push(lua_State* L) const;

 private:
  const char* mName;
  TStr mHeld;
  double mIndex = 0.0;
  bool mIsIndex = false;
};

class TLuaTable : public TLuaObjectWrapper {
 public:
  explicit TLuaTable(lua_State* L) : TLuaObjectWrapper(L) {}

  using TLuaObjectWrapper::GetString;  // the table itself as text

  // Pushes t[key] (metamethods apply) and returns true; for nil pushes nothing and
  // returns false.
  bool PushValue(const TLuaKey& key);

  TStr GetString(const TLuaKey& key, const TStr& defaultValue) const;
  double GetNumber(const TLuaKey& key, double defaultValue) const;
  bool GetBool(const TLuaKey& key, bool defaultValue) const;
  TLuaFunction* GetFunction(const TLuaKey& key) const;  // new handle, or null
  TLuaTable* GetTable(const TLuaKey& key) const;        // new handle, or null
  // Elements 1 to 4 of the sub-table at key as r, g, b, a, a missing element taking the
  // default's channel; the default when the key holds no table.
  TColor GetColor(const TLuaKey& key, const TColor& defaultValue) const;
  TColor GetColor(const TLuaKey& key, const TColor* defaultValue) const;

  void SetValue(const TLuaKey& key, const TLuaObjectWrapper& value);
  void SetString(const TLuaKey& key, const TStr& value);
  void SetNumber(const TLuaKey& key, double value);
  void SetBool(const TLuaKey& key, bool value);
  void Clear(const TLuaKey& key);

  // One traversal step. Start with a null key. Deletes the key handle passed in; returns
  // a new value handle and stores a new key handle in key, or, at the end, returns null
  // and sets key to null. The caller owns the handles it receives.
  TLuaObjectWrapper* Next(TLuaObjectWrapper*& key);

 private:
  // Pushes t[key]; false (nothing pushed) when this is no table or the key is invalid.
  bool PushField(const TLuaKey& key) const;
  // Pushes the table and the key; false (nothing pushed) when they cannot be used.
  bool PushForSet(const TLuaKey& key);
  void WriteField();
};
