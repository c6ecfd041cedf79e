// The control calls the add-control commands insert, and the names they propose.
#include <gtest/gtest.h>

#include <clocale>

#include "controlcall.h"
#include "controlinsertion.h"
#include "scriptliteral.h"
#include "lua/core/lua.h"
#include "lua/lib/lauxlib.h"

namespace {

// Pins down the text handling behind the add-control commands: proposing and checking variable
// names, checking the typed fields, and writing the GUI_ call that goes into the script. The field
// checks answer with a problem that names the field and carries a message, and test false when the
// input is accepted. The writers return finished script text, compared either byte for byte or by
// running it in a real Lua state and looking at what the called function received. Each Lua run
// opens its own state, so the locale one test switches is the only process-wide setting changed
// here, and that test puts it back.
TEST(ControlNames, ProposalSkipsEveryNameThatOccursAnywhereEvenInsideLongerWords) {
  // The lowest free number wins: text that holds only 002 still gets 001. Numbering does not
  // continue from the highest one in use.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", "gSliderCtrl_001"},
      {"gSliderCtrl_001 = GUI_Slider(...)", "gSliderCtrl_002"},
      {"x = gSliderCtrl_0015", "gSliderCtrl_002"},  // 001 occurs as a substring
      {"gSliderCtrl_002", "gSliderCtrl_001"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextFreeVariableName(c.text, "gSliderCtrl_"), c.expected) << c.text;

  // With 001 to 999 all taken the proposal must grow a digit. The %03d format pads to at least
  // three digits and does not cut longer numbers, so the next name ends in 1000.
  std::string all;
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "gSliderCtrl_%03d ", n);
    all += name;
  }
  EXPECT_EQ(NextFreeVariableName(all, "gSliderCtrl_"), "gSliderCtrl_1000");
}

