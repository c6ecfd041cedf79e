// Shared fixture of the script bridge tests: a temporary folder holding the log and any
// script files, a fake engine clock, and helpers to read what was logged.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/qotypes.h"
#include "lua/core/lua.h"

class TScriptTest : public ::testing::Test {
 public:
  static u32 sNow;  // the engine time the tests see

 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file into the temporary folder; its engine name is "t/<name>" once
  // MountScripts has run.
  void WriteScript(const std::string& name, const std::string& text);
  void MountScripts();

  // The messages logged since the last ClearLog, one entry per LogPrintf call.
  std::vector<std::string> LogLines();
  void ClearLog();

  std::string mRoot;
};

// Collects the garbage of a state now.
void CollectGarbage(lua_State* L);

// Text of the values on the stack, bottom first, for assertion messages.
std::string DescribeStack(lua_State* L);
