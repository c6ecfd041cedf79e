/*
 * Runs one script covering constructors, both kinds of `for` loop, concatenation and recursion,
 * and compares everything it prints with the expected text.
 */
#include <gtest/gtest.h>

#include "script_harness.h"

TEST(LuaSmoke, RunsABasicScript) {
  ScriptResult r = RunScript(
      "local t = {1,2,3, x=5}\n"
      "local s = 0\n"
      "for i = 1, 3 do s = s + t[i] end\n"
      "print(s, t.x, 'a'..'b'..1)\n"
      "local function f(n) if n < 2 then return n end return f(n-1) + f(n-2) end\n"
      "print(f(10))\n"
      "for k, v in {10, 20} do print(k, v) end\n");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output, "6\t5\tab1\n55\n1\t10\n2\t20\n");
}
