// Precompiled chunks: layout, round trips (also through a big-endian copy),
// the loader's messages, and a seeded fuzz of the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lualib_harness.h"

namespace {

using lualibtest::ScriptState;

// ud must point to a std::string. lua_dump hands over the chunk in pieces, and their order makes
// up the file layout.
int AppendWriter(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 1;
}

// Compiles the script and returns its chunk.
std::string Compile(lua_State* L, const std::string& script) {
  // The name "=src" is stored in the chunk and takes 5 bytes with its terminator, so the offsets
  // computed from sourceSizes depend on it.
  EXPECT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "=src"), 0) << script;
  std::string chunk;
  EXPECT_EQ(lua_dump(L, AppendWriter, &chunk), 1);
  lua_pop(L, 1);
  return chunk;
}

// Loads a chunk; returns "ok" or the load error.
std::string Load(lua_State* L, const std::string& chunk, const char* name = "=chunk") {
  int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), name);
  std::string out = status == 0 ? "ok" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  // Either the function or the message is on top, so one pop serves both outcomes.
  lua_pop(L, 1);
  return out;
}

// Calls the function on top, returning its results as text like the harness.
std::string CallTop(ScriptState& s) {
  // lua_setglobal pops the function, so Run starts from the stack as it was before the load.
  lua_setglobal(s.L, "__chunk");
  return s.Run("return __chunk()");
}

// Walks a little-endian chunk field by field, copying it (optionally with
// every multi-byte item reversed, as a big-endian writer would emit it) and
// recording where some fields are.
struct ChunkWalker {
  explicit ChunkWalker(const std::string& chunk, bool toBig) : in(chunk), swap(toBig) {}

  // Reads a count without moving, so it is known before Item copies it. The value comes from the
  // untouched input and is right even when the output is reversed.
  uint32_t Peek() const {
    uint32_t v;
    memcpy(&v, in.data() + pos, 4);
    return v;
  }
  void Bytes(size_t n) {
    out.append(in, pos, n);
    pos += n;
  }
  // Copies one number of n bytes. With swap, 05 00 00 00 becomes 00 00 00 05. Text must go through
  // Bytes instead, or its characters would be reversed.
  void Item(size_t n) {
    std::string s = in.substr(pos, n);
    if (swap) std::reverse(s.begin(), s.end());
    out += s;
    pos += n;
  }
  // The size includes the terminator, and 0 stands for no string at all, as in nested functions
  // that take their parent's source.
  void String() {
    uint32_t n = Peek();
    Item(4);
    Bytes(n);
  }
  // The size counts units, terminator included. Each unit is reversed on its own, so the order of
  // the units stays the same.
  void WString() {
    uint32_t n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) Item(2);
  }
  // Follows the order in which a function is stored and calls itself for nested functions.
  // Sources, upvalue counts and constants are recorded before the nested functions, so index 0 of
  // sourceSizes and upvalueCounts is the main function. Code is recorded after them, so the main
  // function is the last entry of codeStarts.
  void Function() {
    sourceSizes.push_back(Peek());
    String();
    Item(4);   // line defined
    Bytes(4);  // upvalues, parameters, vararg flag, stack size
    uint32_t n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) Item(4);
    n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) {
      String();
      Item(4);
      Item(4);
    }
    upvalueCounts.push_back(pos);
    n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) String();
    // A constant is a tag byte and a payload that depends on it: 8 bytes for a number (3), a
    // string (4) or a wide string (9). Other tags are followed by nothing, so a new kind of
    // constant needs a line here or the walk loses its place.
    n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) {
      constantTags.push_back(pos);
      int tag = static_cast<unsigned char>(in[pos]);
      Bytes(1);
      if (tag == 3) Item(8);
      if (tag == 4) String();
      if (tag == 9) WString();
    }
    n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) Function();
    // The count at pos takes 4 bytes, so the first instruction comes after it.
    codeStarts.push_back(pos + 4);
    n = Peek();
    Item(4);
    for (uint32_t i = 0; i < n; i++) Item(4);
  }
  // The header has 22 bytes: signature and version (5), byte order (1), sizes (8) and a test
  // number (8). A test that expects pos to reach chunk.size() afterwards checks that the walk
  // matched the whole layout.
  void Chunk() {
    Bytes(5);
    // The byte order flag is 0 for big-endian. It is replaced and not copied, so pos has to be
    // moved by hand.
    out += swap ? '\0' : in[5];
    pos++;
    Bytes(8);
    Item(8);
    Function();
  }

  // A reference, so the chunk must outlive the walker and stay unchanged while it is walked.
  const std::string& in;
  bool swap;
  size_t pos = 0;
  std::string out;
  std::vector<uint32_t> sourceSizes;
  // Offsets into the input chunk. They fit copies of it whose length has not changed before that
  // place.
  std::vector<size_t> upvalueCounts, constantTags, codeStarts;
};

