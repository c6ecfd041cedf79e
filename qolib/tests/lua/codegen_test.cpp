// The code generator's output, pinned through the test disassembler.
#include <gtest/gtest.h>

#include "script_harness.h"

namespace {

struct CodeCase {
  const char* script;
  const char* code;
};

const CodeCase kCodeCases[] = {
    // a negated numeral folds into one constant (5 is k0, -5 is k1)
    {"local a = -5", "LOADK 0 1\nRETURN 0 1 0\n"},
    {"local x local a = -x", "LOADNIL 0 0 0\nUNM 1 0 0\nRETURN 0 1 0\n"},
    // constant operand given as RK
    {"local a local b = a & 3", "LOADNIL 0 0 0\nBAND 1 0 250\nRETURN 0 1 0\n"},
    {"local a local b = a | a << 2 >> a",
     "LOADNIL 0 0 0\nBOR 1 0 0\nSHL 1 1 250\nSHR 1 1 0\nRETURN 0 1 0\n"},
    {"local a local b = a ^ 2", "LOADNIL 0 0 0\nPOW 1 0 250\nRETURN 0 1 0\n"},
    // >= swaps the operands
    {"local a, b local c = a >= b",
     "LOADNIL 0 1 0\nLE 1 1 0\nJMP 0 1\nLOADBOOL 2 0 1\nLOADBOOL 2 1 0\nRETURN 0 1 0\n"},
    // one LOADNIL for consecutive nils
    {"local x local a, b, c", "LOADNIL 0 3 0\nRETURN 0 1 0\n"},
    // one CONCAT over consecutive registers
    {"local a, b, c local d = a .. b .. c",
     "LOADNIL 0 2 0\nMOVE 3 0 0\nMOVE 4 1 0\nMOVE 5 2 0\nCONCAT 3 3 5\nRETURN 0 1 0\n"},
    // equal wide literals share a constant; narrow and wide do not
    {"local a, b, c = L\"x\", L\"x\", \"x\"", "LOADK 0 0\nLOADK 1 0\nLOADK 2 1\nRETURN 0 1 0\n"},
    // size hints: B = array count (floating byte), C = log2(hash count rounded up to a power of two) + 1
    {"local t = {&4}", "NEWTABLE 0 0 3\nRETURN 0 1 0\n"},
    {"local t = {&3}", "NEWTABLE 0 0 3\nRETURN 0 1 0\n"},
    {"local t = {&2}", "NEWTABLE 0 0 2\nRETURN 0 1 0\n"},
    {"local t = {&5}", "NEWTABLE 0 0 4\nRETURN 0 1 0\n"},
    {"local t = {&0 &100}", "NEWTABLE 0 39 0\nRETURN 0 1 0\n"},
    {"local t = {1, 2, x = 1}",
     "NEWTABLE 0 2 1\nLOADK 1 0\nLOADK 2 1\nSETTABLE 0 252 250\nSETLIST 0 1\nRETURN 0 1 0\n"},
    // numeric for: the step is subtracted before the first jump to FORLOOP
    {"for i = 1, 2 do end",
     "LOADK 0 0\nLOADK 1 1\nLOADK 2 0\nSUB 0 0 2\nJMP 0 0\nFORLOOP 0 -1\nRETURN 0 1 0\n"},
    // continue without captured locals jumps straight to FORLOOP
    {"for i = 1, 2 do continue end",
     "LOADK 0 0\nLOADK 1 1\nLOADK 2 0\nSUB 0 0 2\nJMP 0 1\nJMP 0 0\nFORLOOP 0 -2\nRETURN 0 1 0\n"},
    // a captured body local: continue lands on the iteration's CLOSE
    {"for i = 1, 2 do local x local f = function() return x end continue end",
     "LOADK 0 0\nLOADK 1 1\nLOADK 2 0\nSUB 0 0 2\nJMP 0 5\nLOADNIL 3 3 0\nCLOSURE 4 0\nMOVE 0 3 0\n"
     "JMP 0 0\nCLOSE 0 0 0\nFORLOOP 0 -6\nRETURN 0 1 0\n"},
    // the while condition is moved after the body
    {"while a do break end", "JMP 0 1\nJMP 0 3\nGETGLOBAL 0 0\nTEST 0 0 1\nJMP 0 -4\nRETURN 0 1 0\n"},
};

TEST(LuaCodegen, EmitsExpectedInstructions) {
  lua_State* L = OpenTestState();
  for (const CodeCase& c : kCodeCases) EXPECT_EQ(Disassemble(L, c.script), c.code) << "script: " << c.script;
  lua_close(L);
}

}  // namespace