// A letter, digit or underscore next to the match makes it part of a longer word, so a_speed and
// speed2 leave speed free. The bytes of a non-ASCII letter do not count as word characters, hence
// the last case is a use of speed.
TEST(ControlNames, NameCheckMatchesWholeWordsOnlyAndCaseSensitively) {
  struct Case {
    std::string text, name;
    bool used;
  } cases[] = {
      {"speedX = 1", "speed", false}, {"local speed=1", "speed", true}, {"x=speed", "speed", true},
      {"Speed = 1", "speed", false},  {"a_speed = 1", "speed", false},  {"speed2 = 1", "speed", false},
      {"(speed)", "speed", true},     {"", "speed", false},             {"\xC3\xA9speed", "speed", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsVariableNameUsed(c.text, c.name), c.used) << c.text;
}

// Reserved words are refused only as exact, whole words: Ends, endx and nil_ pass while end and
// nil do not. The word continue is refused along with them, and so are letters outside ASCII.
TEST(ControlNames, AVariableNameIsAnyScriptName) {
  for (const char* good : {"gTextureCtrl_001", "_", "_x9", "speed", "Ends", "endx", "nil_"})
    EXPECT_TRUE(IsScriptName(good)) << good;
  for (const char* bad : {"", "1st", "a b", "a-b", "a.b", "end", "nil", "continue", "while", "\xC3\xA9t\xC3\xA9"})
    EXPECT_FALSE(IsScriptName(bad)) << bad;
}

// Blanks around the number, a leading minus and a point with digits on just one side are accepted.
// A leading plus, hex, a decimal comma, an exponent without digits and the words inf and nan are
// not.
TEST(ControlCalls, RangeSliderFieldsMustBeNumbers) {
  for (const char* number : {"0", "0.5", "-2", " 10 ", "1e3", "2.5E-2", ".5", "5."}) EXPECT_TRUE(IsNumberLiteral(number)) << number;
  for (const char* other : {"", " ", "-", ".", "+1", "1e", "0x10", "x", "1,5", "1 2", "--1", "inf", "nan"})
    EXPECT_FALSE(IsNumberLiteral(other)) << other;
  EXPECT_FALSE(CheckSliderFields("0.5", "0", "100"));
  const struct {
    const char* value;
    const char* low;
    const char* high;
    const char* field;
  } refused[] = {{"", "0", "100", "Default value"}, {"abc", "0", "100", "Default value"},
                 {"1", "", "100", "Low Range"},    {"1", "0", "max", "High Range"}};
  // The message has to name the field at fault, by the label given in the last column.
  for (const auto& r : refused) {
    const std::string message = CheckSliderFields(r.value, r.low, r.high).message;
    EXPECT_NE(message.find(r.field), std::string::npos) << message;
  }
}

// The range must be strictly ascending, while the value may equal either end. The width must fit a
// 32-bit float too: -3e38 to 3e38 spans 6e38, above the float maximum of about 3.4e38, so it is
// refused although both ends fit; -3e38 to 0 passes.
TEST(ControlCalls, RangeSliderNeedsFiniteNumbersLowBelowHighAndTheValueBetween) {
  const struct {
    const char* value;
    const char* low;
    const char* high;
    TControlField field;  // kNone: accepted
  } cases[] = {
      {"0", "0", "100", TControlField::kNone},        {"100", "0", "100", TControlField::kNone},
      {"-1.5", "-2", "-1", TControlField::kNone},     {"5", "10", "0", TControlField::kLowRange},
      {"5", "5", "5", TControlField::kLowRange},      {"400", "0", "100", TControlField::kDefaultValue},
      {"-0.01", "0", "1", TControlField::kDefaultValue},
      // Not finite, or past a 32-bit float: the script reads 1e999 as infinity.
      {"5", "0", "1e999", TControlField::kHighRange},      {"5", "-1e999", "10", TControlField::kLowRange},
      {"1e999", "0", "10", TControlField::kDefaultValue},  {"5", "0", "1e39", TControlField::kHighRange},
      {"5", "-3e38", "3e38", TControlField::kHighRange},   {"5", "0", "3.4e38", TControlField::kNone},
      {"-1e38", "-3e38", "0", TControlField::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckSliderFields(c.value, c.low, c.high).field, c.field) << c.value << " in " << c.low << ".." << c.high;
  EXPECT_NE(CheckSliderFields("5", "10", "0").message.find("Low Range must be below the High Range"), std::string::npos);
  EXPECT_NE(CheckSliderFields("400", "0", "100").message.find("0 to 100"), std::string::npos);
  const std::string message = CheckSliderFields("5", "0", "1e999").message;
  EXPECT_NE(message.find("The High Range of a slider must be a finite number"), std::string::npos) << message;
  // The message quotes the field as typed, not the infinity it would be read as.
  EXPECT_NE(message.find("\"1e999\""), std::string::npos) << message;
}

TEST(ControlCalls, VariableNamesAreScriptNamesAndChoicesNeedRowsWithValues) {
  EXPECT_FALSE(CheckVariableName("gSliderCtrl_001"));
  for (const char* bad : {"my var", "", "1x", "end", "a\"b"}) {
    const TFieldProblem problem = CheckVariableName(bad);
    EXPECT_EQ(problem.field, TControlField::kVariableName) << bad;
    EXPECT_NE(problem.message.find("Variable name"), std::string::npos) << problem.message;
  }
  // Descriptions may hold anything, since they are written as string literals. A value goes in as
  // script text and must be one expression; commas inside braces, parentheses, strings or comments
  // do not split it.
  EXPECT_FALSE(CheckChoiceRows({{"Small", "1"}, {"Odd \" \\ ]] name", "kBlendNormal"}, {"Table", "{1, 2}"},
                                {"Call", "f(1, 2)"}, {"Text", "\"a, b\""}, {"Comment", "3 --[[ , ]]"}}));
  EXPECT_EQ(CheckChoiceRows({}).field, TControlField::kChoices);
  // A list of values: as the default it would stand before the label.
  for (const char* value : {"", "  ", "1 +", "1 --", "1}", "end", "{", "g,K", "1, 2", "1; 2", "f(1), 2"}) {
    // Rows are counted from 1 in the message. Each refused value would break the row written
    // around it: "1 --" turns the closing brace into a comment, and "1}" closes the row early.
    const TFieldProblem problem = CheckChoiceRows({{"Small", "1"}, {"Odd", value}});
    EXPECT_EQ(problem.field, TControlField::kChoices) << value;
    EXPECT_NE(problem.message.find("row 2"), std::string::npos) << problem.message;
  }
}

// The label (and the name, text or description) the script passes when it runs `call`.
std::string RunForLabel(const std::string& call) {
  // The stubs stand in for the GUI functions and record the label. Where a call carries a second
  // text it goes to gText, and a mismatch clears gLabel, so one returned string vouches for both.
  // Vec2 returns nothing, but a call in the middle of an argument list yields exactly one value,
  // nil, so the graph's label still arrives fifth.
  const std::string script =
      "function Vec2() end\n"
      "function GUI_Slider(v, l) gLabel = l end\n"
      "function GUI_PickTexture(n, l) gLabel = l; gText = n end\n"
      "function GUI_ColorPick(r, g, b, a, l) gLabel = l end\n"
      "function GUI_Doc(t, l) gLabel = l; gText = t end\n"
      "function GUI_Select(v, l, rows) gLabel = l; gText = rows[1] and rows[1].description end\n"
      "function GUI_Graph(v, lo, hi, k, l) gLabel = l end\n" +
      call + "\nif gText and gText ~= gLabel then gLabel = nil end\n";
  lua_State* L = lua_open();
  // Stays as the result when the call does not compile or stops with an error, which keeps that
  // apart from a call that ran with the wrong text.
  std::string label = "(did not run)";
  if (luaL_loadbuffer(L, script.data(), script.size(), "=call") == 0 && lua_pcall(L, 0, 0, 0) == 0) {
    lua_getglobal(L, "gLabel");
    // The explicit length keeps a zero byte inside the label from ending it. The copy is made
    // before lua_close, which frees the string.
    label = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1), lua_strlen(L, -1)) : "(not the same text)";
  }
  lua_close(L);
  return label;
}

