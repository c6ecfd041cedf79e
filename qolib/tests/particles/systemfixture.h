// A particle system driven through its script, with what it alerts collected.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/particles/luaparticlesystem.h"
#include "core/particles/memberfunctions.h"
#include "core/base/settingsstore.h"
#include "core/script/script.h"

// Helpers are static and take the system to work on, so one test can drive several. Everything
// passes through Lua globals of that system's state: a helper runs script text, then reads back
// what it left.
class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { gSettings.clear(); }
  void TearDown() override { gSettings.clear(); }

  // Collects _ALERT messages in the global table alerts.
  // first(...) and second(...) pick a result of a call that returns several.
  static void DefinePickers(TLuaParticleSystem& s) {
    Run(s, "function first(a) return a end\nfunction second(a, b) return b end");
  }
  // Call it before the script whose alerts are to be counted. A second call starts an empty table
  // and drops what was collected.
  static void CatchAlerts(TLuaParticleSystem& s) {
    Run(s, "alerts = {}\nfunction _ALERT(m) table.insert(alerts, m) end");
  }
  static void Run(TLuaParticleSystem& s, const std::string& text) { s.GetScript()->DoLuaString(text.c_str()); }
  // The value comes back by way of the global __result, which keeps only the first of several
  // results. An expression that fails leaves the value of an earlier call there.
  static double Number(TLuaParticleSystem& s, const std::string& expression) {
    Run(s, "__result = " + expression);
    return s.GetScript()->GetNumber("__result");
  }
  static std::string String(TLuaParticleSystem& s, const std::string& expression) {
    Run(s, "__result = " + expression);
    return s.GetScript()->GetString("__result").CStr();
  }
  static int AlertCount(TLuaParticleSystem& s) { return static_cast<int>(Number(s, "table.getn(alerts)")); }
  // With no alerts collected this reads alerts[0], which is nil in Lua.
  static std::string LastAlert(TLuaParticleSystem& s) { return String(s, "alerts[table.getn(alerts)]"); }

  // One line per instruction: "read base:size", "push values" or "Class/argc".
  static std::string Listing(const TParticleInstructionList& list, size_t from = 0) {
    // A from equal to the size of the list before a rule was added lists that rule alone. A from
    // past the end gives an empty string.
    std::ostringstream out;
    for (size_t i = from; i < list.size(); ++i) {
      const TParticleInstruction& ins = list[i];
      TParticleFunction* f = ins.mFunction.get();
      if (auto* read = dynamic_cast<FGetParticleParam*>(f)) {
        out << "read " << read->mMember.mBase << ":" << read->mMember.mSize;
      } else if (auto* p1 = dynamic_cast<FPush<float>*>(f)) {
        out << "push " << p1->mValue;
      } else if (auto* p2 = dynamic_cast<FPush<TVec2>*>(f)) {
        out << "push " << p2->mValue.x << "," << p2->mValue.y;
      } else if (auto* p4 = dynamic_cast<FPush<TVec4>*>(f)) {
        out << "push " << p4->mValue.x << "," << p4->mValue.y << "," << p4->mValue.z << "," << p4->mValue.w;
      } else {
        // A pushed value of a type not tested above also ends here, shown by its class name
        // without its value.
        out << f->GetClassName() << "/" << int(ins.mArgCount);
      }
      out << "\n";
    }
    return out.str();
  }
};