// Brings numbers, narrow and wide strings, a wide table key and a nested function into one chunk.
// The doubled backslash leaves the \x263A escape for the script's own lexer.
const char* kWideScript =
    "local w = L\"w\\x263A\" "
    "local function twice(x) return x .. x end "
    "local t = {n = 1.5, s = 'str', [L\"k\"] = 2} "
    "return whex(twice(w)), t.n, t.s, t[L\"k\"], whex(L\"abc\")";
const char* kWideExpected = "0077 263A 0077 263A | 1.5 | str | 2 | 0061 0062 0063";

TEST(Chunks, HeaderIsFixed) {
  ScriptState s;
  std::string chunk = Compile(s.L, "return 1");
  // After the signature come version 5.0, the little-endian flag, the sizes of int, size_t and
  // Instruction, the widths of OP, A, B and C (6 + 8 + 9 + 9 = 32 bits) and the size of a number.
  const unsigned char kHeader[] = {0x1B, 0x4C, 0x75, 0x61, 0x50, 0x01, 0x04,
                                   0x04, 0x04, 0x06, 0x08, 0x09, 0x09, 0x08};
  ASSERT_GE(chunk.size(), 22u);
  EXPECT_EQ(memcmp(chunk.data(), kHeader, sizeof kHeader), 0);
  double test;
  // Copied out because offset 14 is not aligned for a double.
  memcpy(&test, chunk.data() + 14, 8);
  EXPECT_EQ(test, 3.14159265358979323846e7);
}

TEST(Chunks, WideConstantIsWrittenAsTagSizeAndUnits) {
  ScriptState s;
  std::string chunk = Compile(s.L, "return L\"abc\"");
  // Tag 9, a size of 4 units for a, b, c and the terminator, then the units with the low byte
  // first. The literal is split so that the letter a is not read as part of the hex escape before
  // it.
  const char kConstant[] = "\x09\x04\x00\x00\x00" "a\0b\0c\0\0\0";
  // The length is passed because the pattern contains zero bytes; the - 1 drops the terminator C++
  // adds.
  EXPECT_NE(chunk.find(std::string(kConstant, sizeof kConstant - 1)), std::string::npos);
}

TEST(Chunks, NestedFunctionsShareTheirParentsSource) {
  ScriptState s;
  std::string chunk = Compile(s.L, "local f = function() return function() end end");
  ChunkWalker w(chunk, false);
  w.Chunk();
  ASSERT_EQ(w.pos, chunk.size());
  ASSERT_EQ(w.sourceSizes.size(), 3u);
  EXPECT_EQ(w.sourceSizes[0], 5u);  // "=src" and its terminator
  EXPECT_EQ(w.sourceSizes[1], 0u);
  EXPECT_EQ(w.sourceSizes[2], 0u);
  ASSERT_EQ(Load(s.L, chunk), "ok");
  ASSERT_EQ(luaL_loadbuffer(s.L, chunk.data(), chunk.size(), "=chunk"), 0);
  lua_setglobal(s.L, "__chunk");
  EXPECT_EQ(s.Run("__chunk() return 1"), "1");
}

TEST(Chunks, RoundTripKeepsWideConstantsAndResults) {
  ScriptState s;
  std::string chunk = Compile(s.L, kWideScript);
  ASSERT_EQ(luaL_loadbuffer(s.L, chunk.data(), chunk.size(), "=chunk"), 0);
  EXPECT_EQ(CallTop(s), kWideExpected);
  // Dumping the loaded function again gives the same bytes.
  ASSERT_EQ(luaL_loadbuffer(s.L, chunk.data(), chunk.size(), "=src"), 0);
  std::string again;
  lua_dump(s.L, AppendWriter, &again);
  lua_pop(s.L, 1);
  EXPECT_EQ(again, chunk);
}