// Labels, descriptions, names and texts of every kind read back as typed, whatever they
// hold.
TEST(ControlCalls, TextsAreWrittenAsLiteralsThatReadBackAsTyped) {
  // Each text is awkward for one of the literal forms: a long bracket drops a line break right
  // after its opening, and ends at an unpaired ]]. The last text needs its length of 5 to keep the
  // zero byte; the 9 behind it must not be drawn into the escape.
  const std::string odd[] = {"say \"hi\"", "back\\slash\\", "two\nlines", "ends ]]", "[[ nested ]] ok", "]",
                             "tab\tand \x01 byte", "\n leading", "caf\xC3\xA9", std::string("nul\0" "9", 5)};
  for (const std::string& text : odd) {
    const std::string calls[] = {
        SliderCallText("s", "1", text, "0", "2"),
        TextureCallText("t", text, text),
        ColorCallText("c", {1, 2, 3, 4}, text),
        DocCallText(text, text),
        ChoiceCallText("k", text, {{text, "1"}}, text),
        GraphCallText(TGraphType::kVec2, "g", text, {"0", "0", "0"}, {"1", "1", "1"}),
    };
    for (const std::string& call : calls) EXPECT_EQ(RunForLabel(call), text) << call;
  }
  // An unpaired ]] would end a long bracket early, so this description is quoted. In the next
  // check the brackets pair up and nest, so the long bracket stays.
  EXPECT_EQ(DocCallText("Sparks ]] here", "About"), "GUI_Doc(\n\t\"Sparks ]] here\",\n\t\"About\");\n");
  EXPECT_EQ(DocCallText("a [[b]] c", "About"), "GUI_Doc(\n\t[[a [[b]] c]],\n\t\"About\");\n");
  EXPECT_EQ(SliderCallText("s", "1", "say \"hi\"\n", "0", "2"), "s = GUI_Slider(\n\t1,\n\t\"say \\\"hi\\\"\\n\",\n\t0,2);\n\n");
  // Control bytes are written with three digits: \0019 reads as byte 1 and then a 9, whereas \19
  // would be the single byte 19.
  EXPECT_EQ(TextureCallText("t", "a\\b", "x\x01" "9"), "t = GUI_PickTexture(\"a\\\\b\",\"x\\0019\");\n\n");
}

