// FX sprites: their emitters, their animation steps per elapsed time, CreateFx placement
// (from an effect and from a script file) and the removal of finished effects from the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/clock.h"
#include "core/script/script.h"
#include "countedclock.h"
#include "fxsprite.h"
#include "testfolder.h"

namespace {

// Particles created per Update: one per call, so counts show the steps taken. Where the
// tick's limit is in play the limits' clock counts work (TCountedClock): a slow moment
// of the machine drops no step.
const char* const kOnePerStep = "SetNumParticles(100)\nfunction Update(s) CreateParticles(1) end\n";

TEST(FxSpriteAnimTask, StepsAreWhole12MsAtMostFour) {
  struct {
    u32 elapsed, steps;
  } cases[] = {{0, 0}, {11, 0}, {12, 1}, {23, 1}, {24, 2}, {47, 3}, {48, 4}, {60, 4}, {5000, 4}};
  for (auto c : cases) EXPECT_EQ(TFxSpriteAnimTask::StepCount(1000 + c.elapsed, 1000), c.steps) << c.elapsed;
  EXPECT_EQ(TFxSpriteAnimTask::StepCount(5, 0xFFFFFFF0u), 1u) << "across the wrap of the 32-bit time";
}

TEST(FxSpriteAnimTask, AnimateUpdatesEveryLiveEffectAndDropsTheRestOfTheTime) {
  const TCountedClock counted;  // the tick's limit counts work, not the machine's speed
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  TFxSpriteRef a = TFxSprite::Create(0, "", nullptr), b = TFxSprite::Create(0, "", nullptr);
  ASSERT_TRUE(a->SetEffect(kOnePerStep, &task, false));
  ASSERT_TRUE(b->SetEffect(kOnePerStep, &task, false));
  ASSERT_TRUE(b->SetEffect(kOnePerStep, &task, false)) << "a second load";
  EXPECT_EQ(task.GetSpriteCount(), 2u) << "registered once each";

  clock.SetTime(1030);  // 2 steps, 6 ms dropped
  task.Animate();
  EXPECT_EQ(a->GetSystem().GetParticleCount(), 2u);
  clock.SetTime(1041);  // 11 ms: nothing, and lost
  task.Animate();
  EXPECT_EQ(a->GetSystem().GetParticleCount(), 2u);
  clock.SetTime(1141);  // 100 ms: capped at 4
  task.Animate();
  EXPECT_EQ(a->GetSystem().GetParticleCount(), 6u);
  EXPECT_EQ(b->GetSystem().GetParticleCount(), 6u);

  b.reset();  // the task keeps no sprite alive
  a->GetSystem().Done();
  clock.SetTime(1200);
  task.Animate();
  EXPECT_EQ(task.GetSpriteCount(), 0u) << "gone and finished sprites leave the task";
  EXPECT_EQ(a->GetSystem().GetParticleCount(), 6u) << "a finished effect is not stepped";
}

TEST(FxSprite, AnEmptySpecLoadsNothingAndAFailedLoadRegistersNothing) {
  TClock clock;
  TFxSpriteAnimTask task(&clock);
  TFxSpriteRef s = TFxSprite::Create(0, "", nullptr);
  EXPECT_TRUE(s->SetEffect("", &task, true));
  EXPECT_FALSE(s->SetEffect("missing/effect.lua", &task, false));
  EXPECT_EQ(task.GetSpriteCount(), 0u);
  EXPECT_EQ(s->GetSpec().Length(), 0);
}

TEST(FxSprite, DrawingGivesTheScriptItsLocusAndUpFromTheTransform) {
  TSpriteRef root = TFxSpriteSpider::Create(0);
  TFxSpriteRef s = TFxSprite::Create(0, "", nullptr);
  EXPECT_EQ(s->GetLocus().x, 400);
  EXPECT_EQ(s->GetLocus().y, 300);
  s->GetDrawSpec().mMatrix[2] = TVec3(30, 40, 1);
  root->AddChild(s);
  root->GetDrawSpec().mMatrix[2] = TVec3(100, 200, 1);
  root->Draw(TDrawSpec(), u32(-1));
  EXPECT_EQ(s->GetLocus().x, 130);
  EXPECT_EQ(s->GetLocus().y, 240);
  EXPECT_EQ(s->GetUp().x, 0);
  EXPECT_EQ(s->GetUp().y, -1);
}

TEST(FxSprite, CreateFxPlacesTheChildUnderItsParentByTableFields) {
  TFxSpriteRef parent = TFxSprite::Create(0, "", nullptr);
  parent->GetSystem().GetScript()->DoLuaString(
      "CreateFx{spec = \"SetNumParticles(3)\", x = 25, y = -40, layer = -1.7}\n"
      "CreateFx{spec = \"SetNumParticles(2)\"}\n");
  const auto& children = parent->GetChildren();
  ASSERT_EQ(children.size(), 2u);
  // Sorted by layer: the -1 child first.
  auto* first = static_cast<TFxSprite*>(children[0].get());
  auto* second = static_cast<TFxSprite*>(children[1].get());
  EXPECT_EQ(first->GetLayer(), -1) << "truncated toward zero";
  EXPECT_EQ(first->GetDrawSpec().mMatrix[2].x, 25);
  EXPECT_EQ(first->GetDrawSpec().mMatrix[2].y, -40);
  EXPECT_EQ(std::string(first->GetSpec().CStr()), "SetNumParticles(3)");
  EXPECT_EQ(second->GetLayer(), 0);
  EXPECT_EQ(second->GetDrawSpec().mMatrix[2].x, 0);
  EXPECT_EQ(second->GetDrawSpec().mMatrix[2].y, 0);
  EXPECT_TRUE(first->IsA(TFxSprite::ClassId()));
  EXPECT_TRUE(first->IsA(TSprite::ClassId()));
}

TEST(FxSprite, RunFxScriptPlacesAFilesEffectsUnderTheParentItNames) {
  const TTestFolder folder;
  const std::filesystem::path file = folder.Dir() / "runfx.lua";
  struct Case {
    const char* label;
    std::string text;  // empty: no file
    bool ran;
    size_t children;
  };
  const Case cases[] = {
      {"places under gParent",
       "if type(gParent) ~= 'userdata' then error('no parent') end\n"
       "CreateFx{spec = \"SetNumParticles(3)\", x = 5, y = 6}\n",
       true, 1},
      {"fails after a placement", "CreateFx{spec = \"SetNumParticles(3)\"}\nnosuch()\n", false, 1},
      {"does not compile", "CreateFx{spec = \"a\"\n", false, 0},
      {"no file", "", false, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (!c.text.empty()) std::ofstream(file, std::ios::binary) << c.text;
    TSpriteRef root = TFxSpriteSpider::Create(0);
    EXPECT_EQ(RunFxScript(root, ("::" + file.string()).c_str()), c.ran) << c.label;
    ASSERT_EQ(root->GetChildren().size(), c.children) << c.label;
    if (c.children == 0) continue;
    const TVec3 position = root->GetChildren()[0]->GetDrawSpec().mMatrix[2];
    if (c.ran) {
      EXPECT_EQ(TVec2(position.x, position.y), TVec2(5, 6)) << c.label;
    }
  }
  std::filesystem::remove(file);
}

TEST(FxSprite, AFinishedEffectLeavesItsParentAfterTheWalkWithoutSkippingItsSibling) {
  TSpriteRef root = TFxSpriteSpider::Create(0);
  TFxSpriteRef done = TFxSprite::Create(0, "", nullptr), next = TFxSprite::Create(0, "", nullptr);
  next->GetDrawSpec().mMatrix[2] = TVec3(7, 9, 1);
  root->AddChild(done);
  root->AddChild(next);
  done->GetSystem().Done();
  root->Draw(TDrawSpec(), u32(-1));
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0], next);
  EXPECT_EQ(next->GetLocus().x, 7) << "the sibling after the finished one was drawn";
  EXPECT_EQ(done->GetParent(), nullptr);
}

}  // namespace