TEST(Chunks, BigEndianChunkLoadsWithItsWideConstants) {
  ScriptState s;
  std::string chunk = Compile(s.L, kWideScript);
  ChunkWalker w(chunk, true);
  w.Chunk();
  ASSERT_EQ(w.pos, chunk.size());
  // Makes sure that the copy really differs, or the load below would prove nothing about byte
  // order.
  ASSERT_NE(w.out, chunk);
  EXPECT_EQ(w.out[5], '\0');
  ASSERT_EQ(luaL_loadbuffer(s.L, w.out.data(), w.out.size(), "=big"), 0)
      << lua_tostring(s.L, -1);
  EXPECT_EQ(CallTop(s), kWideExpected);
  // Dumped again, it is this machine's little-endian chunk.
  ASSERT_EQ(luaL_loadbuffer(s.L, w.out.data(), w.out.size(), "=src"), 0);
  std::string again;
  lua_dump(s.L, AppendWriter, &again);
  lua_pop(s.L, 1);
  EXPECT_EQ(again, chunk);
}

TEST(Chunks, StringDumpRoundTripsThroughLoadstring) {
  ScriptState s;
  // f uses no outer local, because a chunk whose main function has upvalues is refused on loading.
  EXPECT_EQ(s.Run("local f = function(a, b) return a .. b, L\"x\" end "
                  "local g = loadstring(string.dump(f)) local r, w = g('p', 'q') return r, whex(w)"),
            "pq | 0078");
}

struct LoadErrorCase {
  const char* what;
  size_t offset;  // byte to change
  char value;
  const char* expected;
};

