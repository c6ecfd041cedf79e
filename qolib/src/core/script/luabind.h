// Native bindings: engine member functions (and free functions) as script-callable
// native closures. Upvalue 1 of every such closure is a userdata record holding the
// object and the function; the thunk converts the script arguments from stack
// positions 1, 2, 3 ... to the parameter types, calls, and pushes the result.
//
// Parameter conversions (no type is checked): integers truncate toward zero, float and
// double take the number, bool takes the truth value, const char* the text (null for a
// value that has none), TStr the text (empty for none). A function whose only parameter
// is lua_State* is the raw form: it pushes its own results and returns their count.
// Results: numbers are pushed as numbers, bool as a boolean, TStr and const char* as
// strings (a null const char* as nil); void pushes nothing.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "lua/core/lua.h"

// --- single-value helpers ---

TStr LuaToStr(lua_State* L, i32 index);              // lua_tostring's text; empty when none
i32 PushStrResult(lua_State* L, const TStr& text);   // pushes the text; returns 1
i32 PushBool(lua_State* L, bool value);              // pushes a boolean; returns 1
void* ToUserdataOrNull(lua_State* L, i32 index);     // null for no value or a non-userdata
void* LuaGetUpvalueObject(lua_State* L);             // the record in upvalue 1

// Truncation toward zero as the engine's platform converts (out of range or NaN gives
// the lowest integer); unsigned 32-bit targets take the low bits of the 64-bit value.
i32 LuaToInt32(lua_State* L, i32 index);
u32 LuaToUInt32(lua_State* L, i32 index);
i64 LuaToInt64(lua_State* L, i32 index);

// --- argument and result conversion ---

template <class A, class = void>
struct TLuaArg;

template <class A>
struct TLuaArg<A, std::enable_if_t<std::is_integral_v<A> && !std::is_same_v<A, bool>>> {
  static A Get(lua_State* L, i32 index) {
    if constexpr (sizeof(A) > 4) return static_cast<A>(LuaToInt64(L, index));
    else if constexpr (std::is_unsigned_v<A>) return static_cast<A>(LuaToUInt32(L, index));
    else return static_cast<A>(LuaToInt32(L, index));
  }
};
template <class A>
struct TLuaArg<A, std::enable_if_t<std::is_floating_point_v<A>>> {
  static A Get(lua_State* L, i32 index) { return static_cast<A>(lua_tonumber(L, index)); }
};
template <>
struct TLuaArg<bool> {
  static bool Get(lua_State* L, i32 index) { return lua_toboolean(L, index) != 0; }
};
template <>
struct TLuaArg<const char*> {
  static const char* Get(lua_State* L, i32 index) { return lua_tostring(L, index); }
};
// The copy of a long text counts toward a limited run as the libraries' copies do.
template <>
struct TLuaArg<TStr> {
  static TStr Get(lua_State* L, i32 index) {
    lua_chargebytes(L, lua_strlen(L, index));
    return LuaToStr(L, index);
  }
};

template <class R>
i32 LuaPushResult(lua_State* L, const R& value) {
  if constexpr (std::is_same_v<R, bool>) {
    return PushBool(L, value);
  } else if constexpr (std::is_arithmetic_v<R>) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
  } else if constexpr (std::is_same_v<R, TStr>) {
    return PushStrResult(L, value);
  } else {
    static_assert(std::is_convertible_v<R, const char*>, "no script conversion for this result type");
    const char* text = value;
    if (text)
      lua_pushstring(L, text);
    else
      lua_pushnil(L);
    return 1;
  }
}

template <class R, class... A, class F, std::size_t... I>
i32 LuaInvokeConverted(lua_State* L, F& call, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    call(TLuaArg<std::remove_cvref_t<A>>::Get(L, static_cast<i32>(I) + 1)...);
    return 0;
  } else {
    return LuaPushResult<std::remove_cvref_t<R>>(L, call(TLuaArg<std::remove_cvref_t<A>>::Get(L, static_cast<i32>(I) + 1)...));
  }
}

// Calls `call` (a callable with the signature R(A...)) with the converted arguments.
template <class R, class... A, class F>
i32 LuaInvoke(lua_State* L, F& call) {
  if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, lua_State*> && ...)) {
    static_assert(std::is_convertible_v<R, int>, "a raw binding returns its result count");
    return static_cast<i32>(call(L));
  } else {
    return LuaInvokeConverted<R, A...>(L, call, std::index_sequence_for<A...>{});
  }
}

