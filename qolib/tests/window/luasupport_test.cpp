// The support library's values and helper functions.
#include "scriptfixture.h"

namespace {

// Runs small scripts against the support library and reads the results back as text with Eval,
// since the library's functions live on the Lua side. The tests cover its constants, the helpers
// for colour, layout and style, and the functions that work on message queues and modal windows.
// Scripts put their results in globals, because locals are gone by the time C++ looks.
class SupportLibraryTest : public TScriptTest {};

TEST_F(SupportLibraryTest, ConstantsAndTables) {
  // Eval turns each value into text: a table shows its element count, so an empty queue reads
  // "table#0", and an unset global reads "nil".
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"LUA_PATH", "?;../?;../../?"}, {"kHAlignRight", "2"}, {"kVAlignBottom", "8"},
      {"kRadio", "2"},                {"kAllLayers", "-1"},  {"kCenter", "80000"},
      {"kMax", "160000"},             {"kDefault", "128"},   {"kPushButtonAlignment", "5"},
      {"kRadioButtonAlignment", "4"}, {"kUserMessageBase", "1000"}, {"kCommandOnly", "8"},
      {"kSliderPageDown", "12"},      {"kModalClosed", "6"}, {"kGameVersion", "version"},
      {"kHiscoreAnonymous", "hiscoreanon"}, {"gCurID", "100"}, {"gBeginGroup", "0"},
      {"gMessageQueue", "table#0"},   {"gReturnValue", "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.name), c.value) << c.name;
}

TEST_F(SupportLibraryTest, HelperFunctions) {
  // Color divides by 255 and takes alpha as 1 when it is left out, so 51 gives 0.2 and 102 gives
  // 0.4. Distribute splits the dialog's size into one part more than the count: 400 / 4 puts three
  // items at 100, 200 and 300, and 90 / 3 puts two at 30 and 60. GetTag looks in the table itself,
  // then the default style, then that style's parent, which gives 'own', 'big' and 'red'.
  // BeginGroup only returns a function; calling that sets the mark.
  Run("gDialogWidth = 400 gDialogHeight = 90 "
      "local c = Color(255, 0, 0) gColor = c[1] .. ',' .. c[2] .. ',' .. c[3] .. ',' .. c[4] "
      "local h = Color(0, 51, 255, 102) gHalf = h[2] .. ',' .. h[4] "
      "local f = FColor(0.5, 0.5, 0.5, 0.25) gF = f[1] .. ',' .. f[4] "
      "local d = DistributeX(3) gX = d[1] .. ',' .. d[2] .. ',' .. d[3] .. ' ' .. divisor "
      "local e = DistributeY(2) gY = e[1] .. ',' .. e[2] "
      "SetDefaultStyle({ font = 'big', parent = { colour = 'red' } }) "
      "gTag = GetTag({}, 'font') .. GetTag({}, 'colour') .. GetTag({ font = 'own' }, 'font') "
      "gNone = tostring(GetTag({}, 'absent')) "
      "Push('a') Push('b') gTop = gParent[1] Pop() gAfter = gParent[1] "
      "local t = {} ModalReturn(7) gReturn = gReturnValue gReturnValue = nil "
      "gGroup = type(BeginGroup()) BeginGroup()() gBegin = gBeginGroup");
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"gColor", "1,0,0,1"},  {"gHalf", "0.2,0.4"}, {"gF", "0.5,0.25"},   {"gX", "100,200,300 4"},
      {"gY", "30,60"},        {"gTag", "bigredown"}, {"gNone", "nil"},     {"gTop", "b"},
      {"gAfter", "a"},        {"gReturn", "7"},      {"gGroup", "function"}, {"gBegin", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.name), c.value) << c.name;
}

TEST_F(SupportLibraryTest, StylesAndGroupsApplyWhileATableIsBuilt) {
  RegisterFakeWidgets();
  Run("gSeen = {} function Creating(name, t) table.insert(gSeen, name .. ':' .. tostring(GetTag(t, 'font'))) end "
      "MakeDialog { SetStyle({ font = 'outer' }), Window { name='w', w=10, h=10,"
      "  AppendStyle({ size = 2 }), Text { name='t' }, BeginGroup(), Button { name='b' } }, Text { name='after' } }");
  // The button sits inside the window 'w', so the search has to go below the screen's own
  // children.
  TWindow* button = mScreen->FindWindowByName("b", -1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Eval("gCurrentDefaultStyle.font"), "nil") << "the style is restored after the dialog";
  EXPECT_EQ(Eval("gBeginGroup"), "0") << "the group start went to the next window";
}

TEST_F(SupportLibraryTest, FlushMessagesEmptiesTheQueues) {
  // Queued first, so that the flush has something to empty.
  mManager->SendScriptMessage(new TMessage(kMessageButton, "old", nullptr), nullptr);
  Run("return function() FlushMessages() gFlushed = table.getn(gMessageQueue) end");
  // The flush may suspend the script, so time is moved on until it ends. The limit of three keeps
  // a stuck script from hanging the test.
  for (int i = 0; i < 3 && mScript->IsSuspended(); ++i) Tick(1);
  EXPECT_EQ(Eval("gFlushed"), "0");
}

TEST_F(SupportLibraryTest, SwapToModalReplacesTheTopModalContents) {
  WriteAsset("first.lua", "MakeDialog { Window { name='first', w=10, h=10 } }");
  WriteAsset("second.lua", "MakeDialog { Window { name='second', w=20, h=20 } }");
  Run("PushModal('m') ReadFile('first.lua') SwapToModal('second.lua')");
  TModalWindow* top = mManager->GetTopModal();
  // Depth 1 is enough here, as both windows are built as direct children of the modal window.
  EXPECT_EQ(top->FindWindowByName("first", 1), nullptr);
  EXPECT_NE(top->FindWindowByName("second", 1), nullptr);
}

}  // namespace