TEST(Chunks, HeaderErrorsNameTheChunk) {
  ScriptState s;
  std::string chunk = Compile(s.L, "return 1");
  // The offsets follow the header layout, and the version holds the major number in its high four
  // bits: 0x51 is 5.1. Offset 21 is the last byte of the test number, the highest one in
  // little-endian order, so the change alters its size greatly.
  const LoadErrorCase cases[] = {
      {"signature", 2, 'X', "bad signature in chunk"},
      {"newer version", 4, 0x51, "chunk too new: read version 5.1; expected at most 5.0"},
      {"older version", 4, 0x40, "chunk too old: read version 4.0; expected at least 5.0"},
      {"int size", 6, 8, "virtual machine mismatch in chunk: size of int is 4 but read 8"},
      {"size_t size", 7, 8, "virtual machine mismatch in chunk: size of size_t is 4 but read 8"},
      {"instruction size", 8, 2, "virtual machine mismatch in chunk: size of Instruction is 4 but read 2"},
      {"opcode bits", 9, 7, "virtual machine mismatch in chunk: size of OP is 6 but read 7"},
      {"A bits", 10, 9, "virtual machine mismatch in chunk: size of A is 8 but read 9"},
      {"B bits", 11, 8, "virtual machine mismatch in chunk: size of B is 9 but read 8"},
      {"C bits", 12, 8, "virtual machine mismatch in chunk: size of C is 9 but read 8"},
      {"number size", 13, 4, "virtual machine mismatch in chunk: size of number is 8 but read 4"},
      {"test number", 21, 0x42, "unknown number format in chunk"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so just one byte is wrong and the message can come from that
    // check alone.
    std::string bad = chunk;
    bad[c.offset] = c.value;
    EXPECT_EQ(Load(s.L, bad), c.expected) << c.what;
  }
}

TEST(Chunks, NameInMessagesFollowsTheChunkName) {
  ScriptState s;
  std::string chunk = Compile(s.L, "return 1");
  chunk[4] = 0x51;
  // The leading @ is dropped from the message, as the = is in the default name, while a plain name
  // appears as it is.
  EXPECT_EQ(Load(s.L, chunk, "@dir/file.luac"), "dir/file.luac too new: read version 5.1; expected at most 5.0");
  EXPECT_EQ(Load(s.L, chunk, "plain"), "plain too new: read version 5.1; expected at most 5.0");
  // loadstring names a chunk by its own text, which starts with the escape byte.
  lua_pushlstring(s.L, chunk.data(), chunk.size());
  lua_setglobal(s.L, "bad");
  EXPECT_EQ(s.Run("return loadstring(bad)"),
            "nil | binary string too new: read version 5.1; expected at most 5.0");
}

TEST(Chunks, EveryTruncationIsAnEndOfFileError) {
  ScriptState s;
  std::string chunk = Compile(s.L, kWideScript);
  // Starts at 1, since an empty text has no escape byte to mark it as a chunk, and stops one byte
  // short of the full length.
  for (size_t n = 1; n < chunk.size(); n++) {
    ASSERT_EQ(Load(s.L, chunk.substr(0, n)), "unexpected end of file in chunk") << "length " << n;
  }
}

TEST(Chunks, BadFieldsAreRefused) {
  ScriptState s;
  std::string chunk = Compile(s.L, "local f = function(a) return a, 'k', 2 end return f");
  ChunkWalker w(chunk, false);
  w.Chunk();
  ASSERT_FALSE(w.constantTags.empty());
  {
    std::string bad = chunk;
    // 5 is the tag of a table, which cannot be stored as a constant.
    bad[w.constantTags[0]] = 5;
    EXPECT_EQ(Load(s.L, bad), "bad constant type (5) in chunk");
  }
  {
    // Main function: line defined is right after its source.
    std::string bad = chunk;
    // The 22 header bytes, the 4-byte source size and the 5 bytes of "=src" put the field at
    // offset 31.
    size_t line = 22 + 4 + w.sourceSizes[0];
    // The last byte is the highest in little-endian order, and 0x80 sets its sign bit, so the line
    // number turns negative.
    bad[line + 3] = static_cast<char>(0x80);
    EXPECT_EQ(Load(s.L, bad), "bad integer in chunk");
  }
  {
    // A count far beyond the data is refused before anything is allocated.
    std::string bad = chunk;
    size_t line = 22 + 4 + w.sourceSizes[0];
    // Skips the line defined and the four single-byte fields, which leads to the line info count
    // at offset 39.
    size_t lineinfo = line + 4 + 4;
    bad[lineinfo + 3] = 0x7F;
    EXPECT_EQ(Load(s.L, bad), "unexpected end of file in chunk");
  }
  {
    std::string bad = chunk;
    // The number of upvalue names must be 0 or agree with the function's own upvalue count, which
    // is 0 here.
    bad[w.upvalueCounts[0]] = 3;
    EXPECT_EQ(Load(s.L, bad), "bad nupvalues in chunk: read 3; expected 0");
  }
  {
    // A register beyond the stack size in the first instruction.
    std::string bad = chunk;
    // Byte 3 holds the top eight bits of the instruction, its A operand, so this asks for register
    // 240. The last entry of codeStarts is the main function.
    bad[w.codeStarts.back() + 3] = static_cast<char>(0xF0);
    EXPECT_EQ(Load(s.L, bad), "bad code in chunk");
  }
  {
    // The main function cannot have upvalues.
    std::string bad = chunk;
    // 22 + 4 + 5 + 4 = 35: the byte after the line defined is the upvalue count.
    size_t nups = 22 + 4 + w.sourceSizes[0] + 4;
    bad[nups] = 1;
    EXPECT_EQ(Load(s.L, bad), "bad code in chunk");
  }
}

// luaL_error does not return; it unwinds to the lua_pcall around the chunk.
int StopRunaway(lua_State* L) { return luaL_error(L, "instruction limit"); }

// Ends loops that the edits may have made endless, which would otherwise hang the test.
void CountHook(lua_State* L, lua_Debug*) { StopRunaway(L); }

// Random mutations of valid chunks: every load ends in a result or an error,
// and what loads runs (with no globals and an instruction limit) without a
// crash.
TEST(Chunks, FuzzedChunksNeverCrashTheLoader) {
  ScriptState s;
  const char* sources[] = {
      kWideScript,
      "local t = {} for i = 1, 10 do t[i] = i * 2 end local s = 0 "
      "for k, v in pairs(t) do if v > 4 then s = s + v else s = s - 1 end end return s",
      "local function f(a, ...) local x = a or 1 while x < 100 do x = x * 2 end "
      "return function() return x, arg end end return f(3)()",
      "local a, b = 1, 'x' return a .. b, {a, b, [3] = L\"w\"}, a & 6 | 1 << 2",
  };
  // A fixed seed makes each run try the same edits, so a failure can be repeated.
  std::mt19937 rng(20261214);
  int loaded = 0, attempts = 0;
  for (const char* src : sources) {
    std::string chunk = Compile(s.L, src);
    for (int round = 0; round < 1000; round++) {
      std::string bad = chunk;
      int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; e++) {
        // Needs more than 22 bytes, or the remainder would be a division by zero. Truncation can
        // cut the chunk to exactly 22, which is why the loop stops at that size.
        size_t at = 22 + rng() % (bad.size() - 22);  // keep the header mostly intact
        switch (rng() % 5) {
          case 0: bad[at] = static_cast<char>(rng()); break;
          case 1: bad[at] ^= static_cast<char>(1u << (rng() % 8)); break;
          case 2: bad.resize(at); break;
          case 3: bad.insert(at, 1, static_cast<char>(rng())); break;
          case 4: bad[at] = static_cast<char>(rng() % 2 ? 0xFF : 0x00); break;
        }
        if (bad.size() <= 22) break;
      }
      attempts++;
      int top = lua_gettop(s.L);
      if (luaL_loadbuffer(s.L, bad.data(), bad.size(), "=fuzz") == 0) {
        loaded++;
        lua_newtable(s.L);
        // lua_setfenv pops the empty table and gives it to the function beneath, so the chunk
        // cannot reach the library functions through globals.
        lua_setfenv(s.L, -2);
        lua_sethook(s.L, CountHook, LUA_MASKCOUNT, 10000);
        // The status is ignored on purpose: an error is as good an outcome as a result.
        lua_pcall(s.L, 0, 0, 0);
        // The hook belongs to the state and would otherwise stay on for the next round.
        lua_sethook(s.L, nullptr, 0, 0);
      }
      // Clears either the load error or what the run left, so 4000 rounds do not fill the stack.
      lua_settop(s.L, top);
    }
  }
  EXPECT_EQ(attempts, 4000);
  EXPECT_GT(loaded, 0);  // some mutations leave a valid chunk
}

