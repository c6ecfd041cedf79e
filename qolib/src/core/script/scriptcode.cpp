#include "core/script/scriptcode.h"

#include <climits>
#include <optional>
#include <string>

#include "core/script/luabind.h"
#include "core/script/luapath.h"
#include "core/script/scriptbudget.h"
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
  bool stopped = false;
  TAssetOrigin origin;  // the code is made after the file is read
  {
    const TAssetLoading loading(&origin);
    // Compiling for a limited run (an editor's layer) is part of that run: its time and
    // the state's memory ceiling.
    std::optional<TScriptBudget> limit;
    if (TScriptBudget::IsAnyActive()) limit.emplace(L, UINT_MAX);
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
    stopped = limit && limit->IsExceeded();
  }
  lua_close(L);
  // A compile cut short says nothing about the file: it is not kept.
  if (stopped) return nullptr;
  if (code) code->GetOrigin() = origin;
  if (assets) assets->Add(fileName, code);
  return code;
}
