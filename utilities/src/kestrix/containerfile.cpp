#include "containerfile.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "core/script/luaalert.h"
#include "core/script/script.h"
#include "fileidentity.h"
#include "lua/lib/lauxlib.h"
#include "numbertext.h"
#include "scriptliteral.h"

std::string ContainerNumber(f32 value) {
  const std::string text = FormatTwoDecimals(ToFloat(value));
  // Read back, "-0.00" is 0, which is written without its sign.
  return text == "-0.00" ? "0.00" : text;
}

std::string ContainerTextOf(const std::vector<TContainerEntry>& entries) {
  std::string text;
  for (const TContainerEntry& entry : entries)
    text += "CreateFx{spec=" + QuotedLiteral(entry.spec) + ",x=" + ContainerNumber(entry.x) +
            ",y=" + ContainerNumber(entry.y) + ",layer=" + std::to_string(entry.layer) + "};\n";
  return text;
}

namespace {

// Marks one longest run of read numbers that never falls along the list.
void KeepLongestRise(const std::vector<std::optional<i32>>& read, std::vector<bool>* kept) {
  const size_t n = read.size();
  // The longest such run starting at each numbered line.
  std::vector<size_t> longest(n, 0);
  size_t best = 0;
  for (size_t i = n; i-- > 0;) {
    if (!read[i]) continue;
    longest[i] = 1;
    for (size_t j = i + 1; j < n; ++j)
      if (read[j] && *read[j] >= *read[i]) longest[i] = std::max(longest[i], longest[j] + 1);
    best = std::max(best, longest[i]);
  }
  // At each step the first line that can begin the rest.
  std::optional<i32> last;
  for (size_t i = 0, need = best; i < n && need > 0; ++i) {
    if (!read[i] || longest[i] != need || (last && *read[i] < *last)) continue;
    (*kept)[i] = true;
    last = read[i];
    --need;
  }
}

}  // namespace

std::vector<i32> ContainerLayerNumbers(const std::vector<std::optional<i32>>& read, bool keepRead) {
  const size_t n = read.size();
  std::vector<bool> kept(n, false);
  if (keepRead)
    for (size_t i = 0; i < n; ++i) kept[i] = read[i].has_value();
  else
    KeepLongestRise(read, &kept);
  std::vector<i32> written(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (kept[i]) {
      written[i] = *read[i];
      continue;
    }
    // Between the number written before and the next kept one; where those two fall
    // (numbers kept as read), the one before wins.
    i32 number = read[i].value_or(0);
    size_t next = i + 1;
    while (next < n && !kept[next]) ++next;
    if (next < n) number = std::min(number, *read[next]);
    if (i > 0) number = std::max(number, written[i - 1]);
    written[i] = number;
  }
  return written;
}

bool IsContainerText(std::string_view text) { return text.find("CreateFx") != std::string_view::npos; }

namespace {

namespace fs = std::filesystem;

// Absolute and without "." or ".." steps; links in the folders on the way followed, so
// that ".." in a relative entry name climbs where the system will climb.
fs::path ResolvedFolder(const fs::path& folder) {
  return fs::path(FileIdentity(folder.empty() ? std::string(".") : folder.string()));
}

}  // namespace

std::string ContainerFolder(const std::string& path) {
  // Only "/" separates folders in a path: a backslash is part of a file's name here.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ContainerEntryPath(const std::string& folder, const std::string& entryName) {
  const auto below = [&](const std::string& name) {
    return (!name.empty() && name[0] == '/') || folder.empty() ? name : folder + "/" + name;
  };
  const std::string file = below(entryName);
  if (entryName.find('\\') == std::string::npos || access(file.c_str(), F_OK) == 0) return file;
  // No file has that exact name: the entry follows the engine's rule for names, where "\\"
  // separates folders as "/" does.
  std::string separated = entryName;
  std::replace(separated.begin(), separated.end(), '\\', '/');
  return below(separated);
}

std::string ContainerEntryNameFor(const std::string& containerPath, const std::string& layerPath, std::string* reason) {
  const fs::path layer(layerPath);
  if (FileIdentity(layerPath) == FileIdentity(containerPath)) {
    *reason = "its file is the container file itself";
    return "";
  }
  const fs::path from = ResolvedFolder(fs::path(containerPath).parent_path());
  const fs::path to = ResolvedFolder(fs::absolute(layer).parent_path()) / layer.filename();
  const std::string relative = to.lexically_relative(from).generic_string();
  const std::string name = layer.filename().string();
  if (relative.empty()) {
    *reason = "its file cannot be named from the container's folder";
  } else if (relative.find('\\') != std::string::npos) {
    *reason = "its path holds a backslash, which a container reads as a folder separator";
  } else if (name.find(".lua") == std::string::npos) {
    *reason = "its file name does not hold \".lua\", which a container needs to load it as an effect";
  } else {
    return relative;
  }
  return "";
}