namespace {

TEST(FxSprite, AnEffectThatRunsTooLongIsNotSteppedUntilItLoadsAgain) {
  const TCountedClock counted;  // the tick's limit counts work, not the machine's speed
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  TFxSpriteRef s = TFxSprite::Create(0, "", nullptr);
  EXPECT_FALSE(s->SetEffect("SetNumParticles(100)\nwhile true do end\n", &task, false)) << "a load that loops";
  EXPECT_EQ(task.GetSpriteCount(), 0u);

  ASSERT_TRUE(s->SetEffect("SetNumParticles(100)\nfunction Update(s) while true do end end\n", &task, true));
  EXPECT_EQ(task.GetSpriteCount(), 1u);
  clock.SetTime(1048);
  task.Animate();
  EXPECT_EQ(task.GetSpriteCount(), 0u) << "an Update that loops";

  ASSERT_TRUE(s->SetEffect(kOnePerStep, &task, true));
  clock.SetTime(1096);
  task.Animate();
  EXPECT_EQ(s->GetSystem().GetParticleCount(), 4u) << "mended, it is stepped again";
}

}  // namespace

namespace {

// One tick's steps of every effect share one limit, and each Update call has a limit of
// its own inside it: an effect whose Update never ends is stopped when its own call passes
// its limit, though it is not the first of the tick, and the rest of the tick steps the
// effects after it.
TEST(FxSpriteAnimTask, AnUpdateCallPastItsOwnLimitIsStoppedWhereverItsTurnFalls) {
  const TCountedClock counted;  // the tick's limit counts work, not the machine's speed
  TClock clock;
  clock.SetTime(1000);
  TFxSpriteAnimTask task(&clock);
  TFxSpriteRef before = TFxSprite::Create(0, "", nullptr), looping = TFxSprite::Create(0, "", nullptr),
               after = TFxSprite::Create(0, "", nullptr);
  ASSERT_TRUE(before->SetEffect(kOnePerStep, &task, false));
  ASSERT_TRUE(looping->SetEffect("SetNumParticles(100)\nfunction Update(s) while true do end end\n", &task, false));
  ASSERT_TRUE(after->SetEffect(kOnePerStep, &task, false));

  clock.SetTime(1048);
  task.Animate();
  EXPECT_EQ(before->GetSystem().GetParticleCount(), 4u) << "the first turn";
  EXPECT_EQ(task.GetSpriteCount(), 2u) << "the looping effect's own call ran past its limit: stopped";
  EXPECT_EQ(after->GetSystem().GetParticleCount(), 4u) << "the rest of the tick reached the next effect";

  clock.SetTime(1096);
  task.Animate();
  EXPECT_EQ(after->GetSystem().GetParticleCount(), 8u);
  EXPECT_EQ(before->GetSystem().GetParticleCount(), 8u);
}

}  // namespace
