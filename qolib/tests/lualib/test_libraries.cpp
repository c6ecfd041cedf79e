// Conformance of the standard libraries: each case is a chunk and the text of
// its results (joined by " | ") or of its error.
#include <gtest/gtest.h>

#include "lua/core/lgc.h"
#include "lualib_harness.h"

namespace {

using lualibtest::ScriptCase;
using lualibtest::ScriptState;

// err(f): the message of the error f raises, or "no error".
const char* kPrelude =
    "function err(f) local ok, m = pcall(f) if ok then return 'no error' end return m end";

// Runs one table of cases from top to bottom on a single interpreter state. A case is judged by
// the whole text Run gives back: a chunk that fails by itself is compared with its "error: "
// prefix, as in "error: test:3: add", while an error caught by err or pcall is an ordinary result
// without the prefix. The count is passed in because the array arrives here as a pointer.
void RunCases(const ScriptCase* cases, size_t count) {
  // The state is made afresh for each call, so one table cannot disturb another, but inside a
  // table what a case leaves behind stays. Setting LUA_PATH, filling _LOADED.pre or writing
  // string.extra through a string is seen by the cases after it. A new case should therefore keep
  // its variables local, or use global names that no later case depends on.
  ScriptState s;
  // The prelude defines err as a global, which is how later chunks on the same state can call it.
  // It returns nothing, hence the empty text. If it failed, the cases that use err would fail for
  // the wrong reason, so the run stops here. ASSERT_EQ only returns from RunCases: a test that
  // calls it several times, like the stress test below, goes on to its next table.
  ASSERT_EQ(s.Run(kPrelude), "");
  // Order matters because of the shared state, so the table is walked as written and not shuffled.
  // An empty result is also a valid expectation: it is what a chunk gives when it returns no
  // values, such as table.remove({}).
  for (size_t i = 0; i < count; i++) {
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining cases run after a mismatch. Cases have no
    // names, so the script itself is put in the message: without it a failure would show two
    // result texts and nothing to tell which entry of a long table they belong to.
    EXPECT_EQ(s.Run(cases[i].script), cases[i].expected) << "script: " << cases[i].script;
  }
}

// The count comes from sizeof, so the argument has to be the array itself. Given a pointer, for
// example a table passed on as a function parameter, the division would no longer give the number
// of entries. A macro keeps the array type intact up to this point, and adding a case needs no
// other change.
#define RUN_CASES(table) RunCases(table, sizeof(table) / sizeof(table[0]))

// Wide strings and numbers fix exact conversions here. tostring of L"h\x263A" keeps the low byte
// of each unit: 0x3A is a colon, so the text is "h:". The other way, byte 200 (0xC8) is widened
// with its sign and becomes FFC8. Numbers print with 14 significant digits: 99999999999999 stays
// plain, while 1e14 would need 15 and prints as 1e+14. In base 16, "-1" wraps to 4294967295 and
// "ffffffffff" is held at that same largest value.
const ScriptCase kBaseCases[] = {
    {"return type(L\"\"), type(nil), type(print), type({})", "wstring | nil | function | table"},
    {"return tostring(nil), tostring(true), tostring(12.5), tostring('x')", "nil | true | 12.5 | x"},
    {"return tostring(L\"h\\x263A\")", "h:"},
    {"return string.len(tostring(L\"\"))", "0"},
    {"return string.sub(tostring({}), 1, 7), string.sub(tostring(print), 1, 10)", "table:  | function: "},
    {"return tostring(setmetatable({}, {__tostring = function() return 'T' end}))", "T"},
    {"return whex(towstring(nil))", "006E 0069 006C"},
    {"return whex(towstring(12.5))", "0031 0032 002E 0035"},
    {"return whex(towstring('A\\200'))", "0041 FFC8"},
    {"return string.len(tostring(towstring(''))), type(towstring(''))", "0 | wstring"},
    {"return string.sub(tostring(towstring({})), 1, 7)", "table: "},
    {"local w = L\"abc\" return rawequal(towstring(w), w)", "true"},
    {"return err(function() return towstring(true) end)",
     "test:1: bad argument #1 to `towstring' (value expected)"},
    {"return err(function() return towstring() end)",
     "test:1: bad argument #1 to `towstring' (value expected)"},
    {"return tonumber(L\"ff\", 16), tonumber(L\"12\"), tonumber(towstring(string.rep('1', 150)), 16)",
     "255 | 12 | nil"},
    {"return tonumber('  12  '), tonumber('1e2'), tonumber('-.5'), tonumber('')", "12 | 100 | -0.5 | nil"},
    {"return tonumber('0x10'), tonumber('inf'), tonumber('nan'), tonumber('1e')", "nil | nil | nil | nil"},
    {"return tonumber('z', 36), tonumber('ff', 16), tonumber(' ff ', 16), tonumber('8', 8)",
     "35 | 255 | 255 | nil"},
    {"return tonumber('0x1f', 16), tonumber('-1', 16), tonumber('ffffffffff', 16)",
     "31 | 4294967295 | 4294967295"},
    {"return tonumber('1 2', 10), tonumber('12a', 16), tonumber('', 16)", "nil | 298 | nil"},
    {"return err(function() return tonumber('1', 1) end)",
     "test:1: bad argument #2 to `tonumber' (base out of range)"},
    {"return tonumber({}), tonumber(nil)", "nil | nil"},
    {"return err(function() error('boom') end)", "test:1: boom"},
    {"return err(function() error('boom', 0) end)", "boom"},
    {"return err(function() error(L\"w\") end)",
     "test:1: bad argument #1 to `error' (string expected, got wstring)"},
    {"return whex(err(function() error(L\"w\", 0) end))", "0077"},
    {"return getmetatable('abc') == string, getmetatable(nil)", "true | nil"},
    {"local t = setmetatable({}, {__metatable = 'locked'}) "
     "return getmetatable(t), err(function() setmetatable(t, {}) end)",
     "locked | test:1: cannot change a protected metatable"},
    {"return err(function() setmetatable(1, {}) end)",
     "test:1: bad argument #1 to `setmetatable' (table expected, got number)"},
    {"return err(function() setmetatable({}, 5) end)",
     "test:1: bad argument #2 to `setmetatable' (nil or table expected)"},
    {"local t = {} return rawequal(t, t), rawequal(t, {})", "true | false"},
    {"local t = setmetatable({}, {__index = function() return 1 end}) return t.x, rawget(t, 'x')",
     "1 | nil"},
    {"local t = setmetatable({}, {__newindex = function() end}) t.a = 1 rawset(t, 'b', 2) return t.a, t.b",
     "nil | 2"},
    {"local s = 0 for i, v in ipairs({10, 20, nil, 40}) do s = s + v end return s", "30"},
    {"local n = 0 for k, v in pairs({a = 1, b = 2, 3}) do n = n + 1 end return n", "3"},
    {"return next({}), next({7})", "nil | 1 | 7"},
    {"return unpack({1, 2, 3})", "1 | 2 | 3"},
    {"return unpack({n = 2, 1, 2, 3})", "1 | 2"},
    {"return assert(1, 'x')", "1 | x"},
    {"return err(function() assert(false) end)", "test:1: assertion failed!"},
    {"return err(function() assert(nil, 'msg') end)", "test:1: msg"},
    {"return err(function() assert(false, L\"w\") end)",
     "test:1: bad argument #2 to `assert' (string expected, got wstring)"},
    {"return pcall(error, 'x', 0)", "false | x"},
    {"return pcall(function(a, b) return a + b end, 1, 2)", "true | 3"},
    {"return xpcall(function() error('x', 0) end, function(m) return 'handled ' .. m end)",
     "false | handled x"},
    {"return xpcall(function() return 1, 2 end, print)", "true | 1 | 2"},
    {"local f = loadstring('return 1 + 1') return f()", "2"},
    {"return loadstring('x =')", "nil | [string \"x =\"]:1: unexpected symbol near `<eof>'"},
    {"return err(loadstring('error(\"e\")', '=chunk'))", "chunk:1: e"},
    {"return err(function() loadstring(L\"return 1\") end)",
     "test:1: bad argument #1 to `loadstring' (string expected, got wstring)"},
    {"local function f() return x end setfenv(f, {x = 5}) return f()", "5"},
    {"return getfenv(0) == _G, getfenv(print) == _G, getfenv() == _G", "true | true | true"},
    {"return err(function() setfenv(print, {}) end)",
     "test:1: `setfenv' cannot change environment of given function"},
    {"return err(function() getfenv(-1) end)",
     "test:1: bad argument #1 to `getfenv' (level must be non-negative)"},
    {"return err(function() getfenv(50) end)", "test:1: bad argument #1 to `getfenv' (invalid level)"},
    {"local function f() return y end setfenv(f, {__fenv = 'hidden', y = 3}) "
     "return f(), getfenv(f), err(function() setfenv(f, {}) end)",
     "3 | hidden | test:1: `setfenv' cannot change a protected environment"},
    {"return _VERSION, _G._G == _G, type(_LOADED)", "Lua 5.0.2 | true | table"},
    {"local a, b = gcinfo() return type(a), type(b)", "number | number"},
    {"collectgarbage() return 1", "1"},
    {"local p = newproxy(true) return type(p), type(getmetatable(p))", "userdata | table"},
    {"local a = newproxy(true) local b = newproxy(a) return getmetatable(a) == getmetatable(b)", "true"},
    {"return err(function() newproxy({}) end)",
     "test:1: bad argument #1 to `newproxy' (boolean or proxy expected)"},
    {"LUA_PATH = 'nonexist/?.lua;x/?' return err(function() require('mod') end)",
     "test:1: could not load package `mod' from path `nonexist/?.lua;x/?'"},
    {"_LOADED.pre = 'done' return require('pre')", "done"},
    {"return err(function() loadfile() end)",
     "test:1: bad argument #1 to `loadfile' (string expected, got no value)"},
    {"return loadfile('no/such/file.lua')", "nil | cannot read no/such/file.lua: No such file or directory"},
    {"return tostring(0 * -1), tostring(0), tostring(-123), 99999999999999 .. '', tostring(1e14), -1e14 + 1",
     "-0 | 0 | -123 | 99999999999999 | 1e+14 | -99999999999999"},
    {"return tostring(12345678901234567), 2.5 .. '', tostring(-7.25e-3)", "1.2345678901235e+16 | 2.5 | -0.00725"},
    {"return err(function() error() end)", "test:1: bad argument #1 to `error' (value expected)"},
    {"return err(function() error(nil) end)", "nil"},
    {"return err(function() unpack({n = 1000000}) end)", "test:1: stack overflow (table too big to unpack)"},
    // an error inside a finaliser reaches the protected call with its own value
    {"local function drop(f) local p = newproxy(true) getmetatable(p).__gc = f end "
     "drop(function() error({code = 7}) end) "
     "local ok, e = pcall(collectgarbage) return ok, type(e), e.code",
     "false | table | 7"},
    {"local function drop(f) local p = newproxy(true) getmetatable(p).__gc = f end "
     "drop(function() error('in gc') end) return pcall(collectgarbage)",
     "false | test:1: in gc"},
};

// This table runs a second time under collector stress at the end of the file, so a case must not
// depend on when a collection happens. That is why the gcinfo case checks the types of the two
// results and not their values.
TEST(BaseLibrary, CasesGiveTheirExpectedResults) { RUN_CASES(kBaseCases); }

// In the first case resume(co, 1, 2) starts the body, whose yield hands out 1 + 2 = 3; resume(co,
// 10) makes that yield return 10, the body returns 20 and the coroutine is dead. The status case
// declares co before assigning it, so that the function captures the local and not a global. The
// last case compares only the final 16 characters, the length of "C stack overflow", because wrap
// can put a position in front of a string error, as the "test:1: x" case shows.
const ScriptCase kCoroutineCases[] = {
    {"local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end) "
     "local r = {coroutine.resume(co, 1, 2)} local r2 = {coroutine.resume(co, 10)} "
     "return r[1], r[2], r2[1], r2[2], coroutine.status(co)",
     "true | 3 | true | 20 | dead"},
    {"local co = coroutine.create(function() end) coroutine.resume(co) return coroutine.resume(co)",
     "false | cannot resume dead coroutine"},
    {"local co = coroutine.create(function() error('x', 0) end) return coroutine.resume(co)", "false | x"},
    {"local f = coroutine.wrap(function() coroutine.yield(1) coroutine.yield(2) end) return f(), f()",
     "1 | 2"},
    {"local f = coroutine.wrap(function() error('x', 0) end) return err(function() f() end)", "test:1: x"},
    {"local f = coroutine.wrap(function() error(L\"x\", 0) end) return whex(err(function() f() end))", "0078"},
    {"local co = coroutine.create(function() end) return coroutine.status(co)", "suspended"},
    {"local co co = coroutine.create(function() return coroutine.status(co) end) return coroutine.resume(co)",
     "true | running"},
    {"return err(function() coroutine.create(print) end)",
     "test:1: bad argument #1 to `create' (Lua function expected)"},
    {"return err(function() coroutine.resume(1) end)",
     "test:1: bad argument #1 to `resume' (coroutine expected)"},
    {"return err(function() coroutine.status({}) end)",
     "test:1: bad argument #1 to `status' (coroutine expected)"},
    {"return err(function() coroutine.yield() end)", "attempt to yield across metamethod/C-call boundary"},
    // every level resumes a new coroutine: the C stack is shared, so the
    // depth is bounded across threads, and the count is restored afterwards
    {"local depth = 0 "
     "local function dive() depth = depth + 1 "
     "local ok, e = coroutine.resume(coroutine.create(dive)) if not ok then error(e, 0) end end "
     "local m = err(dive) local ok, v = coroutine.resume(coroutine.create(function() return 5 end)) "
     "return m, depth > 150 and depth <= 200, ok, v",
     "C stack overflow | true | true | 5"},
    {"local function dive() local f = coroutine.wrap(dive) return f() end return string.sub(err(dive), -16)",
     "C stack overflow"},
};

// The two cases that nest coroutines until the overflow error stand at the end of the table. Their
// depth check is a range, more than 150 and at most 200 levels, so the exact limit may move a
// little without breaking the test. They raise the error again with level 0, or cut off the front,
// because a position added at each level would change the text.
TEST(CoroutineLibrary, CasesGiveTheirExpectedResults) { RUN_CASES(kCoroutineCases); }

// A call that is not last in a return list is cut to one value, and one that gives nothing there
// counts as nil; the last call keeps all its values. So two finds that both match print three
// numbers: the first start, then the second start and end. For the window cases, 262140 a's and a
// b make 262141 characters, and the 41-character needle ends at the last one, so it starts at
// 262141 - 41 + 1 = 262101.
const ScriptCase kStringCases[] = {
    {"return string.len('abc'), ('abc'):len(), string.len('')", "3 | 3 | 0"},
    {"return err(function() return string.len(L\"ab\") end)",
     "test:1: bad argument #1 to `len' (string expected, got wstring)"},
    {"return ('hello'):sub(2, 3), ('hello'):sub(-3), ('hello'):sub(0), ('hello'):sub(4, 2), ('hello'):sub(-100, 2)",
     "el | llo | hello |  | he"},
    {"return ('aBc'):upper(), ('AbC'):lower(), string.upper('\\200')=='\\200'", "ABC | abc | true"},
    {"return string.char(72, 105), string.char()", "Hi | "},
    {"return err(function() string.char(256) end)", "test:1: bad argument #1 to `char' (invalid value)"},
    {"return err(function() string.char(65, -1) end)", "test:1: bad argument #2 to `char' (invalid value)"},
    {"return string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1)", "ababab |  | "},
    {"return string.byte('A'), string.byte('abc', -1), string.byte('abc', 10)", "65 | 99"},
    {"return string.byte('\\255'), string.byte('abc', 0)", "255"},
    {"return string.find('hello world', 'o w')", "5 | 7"},
    {"return string.find('hello', 'l+')", "3 | 4"},
    {"return string.find('hello', '(h)(e)')", "1 | 2 | h | e"},
    {"return string.find('a.b', '.', 1, true), string.find('a+b', '+', 1, 1)", "2 | 2 | 2"},
    {"return string.find('abc', 'b', -1), string.find('abc', ''), string.find('abc', '', 10)", "nil | 1 | 4 | 3"},
    // Plain search goes through long subjects a window of 262144 places at a time, long
    // needles by another algorithm than short ones: hits on both sides of a window's edge
    // (all but the last find give their start only).
    {"local p = string.rep('a', 40) .. 'b' "
     "return string.find(string.rep('a', 262140) .. 'b', p, 1, true), "
     "string.find(string.rep('a', 262183) .. 'b', p, 1, true), string.find(string.rep('c', 262143) .. p, p, 1, true), "
     "string.find(string.rep('c', 262144) .. p, p, 1, true)",
     "262101 | 262144 | 262144 | 262145 | 262185"},
    {"return string.find(string.rep('a', 262144) .. 'xy', 'xy', 1, true), "
     "string.find(string.rep('a', 262143) .. 'xy', 'axy', 1, true), "
     "string.find(string.rep('ab', 300000), 'ba', 1, true)",
     "262145 | 262143 | 2 | 3"},
    {"local p = string.rep('a', 299999) .. 'b' "
     "return string.find(string.rep('x', 10) .. p .. 'x', p, 1, true), "
     "string.find(string.rep('a', 600000), p, 1, true), string.find(p .. 'c', p, 2, true), "
     "string.find(string.rep('ab', 20) .. '^$', '^$', 1, true)",
     "11 | nil | nil | 41 | 42"},
    {"return string.find('hello', '^h'), string.find('hello', '^e')", "1 | nil"},
    {"return string.find('x(a(b)c)y', '%b()')", "2 | 8"},
    {"return string.find('THE (quick) fox', '%f[%a]%a+', 5)", "6 | 10"},
    {"return string.find('abc', '()b()')", "2 | 2 | 2 | 3"},
    {"return string.find('abcabc', '(abc)%1')", "1 | 6 | abc"},
    {"return string.find('  x', '^%s*(.-)%s*$')", "1 | 3 | x"},
    {"return string.find('key = val', '(%w+)%s*=%s*(%w+)')", "1 | 9 | key | val"},
    {"return string.find('a1b2', '[%d]'), string.find('abc', '[^ab]'), string.find('a]', '[]]')",
     "2 | 3 | 2 | 2"},
    {"return string.find('x-y', '[a-c-]'), string.find('hello', 'l?lo'), string.find('aaab', 'a-b')",
     "2 | 3 | 1 | 4"},
    {"return string.find('end$', 'd$'), string.find('a$b', '$b')", "nil | 2 | 3"},
    {"return string.find('A\\0B', '%z'), string.find('ab', '%Z+')", "2 | 1 | 2"},
    {"return string.find('aXb', '%u'), string.find('ab1', '%A'), string.find('a,b', '[%p]')", "2 | 3 | 2 | 2"},
    {"return string.find('  a', '%S'), string.find('x\t', '%c'), string.find('g1f', '%x+')", "3 | 2 | 2 | 3"},
    {"return string.find('[x]', '%[(.)%]')", "1 | 3 | x"},
    {"return string.find('f(a(b))', '%b()', 3)", "4 | 6"},
    {"return string.find('\"q\"', '%b\"\"'), string.find('aaa', 'a-$'), string.find('', '.*')",
     "1 | 1 | 1 | 0"},
    {"return string.gsub('hello world', '%f[%w]%w+', string.upper)", "HELLO WORLD | 2"},
    {"return string.gsub('abc', '.', {a = 1})", "error: test:1: bad argument #3 to `gsub' (string or function expected)"},
    {"return string.find('a.b', '%.'), string.find('a+b', 'a%+b')", "2 | 1 | 3"},
    {"return err(function() string.find('x', '[]') end)", "test:1: malformed pattern (missing `]')"},
    {"return err(function() string.find('a', '%') end)", "test:1: malformed pattern (ends with `%')"},
    {"return err(function() string.find('a', '[a') end)", "test:1: malformed pattern (missing `]')"},
    {"return err(function() string.find('a', '(a') end)", "test:1: unfinished capture"},
    {"return err(function() string.find('a', '.)') end)", "test:1: invalid pattern capture"},
    {"return string.find('a)', 'a)')", "1 | 2"},
    {"return err(function() string.find('a', '%1') end)", "test:1: invalid capture index"},
    {"return err(function() string.find('a', '%b') end)", "test:1: unbalanced pattern"},
    {"return err(function() string.find('a', '%f') end)", "test:1: missing `[' after `%f' in pattern"},
    {"return err(function() string.find('a', string.rep('()', 33)) end)", "test:1: too many captures"},
    {"local t = {} for w in string.gfind('one two three', '%a+') do t[table.getn(t) + 1] = w end "
     "return table.concat(t, ',')",
     "one,two,three"},
    {"local s = '' for k, v in string.gfind('a=1, b=2', '(%w+)=(%w+)') do s = s .. k .. v end return s",
     "a1b2"},
    {"local n = 0 for w in string.gfind('abc', '') do n = n + 1 end return n", "4"},
    {"return string.gsub('hello world', 'o', '0')", "hell0 w0rld | 2"},
    {"return string.gsub('hello', '', '-')", "-h-e-l-l-o- | 6"},
    {"return err(function() string.gsub('abc', '%w', '%0') end)", "test:1: invalid capture index"},
    {"return string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world> | 2"},
    {"return string.gsub('abc', 'b', function(x) return x:upper() end)", "aBc | 1"},
    {"return string.gsub('abc', '%w', function() end), string.gsub('abc', 'b', function() return false end)",
     " | ac | 1"},
    {"return string.gsub('abc', '%w', function() return 1 end)", "111 | 3"},
    {"return string.gsub('aaa', 'a', 'b', 2), string.gsub('aaa', '^a', 'b')", "bba | baa | 1"},
    {"return string.gsub('a', 'a', '%%'), string.gsub('a', 'a', 7)", "% | 7 | 1"},
    {"return err(function() string.gsub('a', 'a', '%2') end)", "test:1: invalid capture index"},
    {"return err(function() string.gsub('a', 'a', L\"w\") end)",
     "test:1: bad argument #3 to `gsub' (string or function expected)"},
    {"return err(function() string.gsub('a', 'a', {}) end)",
     "test:1: bad argument #3 to `gsub' (string or function expected)"},
    {"return err(function() string.gsub('a', 'a', function() return L\"w\" end) end)",
     "test:1: invalid replacement value (a wstring)"},
    {"return string.gsub(string.rep('ab', 600), 'a', 'xyz') == string.rep('xyzb', 600)", "true"},
    {"local f = function(a) return a * 2 end local g = loadstring(string.dump(f)) return g(21)", "42"},
    {"return err(function() string.dump(print) end)", "test:1: unable to dump given function"},
    {"local x = 1 local function f() return x end return err(function() string.dump(f) end)",
     "test:1: unable to dump given function"},
    {"return string.len(string.rep('', 2147483647))", "0"},
    {"return err(function() string.dump(1) end)",
     "test:1: bad argument #1 to `dump' (function expected, got number)"},
    {"local s = 'abc' s.extra = 1 return ('x').extra, string.extra", "1 | 1"},
    // character classes keep their ASCII meaning; bytes above 127 are in none
    {"local all = '' for c = 0, 255 do all = all .. string.char(c) end "
     "local r = {} for _, k in ipairs({'a', 'c', 'd', 'l', 'p', 's', 'u', 'w', 'x', 'z'}) do "
     "local _, n = string.gsub(all, '%' .. k, '') local _, m = string.gsub(all, '%' .. string.upper(k), '') "
     "table.insert(r, k .. n .. '/' .. m) end return table.concat(r, ' ')",
     "a52/204 c33/223 d10/246 l26/230 p32/224 s6/250 u26/230 w62/194 x22/234 z1/255"},
    {"return string.find('x\233y!', '[%p%A]'), string.gsub('A1 b2', '[%u%d]', '.')", "2 | .. b. | 3"},
    // case mapping across buffer blocks, with zero bytes and bytes above 127 kept
    {"local s = string.rep('aB\\0\\200z', 301) local u, l = string.upper(s), string.lower(s) "
     "return string.len(u), u == string.rep('AB\\0\\200Z', 301), l == string.rep('ab\\0\\200z', 301), "
     "string.upper(''), string.lower(string.rep('Q', 512)) == string.rep('q', 512)",
     "1505 | true | true |  | true"},
    // captures copied into a replacement: text, positions, empty and long ones
    {"return string.gsub('k=v, x=yy', '(%w+)=(%w*)', '%2:%1'), string.gsub('abc', '()b()', '[%1,%2]')",
     "v:k, yy:x | a[2,3]c | 1"},
    {"return string.gsub('a=', '(%w)=(%w*)', '<%2>'), string.gsub(string.rep('x', 1000) .. '!', '(x+)!', '%1%1') "
     "== string.rep('x', 2000)",
     "<> | true"},
    // searches that pass over bytes where no match can begin; a later item's
    // error comes only when the search reaches it
    {"return string.find('xxxxab', '(a)(b)')",
     "5 | 6 | a | b"},
    {"return string.find('xxab', '()b')",
     "4 | 4 | 4"},
    {"return (string.find('zzz9', '[0-9]')), (string.find('zzz', '[0-9]')), "
     "(string.find('abc', 'c$')), string.find('a$b', '$b')",
     "4 | nil | 3 | 2 | 3"},
    {"return (string.find('xxb', 'a*b')), (string.find('xxb', 'a?b')), (string.find('xxb', 'a-b')), "
     "(string.find('', 'a')), string.find('xyz', 'z', 3)",
     "3 | 3 | 3 | nil | 3 | 3"},
    {"return (string.gsub('a,b,,c', ',', ';')), (string.gsub('1 22 333', '(%d+)', '<%1>')), "
     "string.gsub('', 'x', 'y')",
     "a;b;;c | <1> <22> <333> |  | 0"},
    {"return (string.gsub('a1b2c3', '%d', '#', 2)), (string.gsub('..a..', '%.', '-')), "
     "string.gsub('x]y]', '[%]]', '!')",
     "a#b#c3 | --a-- | x!y! | 2"},
    {"return (string.gsub('xay', '(a)', '[%1]', 0)), (string.gsub('abab', '^a', '-')), "
     "string.gsub('b\\nb', '%s', '_')",
     "xay | -bab | b_b | 1"},
    {"local n = 0 string.gsub(string.rep('ab ', 1000), '%a+', function(w) n = n + string.len(w) end) return n",
     "2000"},
    {"return string.find('xxx', 'a%'), err(function() string.find('xxa', 'a%') end)",
     "nil | test:1: malformed pattern (ends with `%')"},
    {"return (string.gsub('xxx', 'a%', '')), err(function() string.gsub('xxa', 'a%', '') end)",
     "xxx | test:1: malformed pattern (ends with `%')"},
    {"return err(function() string.gsub('abc', '[a', '') end), err(function() string.find('', ')') end)",
     "test:1: malformed pattern (missing `]') | no error"},
    {"return err(function() string.gsub('ab', '(a)', '%2') end)", "test:1: invalid capture index"},
    {"return err(function() string.gsub('ab', '(a', '%1') end)", "test:1: invalid capture index"},
};

// The class counts can be checked by hand when a case is changed: over all 256 bytes %a matches 26
// + 26 = 52 and %A the other 204, %w adds ten digits for 62, and %x is 10 + 6 + 6 = 22. Each pair
// must add up to 256. The case that assigns s.extra writes into the string library's own table, so
// string.extra stays set for the rest of this run.
TEST(StringLibrary, CasesGiveTheirExpectedResults) { RUN_CASES(kStringCases); }

// Conversions starting with %b write raw bytes instead of text: %bw of 258 (0x0102) gives 02 01,
// low byte first, and %bd of 4294967297 wraps to 1. A width or precision before them changes
// nothing, and %bz uses up its argument but writes no characters, so '%bz%d' with 1 and 2 prints
// only 2. For text, %d turns 1e10 into -2147483648, whereas %x keeps the low 32 bits, so
// 4294967296 + 5 prints as 5.
const ScriptCase kFormatCases[] = {
    {"return string.format('%d %5.2f %s', 42, 3.14159, 'hi')", "42  3.14 hi"},
    {"return string.format('%q', 'a\"b\\n\\0c\\\\')", "\"a\\\"b\\\n\\000c\\\\\""},
    {"return string.format('%5s|%-5s|', 'ab', 'cd')", "   ab|cd   |"},
    {"return string.format('%x %X %o %u', 255, 255, 8, 3.9)", "ff FF 10 3"},
    {"return string.format('%x %x', -1, 4294967296 + 5)", "ffffffff 5"},
    {"return string.format('%c%c', 72, 105), string.format('%05d|%+d|% d', 42, 5, 7)", "Hi | 00042|+5| 7"},
    {"return string.format('%g %g %g %g', 1e20, 0.1, 100, 1/3)", "1e+20 0.1 100 0.333333"},
    {"return string.format('%e|%.3f|%G|%#x', 12345.678, 2/3, 1e-10, 255)", "1.234568e+04|0.667|1E-10|0xff"},
    {"return string.format('%5.1s|%.0s|', 'abc', 'abc')", "    a||"},
    {"return string.format('%%'), string.format('no items'), string.format('')", "% | no items | "},
    {"return string.len(string.format('%5s', string.rep('x', 200)))", "200"},
    {"return string.format('%10.3s|', string.rep('y', 150))", "       yyy|"},
    {"return string.format('%s %s', 1, 2.5)", "1 2.5"},
    // the plain conversions (no flags, width or precision) print what the padded ones do
    {"return string.format('%d|%d|%d|%i|%d', 0, -17, 2147483647, -2147483648, 1e10)",
     "0|-17|2147483647|-2147483648|-2147483648"},
    {"return string.format('%u|%x|%X|%d', 4294967295, 48879, 48879, 7.9)", "4294967295|beef|BEEF|7"},
    {"return string.len(string.format('%s', 'ab\\0cd')), string.len(string.format('%s', string.rep('\\0', 120)))",
     "2 | 120"},
    {"return err(function() string.format('%y') end)", "test:1: invalid option to `format'"},
    {"return err(function() string.format('%') end)", "test:1: invalid option to `format'"},
    {"return err(function() string.format('%123d', 1) end)",
     "test:1: invalid format (width or precision too long)"},
    {"return err(function() string.format('%1.123f', 1) end)",
     "test:1: invalid format (width or precision too long)"},
    {"return err(function() string.format('%1$d', 1) end)", "test:1: obsolete option (d$) to `format'"},
    {"return err(function() string.format('%--------------------d', 1) end)",
     "test:1: invalid format (too long)"},
    {"return err(function() string.format('%d', 'x') end)",
     "test:1: bad argument #2 to `format' (number expected, got string)"},
    {"return err(function() string.format('%s') end)",
     "test:1: bad argument #2 to `format' (string expected, got no value)"},
    {"return err(function() string.format('%s', L\"w\") end)",
     "test:1: bad argument #2 to `format' (string expected, got wstring)"},
    {"return err(function() string.format(L\"%d\", 1) end)",
     "test:1: bad argument #1 to `format' (string expected, got wstring)"},
    {"return string.format('%B %B', true, nil), string.format('[%5B]', false)", "true false | [false]"},
    {"return err(function() string.format('%B', 1) end)",
     "test:1: bad argument #2 to `format' (boolean expected, got number)"},
    {"return err(function() string.format('%B') end)",
     "test:1: bad argument #2 to `format' (boolean expected, got no value)"},
    {"return string.format('%Q', 'a\"b\\1')", "\"a\\\"b\\x01\""},
    {"return string.format('%Q', L\"\\x263A\")", "L\"\\x263a\""},
    {"return string.format('%Q', '\\7\\8\\9\\10\\11\\12\\13\\\\')", "\"\\a\\b\\t\\n\\v\\f\\r\\\\\""},
    {"return string.format('%Q|%Q', '\\200\\0', 12)", "\"\\xc8\\x00\"|\"12\""},
    {"return string.format('%Q', L\"a\\\"\\0\\127~\")", "L\"a\\\"\\x0000\\x007f~\""},
    {"return err(function() string.format('%Q', {}) end)",
     "test:1: bad argument #2 to `format' (string expected, got table)"},
    {"local s = 'a\\0b\\200\"\\\\\\n\\t' return loadstring('return ' .. string.format('%Q', s))() == s", "true"},
    {"local w = L\"x\\x263A\\0y\\n\\\"\" return loadstring('return ' .. string.format('%Q', w))() == w", "true"},
    {"return hex(string.format('%bw%bb', 258, 65))", "02 01 41"},
    {"return hex(string.format('%bd|%bd', -2, 4294967297))", "FE FF FF FF 7C 01 00 00 00"},
    {"return hex(string.format('%bF', 1)), hex(string.format('%bf', 1))",
     "00 00 00 00 00 00 F0 3F | 00 00 80 3F"},
    {"return hex(string.format('%5.2bw', 1))", "01 00"},
    {"return string.format('a%bzb', 1), string.format('%bz%d', 1, 2)", "ab | 2"},
    {"return err(function() string.format('%b') end)", "test:1: invalid option to `format'"},
    {"return err(function() string.format('x%5b') end)", "test:1: invalid option to `format'"},
    {"return err(function() string.format('%bd') end)",
     "test:1: bad argument #2 to `format' (number expected, got no value)"},
};

// The %Q cases that go back through loadstring compare values rather than spelling, so they hold
// whichever escapes are chosen. Their byte string has the letter b right after a zero byte: b is
// also a hex digit, so the value survives only if \x00 is read back as two digits and no more.
// When reading expected texts, remember the C++ escapes: in the %q case "\\\n" stands for a
// backslash followed by a real newline.
TEST(StringFormat, CasesGiveTheirExpectedResults) { RUN_CASES(kFormatCases); }

// unpack returns the next position first and then the values. In the ten-code round trip, b, h, i,
// I, f and d take 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes; z takes 2, and p, P and a take 2, 3 and 5 with
// their length prefixes of 1, 2 and 4 bytes. That makes 35, so the position is 36. When the data
// runs out, unpack stops without an error and returns the position it reached: three bytes read as
// 'bi' give 2.
const ScriptCase kPackCases[] = {
    {"return hex(string.pack('>H', 258)), hex(string.pack('<H', 258)), hex(string.pack('=H', 258))",
     "01 02 | 02 01 | 02 01"},
    {"return hex(string.pack('I', -1)), hex(string.pack('i', 2.9)), hex(string.pack('i', -2.9))",
     "FF FF FF FF | 02 00 00 00 | FE FF FF FF"},
    {"return hex(string.pack('i', 4294967295)), hex(string.pack('L', 4294967296 + 7))",
     "00 00 00 80 | 07 00 00 00"},
    {"return hex(string.pack('b', 300)), hex(string.pack('c', -1)), hex(string.pack('h', -2))",
     "2C | FF | FE FF"},
    {"return string.unpack('\\255\\255', 'h')", "3 | -1"},
    {"return string.unpack('\\255\\255', 'H')", "3 | 65535"},
    {"return string.unpack('\\255', 'c'), string.unpack('\\255', 'b')", "2 | 2 | 255"},
    {"return string.unpack('\\255\\255\\255\\255', 'i'), string.unpack('\\255\\255\\255\\255', 'L')",
     "5 | 5 | 4294967295"},
    {"return string.unpack('\\0\\0\\1\\2', '>I')", "5 | 258"},
    {"return err(function() string.pack('p', string.rep('x', 300)) end)",
     "test:1: bad argument #2 to `pack' (string too long for its length prefix)"},
    {"return err(function() string.pack('P', string.rep('x', 65536)) end)",
     "test:1: bad argument #2 to `pack' (string too long for its length prefix)"},
    {"return string.len(string.pack('p', string.rep('x', 255))), string.len(string.pack('P', string.rep('x', 65535)))",
     "256 | 65537"},
    {"return hex(string.pack('@8:32b@', 1))", "01 20 20 20 20 20 20 20"},
    {"return hex(string.pack('@4b@b', 1, 2)), hex(string.pack('@2b3@', 1, 2, 3))",
     "01 00 00 00 02 | 01 02 03"},
    {"return hex(string.pack('@3:300b@@b', 1, 2))", "01 2C 2C 02"},
    {"return err(function() string.pack('@2b@@5', 1) end)", "test:1: bad argument #1 to `pack' (bad code `5')"},
    {"return hex(string.pack('@4b', 1))", "01"},
    {"return string.unpack('abcdef', 'A3')", "4 | abc"},
    {"return string.unpack('\\1\\2\\3', 'b3')", "4 | 1 | 2 | 3"},
    {"return string.unpack('\\1\\2\\3', 'b0')", "2 | 1"},
    {"return hex(string.pack('wz', L\"ab\")), hex(string.pack('>wz', L\"ab\"))",
     "61 00 62 00 00 00 | 00 61 00 62 00 00"},
    {"return hex(string.pack('B2', true, false))", "01 00"},
    {"return string.unpack('\\0\\5', 'B2')", "3 | false | true"},
    {"return err(function() string.pack('B', 1) end)", "test:1: bad argument #2 to `pack' (expected a boolean)"},
    {"return string.unpack(string.pack('f', 1.5), 'f'), string.unpack(string.pack('>d', -2.25), '>d')",
     "5 | 9 | -2.25"},
    {"return hex(string.pack('>d', 1)), hex(string.pack('n', 1))",
     "3F F0 00 00 00 00 00 00 | 00 00 00 00 00 00 F0 3F"},
    {"return hex(string.pack('>f', -1)), string.unpack('\\0\\0\\128\\191', 'f')", "BF 80 00 00 | 5 | -1"},
    {"return string.unpack('ab\\0cd', 'zz')", "6 | ab | cd"},
    {"return string.unpack(string.pack('p', 'hey'), 'p')", "5 | hey"},
    {"return hex(string.pack('>P', 'ab')), hex(string.pack('a', 'ab')), hex(string.pack('A', 'ab'))",
     "00 02 61 62 | 02 00 00 00 61 62 | 61 62"},
    {"return string.unpack('\\0\\2ab', '>P'), string.unpack('\\2\\0\\0\\0ab', 'a')", "5 | 7 | ab"},
    {"return hex(string.pack('wp', L\"ab\")), hex(string.pack('>wa', L\"a\"))",
     "02 61 00 62 00 | 00 00 00 01 00 61"},
    {"local pos, w = string.unpack(string.pack('wp', L\"ab\"), 'wp') return pos, whex(w)", "6 | 0061 0062"},
    {"local pos, w = string.unpack('\\0\\2\\0a\\0b', '>wP') return pos, whex(w)", "7 | 0061 0062"},
    {"return hex(string.pack('wA', L\"a\")), hex(string.pack('wA', 7))", "61 00 | 37 00"},
    {"local pos, w = string.unpack('a\\0b\\0', 'wA2') return pos, whex(w)", "5 | 0061 0062"},
    {"local pos, w = string.unpack('a\\0b\\0\\0\\0', 'wz') return pos, whex(w)", "7 | 0061 0062"},
    {"local pos, w = string.unpack('a\\0b', 'wz') return pos, whex(w)", "3 | 0061"},
    {"return string.unpack('\\1\\2\\3', 'bi'), string.unpack('', 'b'), string.unpack('', 'z')", "2 | 1 | 1"},
    {"return string.unpack('\\5ab', 'p'), string.unpack('ab', 'A3')", "1 | 1"},
    {"return string.unpack('\\1\\2\\3', 'b', 2)", "3 | 2"},
    {"return string.unpack('\\1\\2', 'b', -5), string.unpack('\\1\\2', 'b', 0)", "2 | 2 | 1"},
    {"return string.unpack('ab', 'b', 10)", "3"},
    {"return err(function() string.pack('y', 1) end)", "test:1: bad argument #1 to `pack' (bad code `y')"},
    {"return err(function() string.unpack('ab', '@') end)", "test:1: bad argument #1 to `unpack' (bad code `@')"},
    {"return hex(string.pack('bw', 1)), hex(string.pack('wb', 2))", "01 | 02"},
    {"return hex(string.pack('b2 h', 1, 2, 3)), hex(string.pack('>2H', 1)), hex(string.pack('<,=b', 1))",
     "01 02 03 00 | 00 01 | 01"},
    {"return err(function() string.pack('i') end)",
     "test:1: bad argument #2 to `pack' (number expected, got no value)"},
    {"return err(function() string.pack('wz', 'ab') end)",
     "test:1: bad argument #2 to `pack' (wstring expected, got string)"},
    {"return err(function() string.pack('z', L\"ab\") end)",
     "test:1: bad argument #2 to `pack' (string expected, got wstring)"},
    {"return hex(string.pack('z', 12)), hex(string.pack('', 1))", "31 32 00 | "},
    {"local s = string.pack('<bhiIfdzpPa', 1, -2, 3, 4, 0.5, 6.25, 'z', 'p', 'P', 'a') "
     "return string.unpack(s, '<bhiIfdzpPa')",
     "36 | 1 | -2 | 3 | 4 | 0.5 | 6.25 | z | p | P | a"},
    {"return ('x').pack == string.pack, ('').unpack == string.unpack", "true | true"},
};

// Some rules that a change to the packer could easily upset: a digit after b repeats it, but after
// A it is a length; b0 still packs one value. A field such as '@8:32b@' is filled up to 8 bytes
// with byte 32, a fill value of 300 is cut to 0x2C, a field already longer than its size is left
// as it is, and one that is never closed gets no padding. '=H' is expected to equal '<H', so the
// table assumes a little-endian machine.
TEST(StringPack, CasesGiveTheirExpectedResults) { RUN_CASES(kPackCases); }

// Each backslash passes two readers before lualex sees it: four in this source are two in the Lua
// chunk and one in the string. The second argument picks the output, 0 for single bytes and 1 for
// two-byte units with the low byte first. A decimal escape takes up to three digits, so \0651 is
// 65 and then the character 1, giving "A1"; \300 is 0x12C and keeps 2C. With 1, \x12345 takes four
// hex digits, 34 12, and leaves the 5 as a character.
const ScriptCase kLualexCases[] = {
    {"return hex(string.lualex('\\\\na', 0))", "0A 61"},
    {"return string.lualex('\\\\65B', 0), string.lualex('\\\\x41', 0)", "AB | A"},
    {"return hex(string.lualex('\\\\x4g', 0)), string.lualex('\\\\xg', 0)", "04 67 | xg"},
    {"return hex(string.lualex('a\\\\', 0)), string.lualex('\\\\\\\\\\\\\"', 0)", "61 00 | \\\""},
    {"return hex(string.lualex('\\\\300', 0)), string.lualex('\\\\0651', 0)", "2C | A1"},
    {"return hex(string.lualex('\\\\a\\\\b\\\\f\\\\r\\\\t\\\\v\\\\q', 0))", "07 08 0C 0D 09 0B 71"},
    {"return hex(string.lualex('\\\\x414', 0)), string.lualex('', 0)", "41 34 | "},
    {"return hex(string.lualex('a\\\\x263A\\\\n', 1))", "61 00 3A 26 0A 00"},
    {"return hex(string.lualex('\\\\x12345\\\\65\\\\', 1))", "34 12 35 00 41 00 00 00"},
    {"return hex(string.lualex('\\200', 1))", "C8 00"},
    {"return err(function() string.lualex('a') end)",
     "test:1: bad argument #2 to `lualex' (number expected, got no value)"},
};

// The '\\200' case looks like an escape for lualex but is resolved by the Lua compiler, so lualex
// receives the single byte C8 and widens it to C8 00. That differs on purpose from towstring in
// the base cases, where the same byte becomes FFC8. A lone backslash at the end of the input gives
// a zero: one byte in the first mode, two in the second.
TEST(StringLualex, CasesGiveTheirExpectedResults) { RUN_CASES(kLualexCases); }

// Several cases fix where a table's size comes from. A field n that is a number, or a string that
// reads as one, wins, so {n = 2, 10, 20, 30} has size 2; a negative n is ignored and the elements
// are counted. Without n the count stops at the first nil, so a table with keys 1 and 7 has size
// 1. setn changes n where it exists, and otherwise remembers the size outside the table's fields:
// t.n stays nil while getn returns 10.
const ScriptCase kTableCases[] = {
    {"local t = {} table.insert(t, 1, 'x') return table.getn(t), t[1]", "1 | x"},
    {"local t = {1, 2} table.insert(t, 'x') table.insert(t, 1, 'y') return table.concat(t, ','), table.getn(t)",
     "y,1,2,x | 4"},
    {"local t = {1, 2} table.insert(t, 2, 'a', 'ignored') return table.concat(t, ',')", "1,a,2"},
    {"return table.remove({})", ""},
    {"local t = {1, 2, 3} local r = table.remove(t, 1) return r, t[1], t[2], t[3], table.getn(t)",
     "1 | 2 | 3 | nil | 2"},
    {"local t = {1, 2, 3} return table.remove(t), table.getn(t), t[3]", "3 | 2 | nil"},
    {"return table.concat({1, 2, 3}, ', '), table.concat({}, ','), table.concat({'a', 'b'})", "1, 2, 3 |  | ab"},
    {"return table.concat({'a', 'b', 'c'}, '-', 2, 3), table.concat({'a'}, '-', 3, 2)", "b-c | "},
    {"return err(function() table.concat({1, {}, 3}) end)",
     "test:1: bad argument #1 to `concat' (table contains non-strings)"},
    {"return err(function() table.concat({'a', L\"b\"}) end)",
     "test:1: bad argument #1 to `concat' (table contains non-strings)"},
    {"return err(function() table.concat({'a'}, L\",\") end)",
     "test:1: bad argument #2 to `concat' (string expected, got wstring)"},
    {"return err(function() table.concat('x') end)",
     "test:1: bad argument #1 to `concat' (table expected, got string)"},
    {"return table.concat({string.rep('a', 700), string.rep('b', 700)}, '') == string.rep('a', 700) .. string.rep('b', 700)",
     "true"},
    {"return table.getn({n = 2, 10, 20, 30}), table.getn({10, 20, 30}), table.getn({n = '2', 1, 2, 3})",
     "2 | 3 | 2"},
    {"local t = {} t[1] = 1 t[7] = 7 return table.getn(t)", "1"},
    {"local t = {} table.setn(t, 10) return table.getn(t), t.n", "10 | nil"},
    {"local t = {n = 1} table.setn(t, 5) return t.n, table.getn(t)", "5 | 5"},
    {"local t = {} table.setn(t, 3) table.insert(t, 'x') return table.getn(t), t[4]", "4 | x"},
    {"local t = {n = -1, 1, 2} return table.getn(t)", "2"},
    {"local s = '' table.foreach({10, 20}, function(k, v) s = s .. k .. '=' .. v .. ';' end) return s",
     "1=10;2=20;"},
    {"return table.foreach({a = 1}, function(k, v) return k .. v end)", "a1"},
    {"return table.foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end)", "2"},
    {"return table.foreachi({n = 1, 5, 6}, function(i, v) return v end), table.foreachi({}, print)", "5"},
    {"return err(function() table.foreach({}, 1) end)",
     "test:1: bad argument #2 to `foreach' (function expected, got number)"},
    {"local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',')", "1,2,3,5,8,9"},
    {"local t = {5, 2, 8, 1} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
     "8,5,2,1"},
    {"local t = {'pear', 'apple', 'fig'} table.sort(t) return table.concat(t, ',')", "apple,fig,pear"},
    {"local t = {} for i = 1, 300 do t[i] = math.mod(i * 7919, 1009) end table.sort(t) "
     "for i = 2, 300 do if t[i - 1] > t[i] then return 'unsorted at ' .. i end end return 'sorted'",
     "sorted"},
    {"local t = {3, 1, 2} table.sort(t, nil) return table.concat(t)", "123"},
    {"local t = {} for i = 1, 20 do t[i] = i end "
     "return err(function() table.sort(t, function(a, b) return true end) end)",
     "test:1: invalid order function for sorting"},
    {"return err(function() table.sort({}, 1) end)",
     "test:1: bad argument #2 to `sort' (function expected, got number)"},
    {"local t = setmetatable({}, {__index = function() return 1 end}) table.sort(t) return table.getn(t)",
     "0"},
    {"return err(function() table.insert(1, 2) end)",
     "test:1: bad argument #1 to `insert' (table expected, got number)"},
    {"return err(function() table.insert({}) end)",
     "test:1: bad argument #2 to `insert' (number expected, got no value)"},
};

// The sort of 300 elements needs no random source: i * 7919 modulo 1009 starts 856, 703, 550 and
// never repeats in that range, since 1009 is prime. On failure it returns the index of the first
// pair out of order. The comparator that always answers true must end in the "invalid order
// function" error, since with it no element ever stops the scan before the end of the array.
TEST(TableLibrary, CasesGiveTheirExpectedResults) { RUN_CASES(kTableCases); }

// Errors raised inside operations, their metamethods and natives name the
// line of the operation (a level-2 error names the caller's line).
const ScriptCase kErrorLineCases[] = {
    {"local t = setmetatable({}, {__add = function() error('add', 2) end})\n"
     "local x = 1\n"
     "local y = t + x",
     "error: test:3: add"},
    {"local t = setmetatable({}, {__sub = function() error('sub', 2) end})\n"
     "\n"
     "local y = 2 - t",
     "error: test:3: sub"},
    {"local t = setmetatable({}, {__mul = function() error('mul', 2) end})\n"
     "local ok, m = pcall(function()\n"
     "  return t * 2\n"
     "end)\n"
     "return m",
     "test:3: mul"},
    {"local t = setmetatable({}, {__div = function() error('div', 2) end})\n"
     "\n"
     "return t / 2",
     "error: test:3: div"},
    {"local t = setmetatable({}, {__pow = function() error('pow', 2) end})\n"
     "\n"
     "return t ^ 2",
     "error: test:3: pow"},
    {"local t = setmetatable({}, {__unm = function() error('unm', 2) end})\n"
     "\n"
     "return -t",
     "error: test:3: unm"},
    {"local t = setmetatable({}, {__concat = function() error('concat', 2) end})\n"
     "\n"
     "return 'x' .. t",
     "error: test:3: concat"},
    {"local mt = {__eq = function() error('eq', 2) end}\n"
     "local a, b = setmetatable({}, mt), setmetatable({}, mt)\n"
     "return a == b",
     "error: test:3: eq"},
    {"local mt = {__lt = function() error('lt', 2) end, __le = function() error('le', 2) end}\n"
     "local a, b = setmetatable({}, mt), setmetatable({}, mt)\n"
     "local ok, m = pcall(function()\n"
     "  return a < b\n"
     "end)\n"
     "return m, a <= b",
     "error: test:6: le"},
    {"local t = setmetatable({}, {__index = function() error('index', 2) end})\n"
     "\n"
     "return t.x",
     "error: test:3: index"},
    {"local t = setmetatable({}, {__newindex = function() error('newindex', 2) end})\n"
     "\n"
     "t.x = 1",
     "error: test:3: newindex"},
    {"local t = setmetatable({}, {__index = function() error('self', 2) end})\n"
     "\n"
     "t:m()",
     "error: test:3: self"},
    {"local t = setmetatable({}, {__call = function() error('call', 2) end})\n"
     "\n"
     "t()",
     "error: test:3: call"},
    {"local a = 1\n"
     "local b = 2\n"
     "for i = 1, {} do end",
     "error: test:3: `for' limit must be a number"},
    {"local a = 1\n"
     "for i = {}, 2 do end",
     "error: test:2: attempt to perform arithmetic on a table value"},
    {"local a = 1\n"
     "\n"
     "\n"
     "for i = 1, 2, 'x' do end",
     "error: test:4: attempt to perform arithmetic on a string value"},
    {"local z\n"
     "local y = 1\n"
     "return y + z",
     "error: test:3: attempt to perform arithmetic on local `z' (a nil value)"},
    {"local t = {}\n"
     "\n"
     "return t & 1",
     "error: test:3: attempt to perform arithmetic on local `t' (a table value)"},
    {"local a = {}\n"
     "\n"
     "return a < 1",
     "error: test:3: attempt to compare table with number"},
    {"local a = {}\n"
     "\n"
     "return 'x' .. a",
     "error: test:3: attempt to concatenate local `a' (a table value)"},
    {"local f\n"
     "local x = 1\n"
     "f()",
     "error: test:3: attempt to call local `f' (a nil value)"},
    {"local t = {}\n"
     "\n"
     "return t.a.b",
     "error: test:3: attempt to index field `a' (a nil value)"},
    {"local s = 0\n"
     "for i = 1, 3 do\n"
     "  s = s + i\n"
     "end\n"
     "local u = -s\n"
     "return s, u, s < 10, s .. '', not s, s == 6\n",
     "6 | -6 | true | 6 | false | true"},
};

TEST(ErrorLines, NameTheLineOfTheFailingOperation) { RUN_CASES(kErrorLineCases); }

// Two numbers joined by ^ are combined bit by bit: 5 ^ 3 is 101 xor 011 = 110, which is 6. With a
// string operand the result is a power, so '2' ^ 3 is 8, where the bitwise result would be 1. min
// and max start from their first argument and keep it when compared with NaN, hence 1 in both
// cases. The loop over 500 random draws returns the offending value itself, so a failure shows
// which number left its range.
const ScriptCase kMathCases[] = {
    {"return math.min(3, 1, 2), math.max(1), math.max(2, 7, 3)", "1 | 1 | 7"},
    {"return err(function() math.min() end)", "test:1: bad argument #1 to `min' (number expected, got no value)"},
    {"return math.min(1, 0/0), math.max(1, 0/0)", "1 | 1"},
    {"return err(function() math.random(0) end)", "test:1: bad argument #1 to `random' (interval is empty)"},
    {"return err(function() math.random(5, 1) end)", "test:1: bad argument #2 to `random' (interval is empty)"},
    {"return err(function() math.random(1, 2, 3) end)", "test:1: wrong number of arguments"},
    {"return math.random(3, 3), math.random(1)", "3 | 1"},
    {"for i = 1, 500 do local r = math.random() if r < 0 or r >= 1 then return r end "
     "local d = math.random(6) if d < 1 or d > 6 or math.floor(d) ~= d then return d end "
     "local e = math.random(-3, 3) if e < -3 or e > 3 then return e end end return 'in range'",
     "in range"},
    {"math.randomseed(7) local a = math.random(1000) math.randomseed(7) return a == math.random(1000)", "true"},
    {"return math.floor(-3.5), math.ceil(-3.5), math.abs(-2), math.floor('3.7')", "-4 | -3 | 2 | 3"},
    {"return err(function() math.floor('x') end)",
     "test:1: bad argument #1 to `floor' (number expected, got string)"},
    // rounding keeps the sign of zero, and huge, infinite and NaN values pass through
    {"return math.floor(-0.5), math.ceil(-0.5), math.floor(0 * -1), math.ceil(0.5), math.floor(0.5)",
     "-1 | -0 | -0 | 1 | 0"},
    {"return math.floor(4503599627370495.5), math.ceil(-4503599627370495.5), math.floor(9007199254740994)",
     "4.5035996273705e+15 | -4.5035996273705e+15 | 9.007199254741e+15"},
    {"local n = 0/0 return math.floor(1e300) == 1e300, math.ceil(-1/0) == -1/0, math.floor(1/0) == 1/0, "
     "math.floor(n) ~= math.floor(n), math.ceil(n) ~= math.ceil(n)",
     "true | true | true | true | true"},
    {"return math.floor(4503599627370495.5) == 4503599627370495, math.ceil(4503599627370494.5) == 4503599627370495",
     "true | true"},
    {"return math.mod(7, 3), math.mod(-7, 3), math.mod(5.5, 2)", "1 | -1 | 1.5"},
    {"return math.frexp(8), math.ldexp(0.5, 4), math.frexp(0)", "0.5 | 8 | 0 | 0"},
    {"return math.deg(math.pi), math.rad(180) == math.pi, math.rad(1)", "180 | true | 0.017453292519943"},
    {"return math.sqrt(16), math.pow(2, 10), math.exp(0), math.log(1), math.log10(100)", "4 | 1024 | 1 | 0 | 2"},
    {"return math.pi, math.atan2(1, 1) == math.pi / 4, math.atan(1) == math.pi / 4", "3.1415926535898 | true | true"},
    {"return math.sin(0), math.cos(0), math.tan(0), math.asin(1) == math.pi / 2, math.acos(1)",
     "0 | 1 | 0 | true | 0"},
    {"return '2' ^ 3, 2 ^ '3', __pow == nil", "8 | 8 | false"},
    {"return 5 ^ 3", "6"},
};

// Printing is too coarse for the large rounding cases: 4503599627370495.5 and its floor both
// appear as 4.5035996273705e+15 with 14 digits. That is why a separate case compares with ==
// inside the script. This value lies just below 2^52, from where on doubles have no fractional
// part, so it is the last place where floor and ceil still have something to round.
TEST(MathLibrary, CasesGiveTheirExpectedResults) { RUN_CASES(kMathCases); }

// The same cases with a full collection at every collector check: values the
// libraries hold while they work must stay reachable.
TEST(LibrariesUnderCollectorStress, CasesStillGiveTheirResults) {
  // luaC_stress is a global and not part of a state, so leaving it set would slow down and alter
  // the tests that run later in the same process. The destructor clears it however this test ends,
  // also when an exception passes through. Being declared before any state, the guard outlives
  // them all, so they are closed with the stress still on.
  struct StressGuard {
    // The flag is set before the first ScriptState exists, so making the state and running the
    // prelude already happen under stress, not only the cases themselves.
    StressGuard() { luaC_stress = 1; }
    // This sets the flag to 0 and does not restore an earlier value, so guards must not be nested:
    // the inner one would switch the stress off for the rest of the outer one's scope.
    ~StressGuard() { luaC_stress = 0; }
  } guard;
  {
    // The stress is real: an unreachable weak key goes at the next check.
    ScriptState s;
    // The key {} is referenced by nothing but the weak table. Creating pad allocates, which brings
    // the collector to its next check; a full collection there removes the entry, and next(w)
    // finds an empty table. Without the stress the entry would normally still be there, and next
    // would return the key and 1. If this fails, the runs below prove little, because they may
    // pass with hardly any collection taking place.
    EXPECT_EQ(s.Run("local w = setmetatable({}, {__mode = 'k'}) w[{}] = 1 "
                    "local pad = {} return next(w)"),
              "nil");
  }
  // The finaliser cases are the delicate ones in this table. Their proxy becomes unreachable when
  // drop returns, and the script allocates nothing between that and pcall(collectgarbage), so the
  // finaliser's error is still raised inside the protected call. An allocating expression put
  // between the two could let the finaliser run early, outside the pcall, and the case would then
  // fail only here.
  RUN_CASES(kBaseCases);
  // Here collections happen while coroutines are nested more than 150 deep, each one suspended in
  // the resume of the next. The collector has to reach the values of the whole chain, and the
  // depth must stay in the same range as in the ordinary run, since the expected texts are the
  // same.
  RUN_CASES(kCoroutineCases);
  // The cases that matter most are the gsub and gfind ones that run script code between matches.
  // In gsub('abc', 'b', function(x) return x:upper() end) the callback makes a new string while
  // gsub is still in the middle of building its result, so the subject, the captures and the part
  // already built all have to survive a collection at that moment.
  RUN_CASES(kStringCases);
  // A format call can make several strings before its result is complete, for instance when %s is
  // given a number such as 2.5 and has to turn it into text. Each of these is a chance for a
  // collection while earlier pieces are still waiting to be joined.
  RUN_CASES(kFormatCases);
  // Packing and unpacking are often combined in one expression here, so the packed string is a
  // temporary that no variable holds while unpack makes new strings from it. The ten-code round
  // trip creates several in one call, and those already read must last until all the results are
  // returned.
  RUN_CASES(kPackCases);
  // This covers concat with elements that are numbers and need converting, and sort and foreach
  // calling back into the script. The lualex, error line and math tables are not repeated under
  // stress; a new case that holds collectable values across an allocation is better placed in one
  // of the tables run here.
  RUN_CASES(kTableCases);
}

}  // namespace