TContainerReader::TContainerReader(void* parent) : mScript(std::make_unique<TScript>()) {
  lua_State* L = mScript->GetState();
  mScript->SetPointer("gParent", parent);
  lua_pushstring(L, "CreateFx");
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &TContainerReader::CreateFx, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Parse errors reach LuaErrorMessage, errors while running _ALERT.
  for (const char* name : {"LuaErrorMessage", "_ALERT"}) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &TContainerReader::Failed, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

TContainerReader::~TContainerReader() = default;

lua_State* TContainerReader::GetState() const { return mScript->GetState(); }

namespace {

// The registry slot of a reader's entry names while its text runs: a table from entry
// number to name, so the names live in the state, under its ceiling, until the run ends.
void PushNames(lua_State* L, const TContainerReader* reader) {
  lua_pushlightuserdata(L, const_cast<TContainerReader*>(reader));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void SetNames(lua_State* L, const TContainerReader* reader, bool table) {
  lua_pushlightuserdata(L, const_cast<TContainerReader*>(reader));
  if (table)
    lua_newtable(L);
  else
    lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

bool TContainerReader::Read(std::string_view text, const std::string& path) {
  mEntries.clear();
  mError.clear();
  mOverBound = false;
  lua_State* L = GetState();
  const lua_Hook hook = lua_gethook(L);
  const int mask = lua_gethookmask(L), count = lua_gethookcount(L);
  SetNames(L, this, true);
  const std::string chunkName = "@" + path.substr(path.find_last_of('/') + 1);
  // A script that replaced its error reporters still fails here.
  if (!mScript->DoLuaString(text, 0, path.empty() ? nullptr : chunkName.c_str()) && mError.empty())
    mError = "the script failed";
  // At most kMaxOpenLayers names of at most kMaxEntryName bytes each leave the state.
  PushNames(L, this);
  for (size_t i = 0; i < mEntries.size() && lua_istable(L, -1); ++i) {
    lua_rawgeti(L, -1, int(i + 1));
    if (lua_isstring(L, -1)) mEntries[i].spec.assign(lua_tostring(L, -1), lua_strlen(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  SetNames(L, this, false);
  if (mOverBound) lua_sethook(L, hook, mask, count);
  return mError.empty();
}

namespace {

void StopRun(lua_State* L, lua_Debug*) {
  luaL_error(L, "CreateFx is called more than %d times; one open loads at most %d layers", int(kMaxOpenLayers),
             int(kMaxOpenLayers));
}

TContainerReader* ReaderOf(lua_State* L) { return static_cast<TContainerReader*>(lua_touserdata(L, lua_upvalueindex(1))); }

f32 NumberField(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, 1);
  return lua_isnumber(L, -1) ? ToFloat(lua_tonumber(L, -1)) : 0.0f;
}

}  // namespace

int TContainerReader::CreateFx(lua_State* L) {
  TContainerReader* reader = ReaderOf(L);
  if (reader->mEntries.size() >= kMaxOpenLayers) {
    // A loop around CreateFx: stopped here, and at every instruction after, so that a
    // pcall around the call does not keep it running.
    reader->mOverBound = true;
    lua_sethook(reader->GetState(), &StopRun, LUA_MASKCOUNT, 1);
    lua_sethook(L, &StopRun, LUA_MASKCOUNT, 1);
    StopRun(L, nullptr);
    return 0;
  }
  // The fields read and the entry made cost about as much as a few instructions.
  lua_chargehook(L, 8);
  const int top = lua_gettop(L);
  TContainerEntry entry;
  if (lua_istable(L, 1)) {
    entry.x = NumberField(L, "x");
    entry.y = NumberField(L, "y");
    lua_pushstring(L, "layer");
    lua_gettable(L, 1);
    if (lua_isnumber(L, -1)) entry.layer = TruncToInt(lua_tonumber(L, -1));
    PushNames(L, reader);
    lua_pushstring(L, "spec");
    lua_gettable(L, 1);
    if (lua_isstring(L, -1) && lua_istable(L, -2)) {
      const size_t length = lua_strlen(L, -1);
      if (length > kMaxEntryName) {
        luaL_where(L, 1);
        entry.problem = std::string(lua_tostring(L, -1)) + "CreateFx: a spec of " + std::to_string(length) +
                        " bytes names no file (file names are at most " + std::to_string(kMaxEntryName) + " bytes)";
        lua_settop(L, top);
        reader->mEntries.push_back(std::move(entry));
        return 0;
      }
      lua_chargebytes(L, length);
      lua_tostring(L, -1);  // a number becomes its text
      lua_rawseti(L, -2, int(reader->mEntries.size() + 1));
    }
  }
  lua_settop(L, top);
  reader->mEntries.push_back(std::move(entry));
  return 0;
}

int TContainerReader::Failed(lua_State* L) {
  TContainerReader* reader = ReaderOf(L);
  // The first message is the one that tells; an empty one still marks the failure.
  if (reader->mError.empty()) reader->mError = LuaRaisedErrorText(L, 1).CStr();
  if (reader->mError.empty()) reader->mError = "the script failed";
  return 0;
}
