// Script programs with their expected output or error message.
#include <gtest/gtest.h>

#include "script_harness.h"

namespace {

using Case = ScriptCase;

// An entry holds a name, a script, the expected output and the expected error; one of the last two
// is nullptr. Backslashes have two readers: \\x41 reaches the script's lexer as an escape, while
// \x01 or \xFF puts the raw byte into the source. A zero byte must be written as \\0, since a real
// one would end the C string. Adjacent literals join into one script line unless they carry \n, so
// LineNumbersInErrors, with three newlines before its last statement, expects test:4. Bit results
// are unsigned 32-bit: -2 >> 1 is 4294967294 halved, 2147483647.
const Case kCases[] = {
    // --- continue and numbered break ---
    {"WhileContinue", "local i = 0 while i < 5 do i = i + 1 if i == 3 then continue end print(i) end",
     "1\n2\n4\n5\n", nullptr},
    {"RepeatContinueEvaluatesUntil",
     "local i = 0 repeat i = i + 1 if i < 3 then continue end print(i) until i >= 4", "3\n4\n", nullptr},
    {"NumericForContinueAdvances",
     "for i = 1, 5 do if i == 2 or i == 4 then continue end print(i) end", "1\n3\n5\n", nullptr},
    {"GenericForContinue", "for k, v in {10, 20, 30} do if k == 2 then continue end print(v) end",
     "10\n30\n", nullptr},
    {"ContinueTwoGoesToOuterLoop",
     "for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end print(i, j) end end",
     "1\t1\n2\t1\n3\t1\n", nullptr},
    {"BreakTwoLeavesBothLoops",
     "local a, b = true, true while a do while b do break 2 end print('no') end print('out')", "out\n",
     nullptr},
    {"BreakOneIsBreak", "for i = 1, 9 do if i == 3 then break 1 end print(i) end", "1\n2\n", nullptr},
    {"BreakThreeHasNoLoop", "local a, b while a do while b do break 3 end end", nullptr,
     "test:1: no loop to break near `end'"},
    {"BreakZeroOutOfRange", "while true do break 0 end", nullptr,
     "test:1: loop block number out of range near `0'"},
    {"Break101OutOfRange", "while true do break 101 end", nullptr,
     "test:1: loop block number out of range near `101'"},
    {"BreakFractionNotInteger", "while true do break 1.5 end", nullptr,
     "test:1: loop block number must be integer near `1.5'"},
    {"ContinueOutsideLoop", "continue", nullptr, "test:1: no loop to continue near `<eof>'"},
    {"ContinueDoesNotCrossFunctions", "while true do local f = function() continue end end", nullptr,
     "test:1: no loop to continue near `end'"},
    {"StatementAfterBreakIsError", "while true do break print(1) end", nullptr,
     "test:1: `end' expected near `print'"},
    {"ClosuresLeftThroughContinueKeepTheirVariable",
     "local fs = {}\n"
     "for i = 1, 3 do\n"
     "  local x = i * 10\n"
     "  fs[i] = function() return x end\n"
     "  if i ~= 3 then continue end\n"
     "end\n"
     "print(fs[1](), fs[2](), fs[3]())",
     "10\t20\t30\n", nullptr},
    {"ClosuresLeftThroughContinueInWhile",
     "local fs, i = {}, 0\n"
     "while i < 3 do\n"
     "  i = i + 1\n"
     "  local x = i\n"
     "  if i > 0 then fs[i] = function() return x end continue end\n"
     "end\n"
     "print(fs[1](), fs[2](), fs[3]())",
     "1\t2\t3\n", nullptr},
    {"ClosuresLeftThroughContinueTwo",
     "local fs = {}\n"
     "for i = 1, 2 do\n"
     "  for j = 1, 2 do\n"
     "    local x = i * 10 + j\n"
     "    fs[getn(fs) + 1] = function() return x end\n"
     "    continue 2\n"
     "  end\n"
     "end\n"
     "print(fs[1](), fs[2]())",
     "11\t21\n", nullptr},
    {"ClosuresCaptureEachForVariable",
     "local fs = {} for i = 1, 3 do fs[i] = function() return i end end print(fs[1](), fs[2](), fs[3]())",
     "1\t2\t3\n", nullptr},
    {"ClosureLeftThroughBreakKeepsVariable",
     "local f for i = 1, 3 do local x = i f = function() return x end if i == 2 then break end end "
     "local a, b, c = 7, 8, 9 print(f())",
     "2\n", nullptr},

    // --- size hints ---
    {"SizeHintHashOnly", "local t = {&4} t.a = 1 print(type(t), t.a)", "table\t1\n", nullptr},
    {"SizeHintsBoth", "local t = {&0 &100 1, 2} print(t[1], t[2], t[3])", "1\t2\tnil\n", nullptr},
    {"SizeHintsSmallerThanItems", "local t = {&1 &1 1, 2, 3, x = 1, y = 2} print(t[3], t.y)", "3\t2\n",
     nullptr},
    {"SizeHintNeedsNoComma", "local t = {&2 &3, 1}", nullptr, "test:1: unexpected symbol near `,'"},
    {"SizeHintWithoutNumber", "local t = {&}", nullptr,
     "test:1: size expected following & (line 1) near `}'"},

    // --- bit operators and ^ ---
    {"BitOrOfMinusOne", "print(-1 | 0)", "4294967295\n", nullptr},
    {"ShiftCountModulo32", "print(1 << 33)", "2\n", nullptr},
    {"ShiftRightLogical", "print(2147483648 >> 31, -2 >> 1)", "1\t2147483647\n", nullptr},
    {"BitAnd", "print(5 & 3, 12 | 3)", "1\t15\n", nullptr},
    {"CaretIsExclusiveOr", "print(5 ^ 3, 6 ^ 3, 2 ^ 0.5)", "6\t5\t2\n", nullptr},
    {"BitOutOfRangeAndNaN", "print(1e20 & 4294967295, (0/0) | 0, 4294967296 | 1)", "0\t0\t1\n", nullptr},
    {"BitPrecedenceOverAdd", "print(1 + 2 & 3, 6 & 3 + 1, 1 | 2 & 2)", "3\t3\t2\n", nullptr},
    {"UnaryMinusBindsTighterThanBit", "print(-1 & 255)", "255\n", nullptr},
    {"PowRightAssociative", "__pow = function(a, b) return a - b end print('2' ^ '3' ^ '1')", "0\n", nullptr},
    {"BitOpOnStringNamesNumber", "local a = '3' print(a & 1)", nullptr,
     "test:1: attempt to perform arithmetic on a number value"},
    {"BitOpOnTableNamesIt", "local t = {} print(t | 1)", nullptr,
     "test:1: attempt to perform arithmetic on local `t' (a table value)"},
    {"PowWithStringCallsGlobal", "__pow = function(a, b) return a + b end print(2.5 ^ '1')", "3.5\n",
     nullptr},
    {"PowGlobalMissing", "print(2 ^ '1')", nullptr, "test:1: `__pow' (`^' operator) is not a function"},

    // --- long concatenations ---
    {"LongConcatenationsAreTheSameString",
     "local a, b, c, d = '', '', 'x', '' for i = 1, 40 do a = a .. 'xy' end for i = 1, 20 do b = b .. 'xyxy' end\n"
     "for i = 1, 6 do c = c .. c end for i = 1, 65 do d = d .. 'x' end local t = {[a] = 1, [c] = 2, [d] = 3}\n"
     "print(a == b, t[b], t[d], t[c .. 'x'], t[c], c .. 'x' == d, a == b .. '')",
     "true\t1\t3\t3\t2\ttrue\ttrue\n", nullptr},
    {"ConcatOfManyOperandsWithNumbers",
     "local p = '0123456789' print(p .. p .. p .. p .. p .. p .. p .. 12 .. -0.5 .. 1e15 .. p)",
     "012345678901234567890123456789012345678901234567890123456789012345678912-0.51e+150123456789\n", nullptr},
    {"LongConcatenationsKeepZeroBytes",
     "local z = '\\0\\0\\0\\0\\0\\0\\0\\0' local s = z .. z .. z .. z .. z .. z .. z .. z .. z\n"
     "local u = z .. z .. z .. z .. z .. z .. z .. z .. z print(s == u, s == z .. z, s .. 'a' == u .. 'a')",
     "true\tfalse\ttrue\n", nullptr},
    {"VeryLongConcatenation",
     "local s, t = 'ab', 'ab' for i = 1, 21 do s = s .. s t = t .. t end print(s == t, s == t .. '', s == t .. 'x')",
     "true\ttrue\tfalse\n", nullptr},

    // --- wide strings ---
    {"WideLiteral", "local w = L\"abc\" print(type(w), w)", "wstring\tL:abc\n", nullptr},
    {"WideHexEscape", "print(L\"\\x263A\", L\"\\x\", L\"a\\65\")", "L:\xE2\x98\xBA\tL:x\tL:aA\n", nullptr},
    {"NumberConcatWideIsWide", "print(1 .. L\"x\", L\"x\" .. 2.5)", "L:1x\tL:x2.5\n", nullptr},
    {"NarrowConcatWideIsError", "print('a' .. L\"b\")", nullptr,
     "test:1: attempt to concatenate a string value"},
    {"WideAndNarrowAreDifferentKeys",
     "local t = {} t['ab'] = 1 t[L\"ab\"] = 2 print(t['ab'], t[L\"ab\"], L\"ab\" == L\"ab\", 'ab' == L\"ab\")",
     "1\t2\ttrue\tfalse\n", nullptr},
    {"WideEmptyDiffersFromNarrowEmpty", "print(L\"\" == '', type(L\"\" .. L\"\"))", "false\twstring\n", nullptr},
    {"WideNumberConversion", "print(L\"0x10\" + 0, L\"12 \" + 1, L\"-.5\" * 2, L\"0x1.p4\" + 0)",
     "16\t13\t-1\t16\n", nullptr},
    {"WideLeadingBlankDoesNotConvert", "print(L\" 12\" + 0)", nullptr,
     "test:1: attempt to perform arithmetic on a wstring value"},
    {"WideCallArgument", "local function f(s) print(type(s)) end f L\"text\"", "wstring\n", nullptr},

    // --- per-type tables and metamethods ---
    {"IndexingANumberReadsItsTypeTable", "print((5).x)", "nil\n", nullptr},
    {"TypeTableFieldsReachValues", "getmetatable(1).x = 7 print((5).x)", "7\n", nullptr},
    {"StringMethodsFromTypeTable",
     "local mt = getmetatable('') mt.twice = function(s) return s .. s end print(('ab'):twice())", "abab\n",
     nullptr},
    {"AssigningFieldOfStringStoresInTypeTable", "local s = 'x' s.foo = 5 print(('y').foo)", "5\n", nullptr},
    {"MetamethodFromSecondOperand",
     "local v = setmetatable({}, {__mul = function(a, b) return 'mul' end}) print(0.5 * v, v * 2)",
     "mul\tmul\n", nullptr},
    {"ConcatMetamethodFromSecondOperand",
     "local v = setmetatable({}, {__concat = function(a, b) return 'cat' end}) print('x' .. v, 1 .. v)",
     "cat\tcat\n", nullptr},
    {"IndexingNilIsError", "local t print(t.x)", nullptr, "test:1: attempt to index local `t' (a nil value)"},
    {"IndexingNilGlobal", "x.y = 1", nullptr, "test:1: attempt to index global `x' (a nil value)"},
    {"IndexingNilField", "local a = {} print(a.b.c)", nullptr, "test:1: attempt to index field `b' (a nil value)"},
    {"CallingNilGlobal", "undefinedfn()", nullptr, "test:1: attempt to call global `undefinedfn' (a nil value)"},
    {"CallingNilMethod", "local t = {} t:nomethod()", nullptr,
     "test:1: attempt to call method `nomethod' (a nil value)"},
    {"CallingAString", "local s = 'x' s()", nullptr, "test:1: attempt to call local `s' (a string value)"},
    {"ArithmeticOnNil", "local a print(a + 1)", nullptr,
     "test:1: attempt to perform arithmetic on local `a' (a nil value)"},
    {"ConcatTable", "print('a' .. {})", nullptr, "test:1: attempt to concatenate a table value"},
    {"CompareBooleans", "print(true < false)", nullptr, "test:1: attempt to compare two boolean values"},
    {"CompareStringTable", "print('a' < {})", nullptr, "test:1: attempt to compare string with table"},
    {"CompareStringThread", "print('a' < cocreate(print))", nullptr,
     "test:1: attempt to compare two string values"},
    {"LessThanMetamethod",
     "local mt = {__lt = function(a, b) return true end} local a, b = setmetatable({}, mt), setmetatable({}, mt) "
     "print(a < b, a > b)",
     "true\ttrue\n", nullptr},
    {"EqMetamethod",
     "local mt = {__eq = function(a, b) return true end} print(setmetatable({}, mt) == setmetatable({}, mt))",
     "true\n", nullptr},
    {"IndexChainLoop",
     "local t = {} for i = 1, 101 do t = setmetatable({}, {__index = t}) end print(t.x)", nullptr,
     "test:1: loop in gettable"},
    {"IndexChainShort",
     "local t = {x = 1} for i = 1, 100 do t = setmetatable({}, {__index = t}) end print(t.x)", "1\n", nullptr},
    {"NewIndexFunction",
     "local t = setmetatable({}, {__newindex = function(t, k, v) print('set', k, v) end}) t.a = 1",
     "set\ta\t1\n", nullptr},
    // slots of the array part: a nil one still goes through __newindex and
    // __index, a filled one is read and written directly
    {"ArrayPartSlotsAndMetamethods",
     "local log = '' local t = setmetatable({nil, nil, 3}, {__newindex = function(t, k, v) "
     "log = log .. k .. '=' .. v .. ' ' end, __index = function(t, k) return 'd' .. k end}) "
     "t[1] = 1 t[3] = 4 t[2.5] = 5 print(t[1], t[2], t[3], t[2.5], t[0], log)",
     "d1\td2\t4\td2.5\td0\t1=1 2.5=5 \n", nullptr},
    {"TableIndexNil", "local t = {} t[nil] = 1", nullptr, "test:1: table index is nil"},
    {"TableIndexNaN", "local t = {} t[0/0] = 1", nullptr, "test:1: table index is NaN"},
    {"ForLimitNotNumber", "for i = 1, {} do end", nullptr, "test:1: `for' limit must be a number"},
    {"ForStepNotNumber", "for i = 1, 2, {} do end", nullptr, "test:1: attempt to perform arithmetic on a table value"},
    {"ErrorValueIsKept", "error('plain')", nullptr, "plain"},
    {"PcallCatches", "print(pcall(error, 'x'))", "false\tx\n", nullptr},
    {"CallMetamethod", "local t = setmetatable({}, {__call = function(self, a) return a * 2 end}) print(t(21))",
     "42\n", nullptr},
    {"VarargArgTable", "local function f(...) return arg.n, arg[2] end print(f(1, 2, 3))", "3\t2\n", nullptr},
    {"TailCallsDoNotGrow",
     "local function f(n) if n == 0 then return 'done' end return f(n - 1) end print(f(100000))", "done\n",
     nullptr},
    {"DeepRecursionOverflows", "local function f() return 1 + f() end f()", nullptr,
     "test:1: stack overflow"},
    {"MultipleAssignmentEvaluatesFirst", "local a, b = 1, 2 a, b = b, a print(a, b)", "2\t1\n", nullptr},

    {"GenericForWithManyVariables",
     "local function f(s, c) if c == nil then return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 end end\n"
     "for a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,"
     " a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40 in f do\n"
     "  print(a1, a10, a11, a40)\nend",
     "1\t10\tnil\tnil\n", nullptr},
    {"OpenCallInConstructor", "local function f() return 1, 2, 3 end local t = {0, f()} print(t[1], t[4], getn(t))",
     "0\t3\t4\n", nullptr},
    {"NotAndLogic", "print(not nil, not 1, nil or 'd', 1 and 2, false and 1, nil and nil or 'z')",
     "true\tfalse\td\t2\tfalse\tz\n", nullptr},
    {"LessEqualFallsBackToLessThan",
     "local mt = {__lt = function(a, b) return a.v < b.v end} local a = setmetatable({v = 1}, mt)\n"
     "local b = setmetatable({v = 2}, mt) print(a <= b, b <= a)",
     "true\tfalse\n", nullptr},
    {"UnaryMinusMetamethod", "local v = setmetatable({}, {__unm = function(a) return 'neg' end}) print(-v)",
     "neg\n", nullptr},
    {"StringOrderAcrossZeros", "print('a\\0b' < 'a\\0c', 'a' < 'a\\0', 'b' > 'abc')", "true\ttrue\ttrue\n",
     nullptr},
    {"NumericStringsInArithmetic", "print('10' + 1, '0x10' + 0 == nil, ' 2 ' * '3')", nullptr,
     "test:1: attempt to perform arithmetic on a string value"},
    {"NumericStringArithmetic", "print('10' + 1, ' 2 ' * '3', 10 .. '')", "11\t6\t10\n", nullptr},
    {"UpvalueSharedBetweenClosures",
     "local function mk() local n = 0 return function() n = n + 1 return n end, function() return n end end\n"
     "local inc, get = mk() inc() inc() print(get())",
     "2\n", nullptr},
    {"NestedFunctionsAndMethods",
     "local obj = {n = 1} function obj:add(k) self.n = self.n + k return self end print(obj:add(2):add(3).n)",
     "6\n", nullptr},
    {"GlobalsTableIsFromTheFunction", "x = 1 local function f() return x end print(f())", "1\n", nullptr},

    // --- coroutines ---
    {"CoroutinePassesValues",
     "local co = cocreate(function(a, b) local c = coyield(a + b) print('got', c) return 'end' end)\n"
     "print(coresume(co, 1, 2)) print(coresume(co, 'x')) print(coresume(co))",
     "true\t3\ngot\tx\ntrue\tend\nfalse\tcannot resume dead coroutine\n", nullptr},
    {"CoroutineError",
     "local co = cocreate(function() error('boom') end) print(coresume(co)) print(coresume(co))",
     "false\tboom\nfalse\tcannot resume dead coroutine\n", nullptr},
    {"YieldAcrossPcall",
     "local co = cocreate(function() return pcall(coyield, 1) end) print(coresume(co))",
     "true\tfalse\tattempt to yield across metamethod/C-call boundary\n", nullptr},
    {"YieldFromNestedLuaCalls",
     "local function g() coyield(1) coyield(2) end local co = cocreate(function() g() return 3 end)\n"
     "print(coresume(co)) print(coresume(co)) print(coresume(co))",
     "true\t1\ntrue\t2\ntrue\t3\n", nullptr},

    {"ClosureOutlivesItsCoroutine",
     "local co = cocreate(function() local x = 5 coyield(function() x = x + 1 return x end) end)\n"
     "local ok, f = coresume(co) co = nil collect() collect() local junk = {} for i = 1, 50 do junk[i] = {} end\n"
     "print(f(), f())",
     "6\t7\n", nullptr},
    {"ResumeNormalCoroutine",
     "local a, b a = cocreate(function() return coresume(b) end) b = cocreate(function() return coresume(a) end)\n"
     "print(coresume(a))",
     "true\ttrue\tfalse\tcannot resume non-suspended coroutine\n", nullptr},
    {"WideBelowNarrowInConcat", "print(L\"a\" .. 'b')", nullptr, "test:1: attempt to concatenate a wstring value"},
    {"CompareWideStrings", "print(L\"a\" < L\"b\")", nullptr, "test:1: attempt to compare two wstring values"},
    {"HashPartOverflow", "local t = {&33554432}", nullptr, "test:1: table overflow"},

    // --- lexer ---
    {"HexEscapes", "print('\\x41' == 'A', '\\x4g' == '\\4g', '\\xg' == 'xg', '\\0651' == 'A1')",
     "true\ttrue\ttrue\ttrue\n", nullptr},
    {"ClassicEscapes", "print('a\\tb', '\\65\\066', 'q\\\"', \"it's\")", "a\tb\tAB\tq\"\tit's\n", nullptr},
    {"EscapeTooLarge", "print('\\256')", nullptr, "test:1: escape sequence too large near `''"},
    {"HexNumerals", "print(0x1F, 0xFFFFFFFF, 0x0)", "31\t4294967295\t0\n", nullptr},
    {"HexNinthDigitStartsNewToken", "print(0x123456789)", nullptr, "test:1: `)' expected near `9'"},
    {"UpperCaseXIsNotHex", "local t = {0XFF}", nullptr, "test:1: `}' expected near `XFF'"},
    {"HexWithoutDigitIsMalformed", "print(0x )", nullptr, "test:1: malformed number near `0x'"},
    {"HexAfterPointDropsPoint", "print(.0x10)", "16\n", nullptr},
    {"DecimalNumerals", "print(3, 3.0, 3.1416, 314.16e-2, 0.31416E1, .5, 1e400)",
     "3\t3\t3.1416\t3.1416\t3.1416\t0.5\tinf\n", nullptr},
    {"AmbiguousPointConcat", "print(1..2)", nullptr,
     "test:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
    {"SpacedConcatOfNumbers", "print(1 .. 2)", "12\n", nullptr},
    {"ShebangLineSkipped", "#!/usr/bin/script\nprint(1) local a = {} .. 1", nullptr,
     "test:2: attempt to concatenate a table value"},
    {"ContinueIsReserved", "local continue = 1", nullptr, "test:1: <name> expected near `continue'"},
    {"NameLIsAName", "L = 1 print(L) local L2 = L .. 'x' print(L2)", "1\n1x\n", nullptr},
    {"LSingleQuoteIsNameThenString", "local function L(s) return s .. '!' end print(L'q')", "q!\n", nullptr},
    {"ControlCharRejected", "print(1)\x01", nullptr, "test:1: invalid control char near `char(1)'"},
    {"ByteFFRejected", "print(1)\xFF", nullptr, "test:1: invalid wide char near `char(255)'"},
    {"HighBytesAreSymbols", "x = 1 \xE9", nullptr, "test:1: unexpected symbol near `\xE9'"},
    {"UnfinishedStringAtEnd", "print('abc", nullptr, "test:1: unfinished string near `<eof>'"},
    {"UnfinishedStringAtNewline", "print('abc\nx')", nullptr, "test:1: unfinished string near `'abc'"},
    {"LongString", "print([[\nline1\n[[nested]]\nline3]])", "line1\n[[nested]]\nline3\n", nullptr},
    {"UnfinishedLongComment", "--[[ never ends", nullptr, "test:1: unfinished long comment near `<eof>'"},
    {"UnfinishedLongString", "x = [[ never ends", nullptr, "test:1: unfinished long string near `<eof>'"},
    {"ShiftAndCompareTokens", "local a, b = 8, 2 print(a << 2, a >> 2, a <= b, a >= b, a < b, a > b)",
     "32\t2\tfalse\ttrue\tfalse\ttrue\n", nullptr},
    {"CallOnNewLineAmbiguous", "local f = print\n(f)(1)", nullptr,
     "test:2: ambiguous syntax (function call x new statement) near `('"},
    {"LineNumbersInErrors", "local a = 1\n\n\nlocal b = a + nil", nullptr,
     "test:4: attempt to perform arithmetic on a nil value"},
    // --- field writes, calls and returns the interpreter makes without the general path ---
    {"FieldOverwriteCallsNoNewindex",
     "local log = ''\n"
     "local t = setmetatable({x = 1}, {__newindex = function(t, k, v) log = log .. k .. '=' .. v .. ' ' end})\n"
     "t.x = 2 local two = t.x t.x = nil t.x = 3 t.y = 4\n"
     "print(two, rawget(t, 'x'), rawget(t, 'y'), log)",
     "2\tnil\tnil\tx=3 y=4 \n", nullptr},
    {"RewrittenMetamethodsAreSeen",
     "local mt = {__index = function() return 'a' end}\n"
     "local t = setmetatable({}, mt)\n"
     "local s = t.k\n"
     "mt.__index = function() return 'b' end s = s .. t.k\n"
     "mt.__index = nil s = s .. type(t.k)\n"
     "mt.__index = {k = 'c'} s = s .. t.k\n"
     "mt.__index = {k = 'd'} s = s .. t.k\n"
     "print(s)",
     "abnilcd\n", nullptr},
    {"FieldsClearedDuringTraversal",
     "local t = {a = 1, b = 2, c = 3, d = 4, e = 5, 6, 7}\n"
     "local n, k = 0, next(t)\n"
     "while k do n = n + 1 t[k] = nil k = next(t, k) end\n"
     "print(n, next(t))",
     "7\tnil\n", nullptr},
    {"ManyFieldsRewrittenByName",
     "local t = {}\n"
     "for i = 1, 300 do t['k' .. i] = i end\n"
     "for i = 1, 300 do t['k' .. i] = t['k' .. i] * 2 end\n"
     "local s, n = 0, 0 local k, v = next(t)\n"
     "while k do s = s + v n = n + 1 k, v = next(t, k) end\n"
     "print(s, n)",
     "90300\t300\n", nullptr},
    {"EmptyTableReadsNil", "local t = {} print(t.x, t[1], t[true], t.y == nil)", "nil\tnil\tnil\ttrue\n", nullptr},
    {"DeepRecursionGrowsTheStack",
     "local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end print(f(3000))", "3000\n", nullptr},
    {"RecursionPastTheFrameLimit", "local function f(n) return 1 + f(n + 1) end f(1)", nullptr,
     "test:1: stack overflow"},
    {"ResultsAdjustedToTheCall",
     "local function g() return 1, 2, 3 end\n"
     "local a, b = g() local c, d, e, f = g()\n"
     "local t = {g(), g()}\n"
     "print(a, b, c, d, e, f, (g()), getn(t))\n"
     "print(g())",
     "1\t2\t1\t2\t3\tnil\t1\t4\n1\t2\t3\n", nullptr},
    {"NoResultsLeaveNils", "local function none() end local a, b = none() print(a, b, none())", "nil\tnil\n",
     nullptr},
    {"VarargAndCallableTablesTakeTheFullCall",
     "local function v(...) return arg.n, arg[2] end\n"
     "local c = setmetatable({}, {__call = function(self, x) return x * 2 end})\n"
     "print(v(1, 2, 3), c(21)) print(v(1, 2, 3))",
     "3\t42\n3\t2\n", nullptr},
    {"YieldInsideNestedCalls",
     "local co = cocreate(function() local function h(x) coyield(x) return x end return h(1) + h(2) end)\n"
     "print(coresume(co)) print(coresume(co)) print(coresume(co))",
     "true\t1\ntrue\t2\ntrue\t3\n", nullptr},
};

}  // namespace

// Lends the table to the compiler fuzz test as raw material for mutation. The function stands
// between the two unnamed namespaces because it needs external linkage, while kCases stays private
// to this translation unit. The number of entries goes out through count, which must point to a
// writable size_t as it is written without a check. It is computed with sizeof here, where the
// full array type is known; a caller sees just a pointer. New entries are counted without further
// edits, but they also change which scripts the fuzzer's fixed seed picks.
const ScriptCase* ConformanceCases(size_t* count) {
  *count = sizeof(kCases) / sizeof(kCases[0]);
  // The array decays to a pointer to its first element, and Case is an alias of ScriptCase, so
  // nothing is copied or converted. The table has static storage duration: the pointer stays valid
  // until the program ends, the caller must not free it, and valid indexes run from 0 to count -
  // 1.
  return kCases;
}

namespace {

// The fixture has no members and no setup, since an entry carries its whole input and expected
// outcome. googletest builds a new instance for each entry, so cases are reported and can be
// filtered one by one, which a loop inside a single test would not give.
class ScriptConformance : public ::testing::TestWithParam<Case> {};

// Follows one script to its output or its error. Take ClosuresLeftThroughContinueTwo: for i = 1
// the inner loop stores a closure over x = 1 * 10 + 1, and continue 2 leaves that loop at j = 1,
// so fs[1] returns 11; for i = 2 the stored closure returns 21. Seeing both numbers proves that
// the outer loop went on and that each closure kept its own x. A jump that failed to close the
// captured local would leave the closures tied to a register that later code reuses.
TEST_P(ScriptConformance, ProducesExpectedOutcome) {
  // googletest keeps its own copy of the entry for this test, and GetParam returns a reference to
  // that copy, so it stays valid for the whole body. The copy is shallow: the error pointer tested
  // below is the same one that stands in kCases.
  const Case& c = GetParam();
  // The cases rely on starting from untouched globals and type tables. TypeTableFieldsReachValues
  // sets x = 7 in the table of the number type, while IndexingANumberReadsItsTypeTable expects
  // (5).x to be nil; both can hold in whatever order the tests run only if nothing leaks from one
  // run into the next. PowGlobalMissing likewise needs __pow to be absent, although other entries
  // define it as a global.
  ScriptResult r = RunScript(c.script);
  // The pointer decides, not the text: an empty error string would still choose the failing
  // branch. An entry with nullptr in both of its last fields would land in the other branch and
  // compare the output with a null pointer, so one of the two must be set. When error is set, the
  // output field is not looked at, which is why the failing entries leave it null.
  if (c.error) {
    // Nonzero covers both ways to fail: BreakThreeHasNoLoop is refused by the compiler before
    // anything runs, while CompareBooleans compiles and fails when executed. The two are not told
    // apart here. Whatever the script printed is added to the failure text but not compared, so an
    // error case makes no promise about output produced before the error. EXPECT is used rather
    // than ASSERT so that the message is still checked when the status is wrong.
    EXPECT_NE(r.status, 0) << "script: " << c.script << "\noutput: " << r.output;
    // The message is compared whole, position included. ShebangLineSkipped expects test:2, which
    // proves that the skipped first line is still counted. HexNinthDigitStartsNewToken expects `9'
    // as the offending token, because 0x12345678 uses up eight digits and the ninth is left over.
    // ErrorValueIsKept expects plain without a position, so the value given to error has to come
    // through unchanged. Rewording a message in the compiler or the interpreter therefore means
    // updating the entries that quote it.
    EXPECT_EQ(r.error, c.error) << "script: " << c.script;
  } else {
    // The status comes before the output and carries the error text, because a script that stops
    // halfway also prints too little, and the error then tells more than the missing lines. Some
    // entries sit right at a limit: IndexChainShort follows 100 __index links to reach x = 1 and
    // must succeed, while IndexChainLoop with 101 links must fail. Lowering that limit by one
    // would show up here as a nonzero status with a loop message.
    EXPECT_EQ(r.status, 0) << "script: " << c.script << "\nerror: " << r.error;
    // An exact match, with a tab between the arguments of print and a newline after each call.
    // Some values are chosen so that a wrong rule prints something else. In BitPrecedenceOverAdd,
    // 6 & 3 + 1 is (6 & 3) + 1 = 3, but would be 4 if + were applied first; 1 | 2 & 2 is (1 | 2) &
    // 2 = 2, but would be 3 if & came before |. In PowRightAssociative, where __pow subtracts, 2 -
    // (3 - 1) is 0, while grouping from the left would give -2.
    EXPECT_EQ(r.output, c.output) << "script: " << c.script;
  }
}

// Registers one test per entry. ValuesIn copies the array, which is defined earlier in this file
// and so is initialised first. The lambda supplies the part after the last slash, as in
// Cases/ScriptConformance.ProducesExpectedOutcome/WhileContinue, the form that a --gtest_filter
// pattern has to match. googletest requires these names to be unique and made of letters, digits
// and underscores, so an entry's name must keep to that. Without the lambda the cases would be
// numbered, and inserting an entry would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptConformance, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
