// The editor's limits over many effects at once: up to four effect scripts (the input
// split at 0x01 bytes), loaded as layers and stepped tick after tick by the one animation
// task, as the preview plays them. Each load must end within its limit and each tick
// within the tick's, plus a constant (of this thread's time), whatever the effects do and
// however many effects they place; all their states together stay under the shared
// memory ceiling. An overrun or a count past the ceiling is a finding.
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "commandlimit.h"
#include "core/script/scriptbudget.h"
#include "fuzzsupport.h"
#include "fxsprite.h"
#include "lua/core/lua.h"

namespace {

[[noreturn]] void Finding(const char* what, long long value, long long bound) {
  BoundFinding("ticklimits", what, value, bound);
}

constexpr size_t kEffects = 4;
constexpr int kTicks = 4;
// What a stop may take past the limit: generous, for the sanitizers' slow code.
constexpr long long kOverrunMs = 1000;
// All states together, small enough for the fuzzer's memory limit.
constexpr size_t kSharedCeiling = size_t(64) << 20;

void CheckSharedMemory(size_t states) {
  const size_t bound = kSharedCeiling + (states + 1) * TScriptBudget::kStateRoom;
  if (lua_getsharedmemcount() > bound)
    Finding("all states' bytes past the shared ceiling", static_cast<long long>(lua_getsharedmemcount()),
            static_cast<long long>(bound));
}

std::vector<std::string> EffectsOf(const uint8_t* data, size_t size) {
  std::vector<std::string> effects(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0x01) {
      effects.back() += char(data[i]);
    } else if (effects.size() == kEffects) {
      break;
    } else {
      effects.emplace_back();
    }
  }
  return effects;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  TScriptBudget::SetSharedMemoryCeiling(kSharedCeiling);
  WriteSeeds({
      "SetNumParticles(100)\nfunction Update(s) CreateParticles(1) end\n",
      // An Update that never ends beside ones that do: the tick stops it, the others step.
      "SetNumParticles(10)\nfunction Update(s) CreateParticles(1) end\n\x01"
      "SetNumParticles(10)\nfunction Update(s) while true do end end\n\x01"
      "SetNumParticles(10)\nfunction Update(s) CreateParticles(1) end\n",
      // Updates just under the step's limit, four of them: the tick's limit holds.
      "function Update(s) local t = os.clock() while os.clock() - t < 0.2 do end end\n\x01"
      "function Update(s) local t = os.clock() while os.clock() - t < 0.2 do end end\n\x01"
      "function Update(s) local t = os.clock() while os.clock() - t < 0.2 do end end\n\x01"
      "function Update(s) local t = os.clock() while os.clock() - t < 0.2 do end end\n",
      // Effects placing effects, each stepped in the same tick.
      "for i = 1, 300 do CreateFx(0, 'function Update(s) for j = 1, 1e5 do end end') end\n",
      "CreateFx(0, 'function Update(s) while true do end end')\nfunction Update(s) end\n",
      // Memory: every state filling what the shared ceiling leaves.
      "local t = {} function Update(s) for i = 1, 1e6 do t[#t + 1] = string.rep('m', 100) .. i end end\n\x01"
      "local t = {} function Update(s) for i = 1, 1e6 do t[#t + 1] = string.rep('n', 100) .. i end end\n",
      "SetNumParticles(1000000)\nfunction Update(s) CreateParticles(100000) end\n",
      // A finaliser that never ends, collected in a step.
      "function Update(s) local p = newproxy(true) getmetatable(p).__gc = function() while true do end end "
      "p = nil collectgarbage() end\n",
      // Errors in a step, and a load that fails.
      "function Update(s) error('boom') end\n\x01x = = 1\n",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::string> effects = EffectsOf(data, size);
  TClock clock;
  clock.SetTime(1000);
  {
    TFxSpriteAnimTask task(&clock);
    std::vector<TFxSpriteRef> sprites;
    {
      // Loaded as one open: each load within its own limit, all within the command's.
      const TCommandLimit open;
      const long long opening = ThreadMs();
      for (const std::string& effect : effects) {
        TFxSpriteRef sprite = TFxSprite::Create(0, "", nullptr);
        const long long start = ThreadMs();
        if (!TCommandLimit::IsSpent()) sprite->SetEffect(effect.c_str(), &task, false);
        const long long ms = ThreadMs() - start;
        if (ms > kLoadBudgetMs + kOverrunMs) Finding("a load past its limit (ms)", ms, kLoadBudgetMs + kOverrunMs);
        sprites.push_back(sprite);
        CheckSharedMemory(sprites.size() + TFxSprite::GetPlacedCount());
      }
      const long long ms = ThreadMs() - opening;
      if (ms > kCommandBudgetMs + kOverrunMs) Finding("the open past its limit (ms)", ms, kCommandBudgetMs + kOverrunMs);
    }
    for (int tick = 1; tick <= kTicks; ++tick) {
      clock.SetTime(1000 + 48 * tick);
      const long long start = ThreadMs();
      task.Animate();
      const long long ms = ThreadMs() - start;
      if (ms > kTickBudgetMs + kOverrunMs) Finding("a tick past its limit (ms)", ms, kTickBudgetMs + kOverrunMs);
      CheckSharedMemory(sprites.size() + TFxSprite::GetPlacedCount());
    }
    // Closing them is one command too: their finalisers within its limit.
    const long long start = ThreadMs();
    {
      const TCommandLimit close;
      sprites.clear();
    }
    const long long ms = ThreadMs() - start;
    if (ms > kCommandBudgetMs + kOverrunMs) Finding("closing past its limit (ms)", ms, kCommandBudgetMs + kOverrunMs);
  }
  return 0;
}