// The literal a control's label is read from, read as the script's own lexer reads it.
TEST(ControlCalls, StringLiteralsReadAsTheLexerReadsThem) {
  const std::string literals[] = {
      "\"plain\"", "'single'", "\"it's\"", "'say \\'hi\\''", "\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\'\"",
      "\"\\65\\066\\0679\"", "\"\\x41\\x4a2\\xg\"", "\"\\q\\?\"", "\"a\\\nb\"", "\"\\0x\"", "\"\\255\"",
      "[[long]]", "[[\nfirst break dropped]]", "[[\r\nCR kept]]", "[[a [[b]] c]]", "[[]]", "\"\"", "[[x\n\ny]]",
      "\"caf\xC3\xA9\"",
  };
  // The expected value is not written down: Lua runs each literal and its result is the reference.
  // In "\65\066\0679", for example, a decimal escape takes at most three digits, so the text is
  // ABC9.
  for (const std::string& literal : literals) {
    const std::string script = "gLabel = " + literal;
    lua_State* L = lua_open();
    ASSERT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "=literal"), 0) << literal;
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << literal;
    lua_getglobal(L, "gLabel");
    const std::string value(lua_tostring(L, -1), lua_strlen(L, -1));
    lua_close(L);
    EXPECT_EQ(ReadStringLiteral(literal), value) << literal;
  }
  // The whole text must be exactly one literal. A trailing blank, a concatenation, a raw line
  // break inside quotes or an escape above 255 gives no value.
  for (const char* notOne : {"", "x", "\"open", "\"a\" .. \"b\"", "\"a\" ", "[[open", "\"\\256\"", "\"a\nb\"", "[[a]]]]", "5"})
    EXPECT_FALSE(ReadStringLiteral(notOne)) << notOne;
}

// A description with a CR is written quoted: the loader reads a file in text mode, which
// would take a CR before a line feed out of a long bracket.
TEST(ControlCalls, ADocDescriptionWithACrIsWrittenQuoted) {
  EXPECT_EQ(DocCallText("a\r\nb", "About"), "GUI_Doc(\n\t\"a\\r\\nb\",\n\t\"About\");\n");
  EXPECT_EQ(DocCallText("a\rb", "About"), "GUI_Doc(\n\t\"a\\rb\",\n\t\"About\");\n");
  // Without a CR the description keeps its long bracket, with the line break written raw.
  EXPECT_EQ(DocCallText("a\nb", "About"), "GUI_Doc(\n\t[[a\nb]],\n\t\"About\");\n");
}

