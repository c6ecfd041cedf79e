#include "core/script/scriptcode.h"

#include <string>

#include "core/script/luabind.h"
#include "core/script/luapath.h"
#include "lua/lib/lauxlib.h"

namespace {

int AppendChunk(lua_State*, const void* block, size_t size, void* buffer) {
  static_cast<std::string*>(buffer)->append(static_cast<const char*>(block), size);
  return 1;
}

}  // namespace

TScriptCode::TScriptCode(const char* data, u32 size) : mCode(data, static_cast<i32>(size)), mSize(size) {}

std::shared_ptr<TScriptCode> TScriptCode::Get(const TStr& fileName, const TStr& luaPath, TStr* errorOut) {
  if (fileName.IsEmpty()) return nullptr;
  TAssetManager* assets = GetAssetManager();
  if (assets) {
    if (std::shared_ptr<TScriptCode> cached = AssetCast<TScriptCode>(assets->Find(fileName))) return cached;
  }
  std::shared_ptr<TScriptCode> code;
  lua_State* L = lua_open();
  SetLuaPathGlobal(L, luaPath.IsEmpty() ? TStr("assets/?;../?;?") : luaPath);
  if (luaL_loadfile(L, fileName.CStr()) != 0) {
    if (errorOut) *errorOut = LuaToStr(L, -1);
  } else {
    std::string bytes;
    if (lua_dump(L, AppendChunk, &bytes) != 0 && !bytes.empty())
      code = std::make_shared<TScriptCode>(bytes.data(), static_cast<u32>(bytes.size()));
    else if (errorOut)
      *errorOut = TStr::Format("cannot compile %s", fileName.CStr());
  }
  lua_close(L);
  if (assets) assets->Add(fileName, code);
  return code;
}
