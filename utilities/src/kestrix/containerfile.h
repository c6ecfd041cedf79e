// The container file on its own, without the editor: the text written for a list of
// placed effects, and the list read back by running a container's text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/qotypes.h"

class TScript;
struct lua_State;

// One CreateFx call: the effect file (as written, ".lua" included) and its position.
struct TContainerEntry {
  std::string spec;
  f32 x = 0;
  f32 y = 0;
};

// The bytes as a Lua string literal that reads back as exactly those bytes: quotes,
// backslashes, line ends and other control bytes escaped.
std::string LuaQuoted(std::string_view bytes);
// A position as the container writes it: two decimals ("%.2f"); a NaN is written as 0,
// an infinity as the largest float of its sign and a value that rounds to zero as
// "0.00", as reading would take them.
std::string ContainerNumber(f32 value);
// One line per entry, each ending in a line feed:
// CreateFx{spec="<spec>",x=%.2f,y=%.2f,layer=0};
std::string ContainerTextOf(const std::vector<TContainerEntry>& entries);

// Runs a container's text in a script state of its own, in which CreateFx adds one entry
// per call (fields spec, x and y; missing ones are empty or 0; positions saturated to
// the float range, a NaN read as 0).
class TContainerReader {
 public:
  TContainerReader();
  ~TContainerReader();
  TContainerReader(const TContainerReader&) = delete;
  TContainerReader& operator=(const TContainerReader&) = delete;

  // The state the text runs in, for whoever bounds the run.
  lua_State* GetState() const;
  // Every byte of the text is read. False when it does not compile or fails while
  // running: the error then holds the script's message, and the entries made before the
  // failure stay.
  bool Read(std::string_view text);
  const std::vector<TContainerEntry>& GetEntries() const { return mEntries; }
  const std::string& GetError() const { return mError; }

 private:
  static int CreateFx(lua_State* L);
  static int Failed(lua_State* L);

  std::unique_ptr<TScript> mScript;
  std::vector<TContainerEntry> mEntries;
  std::string mError;
};