// Signature of a bound function: member (const or not) or free.
template <class M>
struct TLuaSignature;
template <class C, class R, class... A>
struct TLuaSignature<R (C::*)(A...)> {
  template <class F>
  static i32 Call(lua_State* L, F& call) { return LuaInvoke<R, A...>(L, call); }
};
template <class C, class R, class... A>
struct TLuaSignature<R (C::*)(A...) const> : TLuaSignature<R (C::*)(A...)> {};
template <class R, class... A>
struct TLuaSignature<R (*)(A...)> {
  template <class F>
  static i32 Call(lua_State* L, F& call) { return LuaInvoke<R, A...>(L, call); }
};

// --- closure records and thunks ---

template <class T, class M>
struct TLuaMemberClosure {
  T* object;
  M method;
};

// For a method reached through another part of the object: adjust bytes are added to
// object before the call.
template <class T, class M>
struct TLuaMemberClosureAdj {
  void* object;
  M method;
  i32 adjust;
};

template <class F>
struct TLuaFunctionClosure {
  F function;
};

template <class T, class M>
int LuaMemberThunk(lua_State* L) {
  auto* record = static_cast<TLuaMemberClosure<T, M>*>(LuaGetUpvalueObject(L));
  auto call = [record](auto&&... args) -> decltype(auto) {
    return (record->object->*record->method)(std::forward<decltype(args)>(args)...);
  };
  return TLuaSignature<M>::Call(L, call);
}

template <class T, class M>
int LuaMemberThunkAdj(lua_State* L) {
  auto* record = static_cast<TLuaMemberClosureAdj<T, M>*>(LuaGetUpvalueObject(L));
  T* object = reinterpret_cast<T*>(static_cast<char*>(record->object) + record->adjust);
  auto call = [record, object](auto&&... args) -> decltype(auto) {
    return (object->*record->method)(std::forward<decltype(args)>(args)...);
  };
  return TLuaSignature<M>::Call(L, call);
}

template <class F>
int LuaFunctionThunk(lua_State* L) {
  auto* record = static_cast<TLuaFunctionClosure<F>*>(LuaGetUpvalueObject(L));
  auto call = [record](auto&&... args) -> decltype(auto) {
    return record->function(std::forward<decltype(args)>(args)...);
  };
  return TLuaSignature<F>::Call(L, call);
}

// The thunk of a method taking one TStr (argument 1) and returning nothing.
template <class T>
int LuaMemberThunkStr(lua_State* L) {
  return LuaMemberThunk<T, void (T::*)(TStr)>(L);
}

// Makes the record a userdata below the extraUpvalues values on top, so that it becomes
// upvalue 1 and the extra values follow it, then pushes the closure.
template <class Record>
void PushLuaRecordClosure(lua_State* L, const Record& record, lua_CFunction thunk, i32 extraUpvalues) {
  static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>);
  new (lua_newuserdata(L, sizeof(Record))) Record(record);
  lua_insert(L, -1 - extraUpvalues);
  lua_pushcclosure(L, thunk, extraUpvalues + 1);
}

template <class T, class M>
void PushLuaMemberClosure(lua_State* L, T* object, M method, i32 extraUpvalues = 0) {
  PushLuaRecordClosure(L, TLuaMemberClosure<T, M>{object, method}, &LuaMemberThunk<T, M>, extraUpvalues);
}

template <class T, class M>
void PushLuaMemberClosureAdj(lua_State* L, void* object, i32 adjust, M method, i32 extraUpvalues = 0) {
  PushLuaRecordClosure(L, TLuaMemberClosureAdj<T, M>{object, method, adjust}, &LuaMemberThunkAdj<T, M>,
                       extraUpvalues);
}

template <class R, class... A>
void PushLuaFunctionClosure(lua_State* L, R (*function)(A...), i32 extraUpvalues = 0) {
  using F = R (*)(A...);
  PushLuaRecordClosure(L, TLuaFunctionClosure<F>{function}, &LuaFunctionThunk<F>, extraUpvalues);
}

// Defines the global name as a bound method.
template <class T, class M>
void LuaRegisterMember(lua_State* L, const char* name, T* object, M method) {
  lua_pushstring(L, name);
  PushLuaMemberClosure(L, object, method);
  lua_settable(L, LUA_GLOBALSINDEX);
}
