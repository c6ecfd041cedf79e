// TWindowStyle: the read-only view through which a window reads its style table. A key
// the table lacks is looked up in the global gCurrentDefaultStyle, then along that
// table's "parent" chain; a key found nowhere gives the caller's default. Every getter
// leaves the script stack as it found it. Values are converted by the window script,
// which must own the table's state.
#pragma once

#include "core/base/tcolor.h"
#include "core/base/tstr.h"

class TLuaFunction;
class TLuaTable;
class TScript;

class TWindowStyle {
 public:
  // Tables followed through "parent" before the lookup gives up: a chain that returns
  // to an earlier table ends here instead of recursing for ever.
  static constexpr i32 kMaxChainDepth = 64;

  explicit TWindowStyle(TLuaTable* table) : mTable(table) {}
  virtual ~TWindowStyle() = default;

  double GetNumber(const TStr& key, double defaultValue) const;
  TStr GetString(const TStr& key, const TStr& defaultValue) const;
  bool GetBool(const TStr& key, bool defaultValue) const;
  // New handles owned by the caller, over the value whatever its type; null when absent.
  TLuaTable* GetTable(const TStr& key) const;
  TLuaFunction* GetFunction(const TStr& key) const;
  TColor GetColor(const TStr& key, const TColor& defaultValue) const;

  // With the table to search on top of the stack: true leaves one more value, the value
  // found; false leaves the stack as it was.
  bool Lookup(const char* key, bool useDefault) const;

  TLuaTable* GetTableHandle() const { return mTable; }

 private:
  bool LookupChain(const char* key, bool useDefault, i32 depth) const;
  // The script that converts values of this table's state; null when there is none.
  TScript* GetConverter() const;

  TLuaTable* mTable;
};

// The number truncated toward zero.
i32 GetStyleInt(const TWindowStyle& style, const TStr& key, i32 defaultValue);
