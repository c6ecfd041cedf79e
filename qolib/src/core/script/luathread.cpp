/*
 * Creates a coroutine, then pops its thread value into a registry handle.
 */
#include "core/script/luathread.h"

#include "core/script/luaobjectwrapper.h"

TLuaThread::TLuaThread(lua_State* L) : mHolder(nullptr), mThreadState(lua_newthread(L)) {
  mHolder = new TLuaObjectWrapper(L);
}

TLuaThread::~TLuaThread() { delete mHolder; }
