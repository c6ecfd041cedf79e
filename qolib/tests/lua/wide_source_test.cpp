// UTF-16 source text: byte-order mark, the wide load, split reader blocks.
#include <gtest/gtest.h>

#include <string>

#include "script_harness.h"

namespace {

// Source text handed to the loader piece by piece. ReadBytes returns pointers into data, so the
// reader must outlive the load call.
struct ByteReader {
  std::string data;
  size_t pos = 0;
  size_t block = 0;  // 0: everything at once
};

const char* ReadBytes(lua_State*, void* ud, size_t* size) {
  ByteReader* r = static_cast<ByteReader*>(ud);
  // A null result tells the loader that the source has ended.
  if (r->pos >= r->data.size()) return nullptr;
  // The last piece is cut to what is left. ThreeByteBlocks has 24 units and a mark, so 50 bytes:
  // 16 pieces of 3, then one of 2, with units split across pieces.
  size_t n = r->block ? std::min(r->block, r->data.size() - r->pos) : r->data.size() - r->pos;
  const char* p = r->data.data() + r->pos;
  r->pos += n;
  *size = n;
  return p;
}

// A row sets either output or error and leaves the other null; the test takes a null error to mean
// that the load must succeed.
struct WideCase {
  const char* name;
  std::u16string source;
  bool bom;
  bool wideLoad;
  size_t block;
  const char* output;
  const char* error;
};

class WideSource : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideSource, ParsesAsExpected) {
  const WideCase& c = GetParam();
  lua_State* L = OpenTestState();
  ByteReader r{ToUtf16Bytes(c.source, c.bom), 0, c.block};
  int status = c.wideLoad ? lua_wload(L, ReadBytes, &r, "=wide") : lua_load(L, ReadBytes, &r, "=wide");
  std::string err;
  // A successful load leaves the compiled function on top of the stack, and lua_setglobal pops it.
  if (status == 0) {
    // run through the harness's output capture
    lua_setglobal(L, "chunk");
    ScriptResult res = RunScriptIn(L, "chunk()");
    EXPECT_EQ(res.status, 0) << c.name << ": " << res.error;
    EXPECT_EQ(res.output, c.output ? c.output : "") << c.name;
    EXPECT_EQ(c.error, nullptr) << c.name;
  } else {
    EXPECT_NE(c.error, nullptr) << c.name << ": " << lua_tostring(L, -1);
    if (c.error) {
      EXPECT_STREQ(lua_tostring(L, -1), c.error) << c.name;
    }
  }
  lua_close(L);
}

// NarrowLiteralKeepsLowByte: 0x0141 and 0x0142 lose their high byte and become 0x41 and 0x42,
// which is AB. Unmarked text through lua_load is read byte by byte: the p of print is 70 00, and
// the 00 is the char(0) in the message.
const WideCase kWideCases[] = {
    {"MarkedChunk", u"print(L\"\\x263A\", 'ab', 1 + 2)", true, false, 0, "L:\u263A\tab\t3\n", nullptr},
    {"WideLiteralKeepsUnits", u"print(L\"\u263A\u00e9\")", true, false, 0, "L:\u263A\u00e9\n", nullptr},
    {"NarrowLiteralKeepsLowByte", u"print('\u0141\u0142')", true, false, 0, "AB\n", nullptr},
    {"HighUnitOutsideLiteral", u"x = 1 \u0100", true, false, 0, nullptr,
     "wide:1: invalid wide char near `char(256)'"},
    {"UnmarkedTextViaNarrowLoad", u"print(1)", false, false, 0, nullptr,
     "wide:1: invalid control char near `char(0)'"},
    {"UnmarkedTextViaWideLoad", u"print(1)", false, true, 0, "1\n", nullptr},
    {"MarkedTextViaWideLoad", u"print(2)", true, true, 0, "2\n", nullptr},
    {"OneByteBlocks", u"print(L\"\u263A\", 'x')\n", true, false, 1, "L:\u263A\tx\n", nullptr},
    {"ThreeByteBlocks", u"local a = 'abc' print(a)", true, false, 3, "abc\n", nullptr},
};

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WideSource, ::testing::ValuesIn(kWideCases),
                         [](const ::testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

TEST(WideSourceErrors, RuntimeErrorsReportWideLines) {
  lua_State* L = OpenTestState();
  ByteReader r{ToUtf16Bytes(u"local a\n\nlocal b = nil + 1", true), 0, 0};
  ASSERT_EQ(lua_load(L, ReadBytes, &r, "=wide"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "wide:3: attempt to perform arithmetic on a nil value");
  lua_close(L);
}

TEST(WideSourceErrors, LoneFFByteIsRejected) {
  lua_State* L = OpenTestState();
  // The escape ends at x, which is no hex digit. With a block of 1 the FF arrives alone, before
  // the byte that would tell a mark from plain text.
  ByteReader r{"\xFFx = 1", 0, 1};
  EXPECT_EQ(lua_load(L, ReadBytes, &r, "=narrow"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1), "narrow:1: invalid wide char near `char(255)'");
  lua_close(L);
}

// A chunk that starts with an empty long string or an empty wide string has saved no
// byte yet: the token is read without any buffer, and matched against the empty
// strings the state already holds.
TEST(EmptyLiterals, AnEmptyLongOrWideStringCanStartAChunk) {
  lua_State* L = OpenTestState();
  // Puts both empty strings in the state first and keeps them reachable through globals while the
  // two loads run.
  ASSERT_EQ(RunScriptIn(L, "e = '' w = L\"\"").status, 0);
  struct Case {
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"[[]]", "[string \"[[]]\"]:1: unexpected symbol near `'"},
      {"L\"\"", "[string \"L\"\"\"]:1: unexpected symbol near `*wstring'"},
  };
  for (const Case& c : kCases) {
    ASSERT_EQ(LoadText(L, c.text, c.text), LUA_ERRSYNTAX) << c.text;
    EXPECT_STREQ(lua_tostring(L, -1), c.error) << c.text;
    lua_pop(L, 1);
  }
  // As a value, each is the empty string of its kind.
  ScriptResult r = RunScriptIn(L, "print(e == [[]], w == L\"\")");
  EXPECT_EQ(r.output, "true\ttrue\n") << r.error;
  lua_close(L);
}

}  // namespace
