// The container file on its own, without the editor: the text written for a list of
// placed effects, and the list read back by running a container's text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/qotypes.h"

class TScript;
struct lua_State;

// The most layers one open loads, counted across the containers it names: each layer
// costs the editor tens of milliseconds and about half a megabyte (a script state, its
// particles, a row and an undo step), so 256 load in seconds within a few hundred
// megabytes, while a container a person writes places a handful. It also bounds the
// CreateFx calls of one container's run and the effects that effects place.
constexpr size_t kMaxOpenLayers = 256;
// The longest entry name CreateFx takes: no longer path names a file.
constexpr size_t kMaxEntryName = 4096;

// One CreateFx call: the effect file (as written, ".lua" included), its position and
// its layer, the order a game draws it in among its siblings. A call whose spec names no
// file (longer than kMaxEntryName) keeps no spec but why, naming its line: that line
// alone fails to load, as one naming a missing file does.
struct TContainerEntry {
  std::string spec;
  f32 x = 0;
  f32 y = 0;
  i32 layer = 0;
  std::string problem = "";
};

// A text that holds "CreateFx" loads as a container, any other as one effect.
bool IsContainerText(std::string_view text);

// The folder the entry names of the container at `path` are relative to: the path up to its
// last "/", empty for a bare file name.
std::string ContainerFolder(const std::string& path);
// The file a container in `folder` names by an entry name: a relative name (every one the
// editor writes) lies below that folder, an absolute one is taken as it is. A name with
// a backslash names the file of exactly that name when there is one, else the one its
// backslashes lead to as folder separators.
std::string ContainerEntryPath(const std::string& folder, const std::string& entryName);
// The entry name a container file at containerPath writes for the layer file layerPath: its
// path relative to the container's folder, so that the container finds it wherever the
// two are moved together. Empty, with *reason set, when no entry name reaches that file.
std::string ContainerEntryNameFor(const std::string& containerPath, const std::string& layerPath, std::string* reason);

// A position as the container writes it: two decimals ("%.2f"); a NaN is written as 0,
// an infinity as the largest float of its sign and a value that rounds to zero as
// "0.00", as reading would take them.
std::string ContainerNumber(f32 value);
// One line per entry, each ending in a line feed:
// CreateFx{spec="<spec>",x=%.2f,y=%.2f,layer=%d};
std::string ContainerTextOf(const std::vector<TContainerEntry>& entries);

// The layer numbers a container writes for its lines in list order, given the number
// each line was read with (none for a layer no container line placed). A game stacks
// the effects by these numbers, keeping the file's order among equal ones, so no number
// may be below the one before it. Numbers that already rise (or stay) along the list are
// written as read; otherwise the fewest lines change (the earlier lines keep theirs where
// that choice is open), each to the number nearest its own that fits between its
// neighbours'. A line without a number takes 0 where 0 fits, else the nearest that does.
// keepRead (the user did not reorder the lines the containers placed) writes every read
// number as read, in order or not: a hand-written order is the author's.
std::vector<i32> ContainerLayerNumbers(const std::vector<std::optional<i32>>& read, bool keepRead = false);

// Runs a container's text in a script state of its own, in which CreateFx adds one entry
// per call (fields `spec`, x, y and layer; missing ones are empty or 0; positions saturated
// to the float range, the layer cut toward zero to an int, a NaN read as 0) and gParent
// holds `parent`, the sprite the container's effects are placed under. CreateFx charges
// its work to the state's count hook, keeps the entry names in the state while it runs,
// keeps a name longer than kMaxEntryName as its entry's problem, and fails the run at
// the call after the kMaxOpenLayers-th.
class TContainerReader {
 public:
  explicit TContainerReader(void* parent = nullptr);
  ~TContainerReader();
  TContainerReader(const TContainerReader&) = delete;
  TContainerReader& operator=(const TContainerReader&) = delete;

  // The state the text runs in, for whoever bounds the run.
  lua_State* GetState() const;
  // Every byte of the text is read. False when it does not compile or fails while
  // running: the error then holds the script's message, and the entries made before the
  // failure stay. Errors name the text by the file name of `path` ("box.lua:2:"), when
  // one is given, as a layer's errors name its file.
  bool Read(std::string_view text, const std::string& path = "");
  const std::vector<TContainerEntry>& GetEntries() const { return mEntries; }
  const std::string& GetError() const { return mError; }
  // The run was stopped at its CreateFx call past kMaxOpenLayers.
  bool IsOverBound() const { return mOverBound; }

 private:
  static int CreateFx(lua_State* L);
  static int Failed(lua_State* L);

  std::unique_ptr<TScript> mScript;
  std::vector<TContainerEntry> mEntries;
  std::string mError;
  bool mOverBound = false;
};