// The endings differ by kind: slider, texture and blend mode calls are followed by a blank line,
// colour and doc calls by a single line break.
TEST(ControlCalls, EachKindWritesItsExactLayout) {
  EXPECT_EQ(SliderCallText("gSliderCtrl_001", "0.5", "Default Name", "0", "100"),
            "gSliderCtrl_001 = GUI_Slider(\n\t0.5,\n\t\"Default Name\",\n\t0,100);\n\n");
  EXPECT_EQ(TextureCallText("gTextureCtrl_001", "smoke.png", "Smoke"),
            "gTextureCtrl_001 = GUI_PickTexture(\"smoke.png\",\"Smoke\");\n\n");
  EXPECT_EQ(ColorCallText("gColorCtrl_001", {255, 127, 0, 255}, "Tint"),
            "gColorCtrl_001 = GUI_ColorPick(\n\t255,127,0,255,\n\t\"Tint\");\n");
  EXPECT_EQ(DocCallText("Sparks\nthat fly", "About"), "GUI_Doc(\n\t[[Sparks\nthat fly]],\n\t\"About\");\n");
  // The rows of this list are fixed and the first is the default. The last row keeps its comma and
  // a blank line follows, unlike the rows ChoiceCallText writes.
  EXPECT_EQ(BlendModeCallText("gBlendCtrl_001", "Blend"),
            "gBlendCtrl_001 = GUI_Select(\n\tkBlendNormal,\n\t\"Blend\",\n\t{\n"
            "\t\t{ description=\"Normal\", value=kBlendNormal},\n"
            "\t\t{ description=\"Additive Alpha\", value=kBlendAdditiveAlpha},\n"
            "\t\t{ description=\"Multiplicative\", value=kBlendMultiplicative},\n"
            "\t\t{ description=\"Subtractive\", value=kBlendSubtractive},\n"
            "\t\t{ description=\"Opaque\", value=kBlendOpaque},\n"
            "\n\t}\n);\n\n");
}

TEST(ControlCalls, ChoiceTakesTheFirstRowWhoseDescriptionMatchesTheDefaultIgnoringCase) {
  const std::vector<TChoiceRow> rows{{"Small", "1"}, {"Large", "2"}, {"large", "3"}};
  // LARGE matches both the second and the third row; the earlier one wins, so the default is 2.
  EXPECT_EQ(ChoiceCallText("gChoiceCtrl_001", "Size", rows, "LARGE"),
            "gChoiceCtrl_001 = GUI_Select(\n\t2,\n\t\"Size\",\n\t{\n"
            "\t\t{ description=\"Small\", value=1},\n"
            "\t\t{ description=\"Large\", value=2},\n"
            "\t\t{ description=\"large\", value=3}"
            "\n\t}\n);\n\n");
  EXPECT_EQ(ChoiceDefaultValue(rows, ""), "");
  EXPECT_EQ(ChoiceDefaultValue(rows, "No Default Set"), "");
  // The phrase is not reserved: it gives no default only because no row carries it, and a row
  // described that way is taken.
  EXPECT_EQ(ChoiceDefaultValue({{"No Default Set", "7"}}, "No Default Set"), "7");
  // Without a default the first argument is nil, so the call still compiles.
  EXPECT_EQ(ChoiceCallText("c", "L", {}, "No Default Set"), "c = GUI_Select(\n\tnil,\n\t\"L\",\n\t{\n\n\t}\n);\n\n");
}