// Random instruction words in place of real ones: the code checker must
// refuse whatever the interpreter cannot run safely.
TEST(Chunks, FuzzedInstructionsAreCheckedBeforeTheyRun) {
  ScriptState s;
  std::string chunk = Compile(s.L,
                              "local t = {1, 2, 3} local n = 0 "
                              "for i, v in ipairs(t) do n = n + v end "
                              "local f = function(a, b) return a .. b, n end "
                              "while n < 50 do n = n * 2 end return f('x', L\"y\"), n");
  ChunkWalker w(chunk, false);
  w.Chunk();
  // The offset of each instruction in all functions, so that edits hit code and leave counts and
  // constants intact.
  std::vector<size_t> words;
  for (size_t start : w.codeStarts) {
    uint32_t n;
    // The instruction count is stored in the 4 bytes before the first instruction.
    memcpy(&n, chunk.data() + start - 4, 4);
    for (uint32_t i = 0; i < n; i++) words.push_back(start + 4 * i);
  }
  std::mt19937 rng(7);
  int loaded = 0;
  for (int round = 0; round < 3000; round++) {
    std::string bad = chunk;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; e++) {
      size_t at = words[rng() % words.size()];
      uint32_t word;
      if (rng() % 2) {
        word = static_cast<uint32_t>(rng());
      } else {  // a valid opcode with small operands is more likely to pass
        // The opcode (0 to 38) takes the low 6 bits, followed by 9-bit fields at bits 6 and 15 and
        // the 8-bit A at bit 24. The values 0 to 299 and 0 to 11 fit their fields, so none spills
        // into its neighbour.
        word = (rng() % 39) | ((rng() % 12) << 24) | ((rng() % 12) << 15) | ((rng() % 300) << 6);
      }
      memcpy(&bad[at], &word, 4);
    }
    int top = lua_gettop(s.L);
    if (luaL_loadbuffer(s.L, bad.data(), bad.size(), "=fuzz") == 0) {
      loaded++;
      lua_newtable(s.L);
      lua_setfenv(s.L, -2);
      lua_sethook(s.L, CountHook, LUA_MASKCOUNT, 10000);
      lua_pcall(s.L, 0, 0, 0);
      lua_sethook(s.L, nullptr, 0, 0);
    }
    lua_settop(s.L, top);
  }
  // If the checker refused every chunk, the running half of this test would never be exercised.
  EXPECT_GT(loaded, 0);
}

}  // namespace
