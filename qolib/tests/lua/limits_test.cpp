// Compiler limits and syntax errors, including generated oversize inputs.
#include <gtest/gtest.h>

#include <string>

#include "script_harness.h"

namespace {

// A separator inside s also trails the last copy, so callers add the final item themselves:
// `Repeat("1, ", 260)` followed by `1)` makes 261 arguments.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The separator goes between items only: Numbered("k", 3, " = 1, ") gives `k0 = 1, k1 = 1, k2`,
// and the table case appends the last ` = 1`. An empty prefix yields plain numbers from 0.
std::string Numbered(const std::string& prefix, int n, const std::string& sep) {
  std::string out;
  for (int i = 0; i < n; i++) {
    if (i) out += sep;
    out += prefix + std::to_string(i);
  }
  return out;
}

struct LimitCase {
  const char* name;
  std::string script;
  std::string error;  // empty: must compile and run
};

class CompilerLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CompilerLimits, ReportsOrRuns) {
  const LimitCase& c = GetParam();
  ScriptResult r = RunScript(c.script);
  // Success is judged by status alone, so what the script prints is not compared. An error case
  // compares the whole message, so a script that unexpectedly runs fails too, its r.error being
  // empty.
  if (c.error.empty()) {
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.error;
  } else {
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

const LimitCase kLimitCases[] = {
    {"ForNeedsEqualsOrIn", "for x do end", "test:1: `=' or `in' expected near `do'"},
    {"EofExpected", "return 1 2", "test:1: <eof> expected near `2'"},
    {"FunctionArgumentsExpected", "local a = {} a:b", "test:1: function arguments expected near `<eof>'"},
    {"NameOrDotsExpected", "function f(1) end", "test:1: <name> or `...' expected near `1'"},
    {"CallStatementThenEquals", "f() = 1", "test:1: unexpected symbol near `='"},
    {"AssignToCallIsSyntaxError", "x, f() = 1", "test:1: syntax error near `='"},
    {"MatchAcrossLines", "if x then\n\nlocal a = 1", "test:3: `end' expected (to close `if' at line 1) near `<eof>'"},
    {"TooManySyntaxLevels", "x = " + Repeat("(", 300) + "1" + Repeat(")", 300),
     "test:1: too many syntax levels near `('"},
    {"TooManyLocals", "local " + Numbered("v", 201, ", "), "test:1: too many local variables (limit=200) near `<eof>'"},
    {"LocalsAtTheLimit", "local " + Numbered("v", 199, ", ") + " = 1", ""},
    {"TooManyUpvalues",
     "local " + Numbered("u", 33, ", ") + " local function f() return " + Numbered("u", 33, " + ") + " end",
     "test:1: too many upvalues (limit=32) near `end'"},
    {"TooManyParameters", "function f(" + Numbered("p", 101, ", ") + ") end",
     "test:1: too many parameters (limit=100) near `)'"},
    {"ExpressionTooComplex", "print(" + Repeat("1, ", 260) + "1)",
     "test:1: function or expression too complex near `1'"},
    {"WhileConditionTooComplex", "while " + Numbered("a", 60, " and ") + " do end",
     "test:1: `while' condition too complex near `do'"},
    {"ControlStructureTooLong", "if x then " + Repeat("a = 1 ", 70000) + "end",
     "test:1: control structure too long near `<eof>'"},
    {"ManyConstants", "local t = {" + Numbered("", 2000, ", ") + "} print(t[2000])", ""},
    {"ManyStringConstants", "local t = {" + Numbered("k", 600, " = 1, ") + " = 1} print(t.k599)", ""},
    {"LongConcatChain", "local s = " + Numbered("'x", 150, "' .. ") + "'", ""},
    {"BigTableConstructor", "local t = {" + Repeat("1, ", 5000) + "} print(getn(t))", ""},
};

// The case name becomes part of the test name, so googletest needs it unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CompilerLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