// Each component is multiplied by 255 and cut to a whole number, so 0.5 gives 127. Components that
// are absent or cannot be read stay 0, while a selection without a Color call gives no value at
// all, which is not the same as four zeros.
TEST(ControlCalls, ColourSelectionGivesTheSwatchComponents) {
  struct Case {
    std::string selection;
    std::optional<std::array<int, 4>> rgba;
  } cases[] = {
      {"Color(1,0.5,0,1)", std::array{255, 127, 0, 255}},
      {"x = color( 0.2, 1 ,1,1)", std::array{51, 255, 0, 0}},  // blank before a comma stops the reading
      {"COLOR(1,1)", std::array{255, 255, 0, 0}},
      {"Color(abc)", std::array{0, 0, 0, 0}},
      {"Color(2,-0.5,0,0)", std::array{254, 129, 0, 0}},  // low 8 bits of 510 and -127
      {"Vec2(1,2)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromSelection(c.selection), c.rgba) << c.selection;
}

// Each component starts at its low end plus a share of its width: a half for the first, a third
// for the second, a quarter for the third. For Vec2 that is 1 + (3 - 1) / 2 = 2 and 2 + (8 - 2) /
// 3 = 4.
TEST(ControlCalls, GraphDefaultsLieAtHalfThirdAndQuarterOfEachRange) {
  const std::array<std::string, 3> none{"", "", ""};
  EXPECT_EQ(GraphCallText(TGraphType::kOrdinal, "g", "L", {"0", "", ""}, {"10", "", ""}),
            "g = GUI_Graph(\n\t{\n\t\t5.00,1000,\n\t\t5.00\n\t},\n\t0.00,\n\t10.00,\n\t{\n\t\t{5.00,time=0.0},\n\t\t"
            "{5.00,time=1000.0}\n\t},\n\t\"L\");\n\n");
  // Letters after a number do not change the result, and the low end may lie above the high one.
  EXPECT_EQ(GraphCallText(TGraphType::kOrdinal, "g", "L", {"10", "", ""}, {"0", "", ""}),
            GraphCallText(TGraphType::kOrdinal, "g", "L", {"10", "", ""}, {"0abc", "", ""}));
  EXPECT_EQ(GraphCallText(TGraphType::kVec2, "g", "L", {"1", "2", ""}, {"3", "8", ""}),
            "g = GUI_Graph(\n\t{\n\t\tVec2(2.00,4.00),1000,\n\t\tVec2(2.00,4.00)\n\t},\n\tVec2(1.00,2.00),\n\t"
            "Vec2(3.00,8.00),\n\n\t{\n\t\t{2.00,4.00,time=0.0},\n\t\t{2.00,4.00,time=1000.0}\n\t},\n\t\"L\");\n");
  EXPECT_EQ(GraphCallText(TGraphType::kVec3, "g", "L", {"0", "0", "0"}, {"12", "12", "12"}),
            "g = GUI_Graph(\n\t{\n\t\tVec3(6.00,4.00,3.00),1000,\n\t\tVec3(6.00,4.00,3.00)\n\t},\n\t"
            "Vec3(0.00,0.00,0.00),\n\tVec3(12.00,12.00,12.00),\n\t{\n\t\t{6.00,4.00,3.00,time=0.0},\n\t\t"
            "{6.00,4.00,3.00,time=1000.0}\n\t},\n\t\"L\");\n\n");
  const std::string colour =
      "g = GUI_Graph(\n\t{\n\t\tColor(0.5,0.5,0.5,0.5),1000,\n\t\tColor(0.5,0.5,0.5,0.5)\n\t},\n\tColor(0,0,0,0),\n\t"
      "Color(1,1,1,1),\n\t{\n\t\t{0.5,0.5,0.5,0.5,time=0.0},\n\t\t{0.5,0.5,0.5,0.5,time=1000.0}\n\t},\n\t\"L\");\n\n";
  EXPECT_EQ(GraphCallText(TGraphType::kColor, "g", "L", none, none), colour);
  // A colour graph ignores the range fields and writes the fixed range 0 to 1 with 0.5 as the
  // default.
  EXPECT_EQ(GraphCallText(TGraphType::kColor, "g", "L", {"5", "x", "9"}, {"1", "2", "3"}), colour);
}

TEST(ControlCalls, ColourSelectionReadsPointDecimalsUnderADecimalCommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(ColorFromSelection("Color(0.5,1,1,1)"), (std::array{127, 255, 255, 255}));
  // The middle of 0.5 and 1.5 is 1.00. Reading that stopped at the point would take 0 and 1 and
  // give a half, and locale-aware printing would write a comma.
  EXPECT_NE(GraphCallText(TGraphType::kOrdinal, "g", "L", {"0.5", "", ""}, {"1.5", "", ""}).find("\t1.00,1000"),
            std::string::npos);
  // The locale belongs to the whole process, so it is restored before the skip below can leave the
  // test.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(ControlCalls, TextureDefaultDropsEveryQuote) {
  // TextureCallText adds quotes of its own, so quotes left in the name would become part of it.
  EXPECT_EQ(WithoutQuotes("\"smoke.png\""), "smoke.png");
  EXPECT_EQ(WithoutQuotes("\"\""), "");
}

}  // namespace
