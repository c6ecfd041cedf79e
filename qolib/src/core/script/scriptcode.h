// TScriptCode: a script file compiled once to precompiled chunk bytes and shared through
// the asset manager while anybody holds it.
#pragma once

#include <memory>
#include <string_view>

#include "core/files/asset.h"

class TScriptCode : public TAsset {
  QO_ASSET_CLASS(TScriptCode, TAsset)

 public:
  TScriptCode(const char* data, u32 size);

  TStr GetCode() const { return mCode; }          // the bytes (they may hold zero bytes)
  const char* GetBytes() const { return mCode.CStr(); }
  u32 GetSize() const { return mSize; }
  // All the bytes, as a chunk to run.
  std::string_view GetChunk() const { return std::string_view(mCode.CStr(), mSize); }

  // The compiled file from the asset cache, or compiled now (in a state of its own whose
  // LUA_PATH is luaPath, "assets/?;../?;?" when empty) and entered into the cache. Empty
  // when the name is empty or the file does not compile; the message then goes to
  // errorOut when given.
  static std::shared_ptr<TScriptCode> Get(const TStr& fileName, const TStr& luaPath, TStr* errorOut);

 private:
  TStr mCode;
  u32 mSize;
};
