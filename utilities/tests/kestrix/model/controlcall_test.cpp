// Control calls in script text: finding a control's call by its label, reading its
// literal arguments and rewriting them, kind by kind; slider maths; the custom-colour
// codec; all of it also under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <locale.h>

#include "builtineffect.h"
#include "choicecall.h"
#include "colorcall.h"
#include "controlinsertion.h"
#include "controlcall.h"
#include "customcolors.h"
#include "effecttemplate.h"
#include "neweffectfiles.h"
#include "numbertext.h"
#include "slidercall.h"
#include "slidermath.h"
#include "texturecall.h"

namespace {

// --- call lookup -------------------------------------------------------------------

TEST(ControlCallLookup, FindsTheFirstCallWhoseLabelArgumentIsTheLabel) {
  // The expected position is the first place where `at` occurs in the text. That is why calls in
  // one row carry different first arguments, such as GUI_Slider(1 and GUI_Slider(2: a shared
  // beginning would point at the wrong call. `kind` is a reference to one of the shared kind
  // constants, not a copy.
  struct Case {
    const TControlKind& kind;
    const char* text;
    const char* label;
    const char* at;  // the text from the expected call on; null: not found
  } cases[] = {
      {kSliderKind, "a = GUI_Slider(0.5, \"Speed\", 0, 10);", "Speed", "GUI_Slider(0.5"},
      // The whole label: "Size" is not "Size Max", whichever call comes first.
      {kSliderKind, "a = GUI_Slider(1, \"Size Max\", 0, 9);\nb = GUI_Slider(2, \"Size\", 0, 9);", "Size", "GUI_Slider(2"},
      {kSliderKind, "a = GUI_Slider(1, \"Size\", 0, 9);\nb = GUI_Slider(2, \"Size Max\", 0, 9);", "Size Max", "GUI_Slider(2"},
      // Two calls on one line: the first one closes before B.
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9); b = GUI_Slider(2, \"B\", 0, 9);", "B", "GUI_Slider(2"},
      // A call ends at its own ")", with or without a ";" behind it.
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9)\nb = GUI_Slider(2, \"B\", 0, 9);", "B", "GUI_Slider(2"},
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9)", "A", "GUI_Slider(1"},
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9);", "B", nullptr},
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, (9);", "A", nullptr},  // its parentheses never close
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9];", "A", nullptr},
      {kSliderKind, "a = GUI_Slider(1, \"A\", 0, 9);", "", nullptr},
      {kSliderKind, "a = GUI_slider(1, \"A\", 0, 9);", "A", nullptr},  // case-sensitive
      // A label that is part of the call's name is looked for after the "(" only.
      {kTextureKind, "a = GUI_PickTexture(\"smoke\",\"Smoke\"); b = GUI_PickTexture(\"spark\",\"Texture\");", "Texture",
       "GUI_PickTexture(\"spark"},
      {kSliderKind, "a = GUI_Slider(1, \"Speed\", 0, 9); b = GUI_Slider(2, \"Slider\", 0, 9);", "Slider", "GUI_Slider(2"},
      {kChoiceKind, "a = GUI_Select(1, \"Mode\", {}); b = GUI_Select(2, \"Select\", {});", "Select", "GUI_Select(2"},
      {kColorKind, "a = GUI_ColorPick(1,2,3,4, \"Tint\"); b = GUI_ColorPick(5,6,7,8, \"Color\");", "Color",
       "GUI_ColorPick(5"},
      {kDocKind, "GUI_Doc([[a]], \"About\"); GUI_Doc([[b]], \"Doc\");", "Doc", "GUI_Doc([[b"},
      // Calls in comments and strings are not calls; nor is a name that ends with the call's.
      {kSliderKind, "-- GUI_Slider(x, \"A\")\na = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "--[[ GUI_Slider(x, \"A\");\n]] a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "--[[ [[ ]] GUI_Slider(x, \"A\"); ]] a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "print(\"GUI_Slider(x, \\\"A\\\")\") a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "s = 'GUI_Slider(x, \"A\")' a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "s = [[GUI_Slider(x, \"A\")]] a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "MyGUI_Slider(x, \"A\"); a = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "-- GUI_Slider(x, \"A\")", "A", nullptr},
      // The loader skips a first line starting with "#"; only the first line.
      {kSliderKind, "#!/bin/run GUI_Slider(x, \"A\")\na = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      {kSliderKind, "#x = GUI_Slider(1, \"A\", 0, 9);", "A", nullptr},
      {kSliderKind, " #\na = GUI_Slider(1, \"A\", 0, 9);", "A", "GUI_Slider(1"},
      // Fields of other tables and functions being defined are not the control's call.
      {kSliderKind, "o.GUI_Slider(1, \"A\", 0, 9); o:GUI_Slider(1, \"A\", 0, 9); GUI_Slider(2, \"A\", 0, 9);", "A",
       "GUI_Slider(2"},
      {kSliderKind, "function GUI_Slider(v, A) end\nlocal function GUI_Slider(v, A) end GUI_Slider(2, \"A\", 0, 9);", "A",
       "GUI_Slider(2"},
      {kSliderKind, "s = \"x\" .. GUI_Slider(2, \"A\", 0, 9);", "A", "GUI_Slider(2"},
      {kSliderKind, "s = GUI_Slider (2, \"A\", 0, 9);", "A", nullptr},  // the "(" follows the name directly
      // A ")" or ");" inside a string or a comment does not close the call.
      {kDocKind, "GUI_Doc([[call f(x); then g(y)]], \"Help\");", "Help", "GUI_Doc("},
      {kSliderKind, "GUI_Slider(1, -- a bound);\n \"A\", 0, 9);", "A", "GUI_Slider("},
      // Only the label argument counts: the label as text in a value, a row, a name or a
      // bound of an earlier call of the kind is not that call's label.
      {kSliderKind, "gX = GUI_Slider(5, \"Speed\", 0, 10);\ngY = GUI_Slider(1, \"5\", 0, 10);", "5", "GUI_Slider(1"},
      {kSliderKind, "gX = GUI_Slider(1, \"Speed\", 0, 10);\ngY = GUI_Slider(2, \"0\", 0, 10);", "0", "GUI_Slider(2"},
      {kChoiceKind,
       "m = GUI_Select(1, \"Mode\", {{description=\"Glow\", value=1}});\n"
       "g = GUI_Select(2, \"Glow\", {{description=\"On\", value=2}});",
       "Glow", "GUI_Select(2"},
      {kChoiceKind, "m = GUI_Select(\"Glow\", \"Mode\", {}); g = GUI_Select(2, \"Glow\", {});", "Glow", "GUI_Select(2"},
      {kTextureKind, "a = GUI_PickTexture(\"Smoke\", \"Fire\"); b = GUI_PickTexture(\"spark\", \"Smoke\");", "Smoke",
       "GUI_PickTexture(\"spark"},
      {kColorKind, "a = GUI_ColorPick(f(\"Glow\"),2,3,4, \"Tint\"); b = GUI_ColorPick(5,6,7,8, \"Glow\");", "Glow",
       "GUI_ColorPick(5"},
      {kColorKind, "a = GUI_ColorPick(1,2,3,4, \"Tint\", \"Glow\"); b = GUI_ColorPick(5,6,7,8, \"Glow\");", "Glow",
       "GUI_ColorPick(5"},
      {kDocKind, "GUI_Doc(\"See Speed\", \"Help\"); GUI_Doc([[x]], \"See Speed\");", "See Speed", "GUI_Doc([[x"},
      {kGraphKind, "GUI_Graph({1}, 0, 1, {{1,time=\"Size\"}}, \"Speed\"); GUI_Graph({2}, 0, 1, {}, \"Size\");", "Size",
       "GUI_Graph({2"},
      // The label as the lexer reads the literal: either quote, escapes, long brackets, and
      // comments around it.
      {kSliderKind, "GUI_Slider(1, 'It\\'s', 0, 9);", "It's", "GUI_Slider("},
      {kSliderKind, "GUI_Slider(1, \"\\65\\x42C\\t\", 0, 9);", "ABC\t", "GUI_Slider("},
      {kSliderKind, "GUI_Slider(1, [[\nWide [[one]] ]], 0, 9);", "Wide [[one]] ", "GUI_Slider("},
      {kSliderKind, "GUI_Slider(1, --[[ label ]] \"A\" -- the label\n, 0, 9);", "A", "GUI_Slider("},
      {kSliderKind, "GUI_Slider(1, \"A\\0B\", 0, 9);", "A", "GUI_Slider("},  // the control's label ends at a NUL
      // Anything but one string literal is no label the text can tell.
      {kSliderKind, "GUI_Slider(1, \"A\" .. \"B\", 0, 9);", "AB", nullptr},
      {kSliderKind, "GUI_Slider(1, \"A\" .. \"B\", 0, 9);", "A", nullptr},
      {kSliderKind, "GUI_Slider(1, (\"A\"), 0, 9);", "A", nullptr},
      {kSliderKind, "GUI_Slider(1, \"\\300\", 0, 9);", "\300", nullptr},  // the lexer refuses the escape
      {kSliderKind, "GUI_Slider(\"A\");", "A", nullptr},  // no label argument
      {kColorKind, "GUI_ColorPick(1,2,\"Tint\"); a = {1,2,3}", "Tint", nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const TControlCall call = FindControlCall(text, c.kind, c.label);
    // A missing call counts as -1 on both sides, so one comparison covers a wrong position, a call
    // that was missed and a call that should not have been found.
    const long expected = c.at ? long(text.find(c.at)) : -1L;
    EXPECT_EQ(call.Found() ? long(call.start) : -1L, expected) << text << " / " << c.label;
    if (call.Found()) {
      // `end` is the index of the closing parenthesis itself, not the position after it.
      EXPECT_EQ(text[call.end], ')') << text;
    }
  }
}

TEST(ControlCallLookup, EndsOnALongTextWithManyCallsAndNoMatch) {
  std::string text;
  // The labels L0 to L19999 are all different and many begin alike, so L1999 must not pass for
  // L19999. The first search has to reject every call, and the second succeeds only at the last
  // one.
  for (int i = 0; i < 20000; ++i) text += "GUI_Slider(1, \"L" + std::to_string(i) + "\", 0, 1);\n";
  EXPECT_FALSE(FindControlCall(text, kSliderKind, "missing").Found());
  EXPECT_TRUE(FindControlCall(text, kSliderKind, "L19999").Found());
}

// Controls with one label each edit a call of their own: the n-th control with a label
// edits the n-th call with it.
TEST(ControlCallLookup, TheNthControlWithALabelFindsTheNthCallWithIt) {
  // Both calls have the same label and differ only in their first argument, which lets the table
  // tell which of them was found.
  const std::string twice = "a = GUI_Slider(1, \"Default Name\", 0, 9);\nb = GUI_Slider(2, \"Default Name\", 0, 9);";
  const std::string sizes = "a = GUI_Slider(1, \"Size Max\", 0, 9);\nb = GUI_Slider(2, \"Size\", 0, 9);";
  // The outer call starts first in the text, so it counts as the first call with the label and the
  // one inside its first argument as the second.
  const std::string nested = "a = GUI_Slider(GUI_Slider(3, \"L\", 0, 9), \"L\", 0, 9);";
  // `text` is a reference. The loop row passes a literal, and brace initialisation keeps that
  // temporary string alive as long as `cases`; a constructor taking the reference would not.
  const struct {
    const std::string& text;
    std::vector<std::string> labels;  // of the controls, in the order they are built
    std::vector<const char*> calls;   // the text each control's call starts with
  } cases[] = {
      {twice, {"Default Name", "Default Name"}, {"GUI_Slider(1", "GUI_Slider(2"}},
      {sizes, {"Size Max", "Size"}, {"GUI_Slider(1", "GUI_Slider(2"}},
      // One call run three times (in a loop) builds three controls: all edit it.
      {"for i = 1, 3 do GUI_Slider(1, \"L\", 0, 9) end", {"L", "L", "L"}, {"GUI_Slider(1", "GUI_Slider(1", "GUI_Slider(1"}},
      {nested, {"L", "L"}, {"GUI_Slider(GUI", "GUI_Slider(3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> earlier;
    for (size_t i = 0; i < c.labels.size(); ++i) {
      // The occurrence is worked out from the labels of the controls built earlier, so the label
      // is appended only afterwards; in the other order a control would count itself. In the
      // `sizes` row "Size" has no earlier namesake, although "Size Max" came before it.
      const TCallRef ref{c.labels[i], CallOccurrence(earlier, c.labels[i])};
      earlier.push_back(c.labels[i]);
      const TControlCall call = FindNthControlCall(c.text, kSliderKind, ref);
      ASSERT_TRUE(call.Found()) << c.text << " control " << i;
      // Compares only as many characters as the expected beginning has, starting at the position
      // of the call that was found.
      EXPECT_EQ(c.text.compare(call.start, std::strlen(c.calls[i]), c.calls[i]), 0) << c.text << " control " << i;
    }
  }
  // An occurrence number does not make up for a missing label: the two "Default Name" calls are
  // not offered instead.
  EXPECT_FALSE(FindNthControlCall(twice, kSliderKind, TCallRef{"Other", 1}).Found());
}

// A label with a quote or a backslash stands escaped in its literal: its call is found.
TEST(ControlCallLookup, ALabelIsFoundAsTheQuotedLiteralWritesIt) {
  const std::string text = "a = GUI_Slider(1, \"say \\\"hi\\\" \\\\ now\", 0, 9);";
  const TControlCall call = FindControlCall(text, kSliderKind, "say \"hi\" \\ now");
  ASSERT_TRUE(call.Found()) << text;
  // `label` and `labelEnd` enclose the literal as it stands in the script, with its quotes and
  // escapes; `labelEnd` is the position after the closing quote.
  EXPECT_EQ(text.substr(call.label, call.labelEnd - call.label), "\"say \\\"hi\\\" \\\\ now\"");
  EXPECT_EQ(FindSliderCall(text, "say \"hi\" \\ now").max, 9);
}

TEST(ControlKinds, IdRangesFollowOneAnotherAndIndexFromTheFirstId) {
  // The kinds are listed in the order of their ids. A new kind has to be entered at its place in
  // that order, or the check for neighbouring ranges fails.
  const TControlKind* kinds[] = {&kSliderKind, &kTextureKind, &kChoiceKind, &kColorKind, &kDocKind, &kGraphKind};
  // Each range begins right after the one before, so no id belongs to two kinds and none in
  // between belongs to no kind.
  for (size_t i = 1; i < std::size(kinds); ++i) EXPECT_EQ(kinds[i]->firstId, kinds[i - 1]->lastId + 1);
  EXPECT_EQ(kSliderKind.firstId, 22050);
  EXPECT_EQ(kGraphKind.lastId, 22350);
  // The last id is part of its range: 22250 is still a colour control, while 22251 already starts
  // the ids of the next kind.
  EXPECT_TRUE(kColorKind.Owns(22250));
  EXPECT_FALSE(kColorKind.Owns(22251));
  // Indexes count from 0, so index 2 for 22103 puts the first texture id at 22101, directly after
  // the slider range.
  EXPECT_EQ(kTextureKind.IndexOf(22103), 2);
}

// --- slider ------------------------------------------------------------------------

TEST(SliderCall, ReadsValueAndBounds) {
  // Value and bounds come from the literal number at the start of their argument. Nothing is
  // evaluated: `2 * k` gives 2, and a name or a function call gives 0. A bound that is missing
  // altogether also gives 0.
  struct Case {
    const char* text;
    float value, min, max;
    // Rows that test something other than the label leave this out.
    const char* label = "Speed";
  } cases[] = {
      {"GUI_Slider(0.5, \"Speed\", 0, 10);", 0.5f, 0, 10},
      {"GUI_Slider(\n\t\t2.5,\n\t\t\"Speed\",\n\t\t0,\n\t\t3.0);", 2.5f, 0, 3},
      {"GUI_Slider(x, \"Speed\", -1, 2 * k);", 0, -1, 2},  // names read as 0, expressions as their leading number
      {"GUI_Slider(1, \"Speed\", lo, hi);", 1, 0, 0},
      {"GUI_Slider(1e2, \"Speed\", 1\n0, 20);", 100, 10, 20},  // line feeds inside a bound are dropped
      // The bounds are the third and fourth arguments, whatever the first two hold.
      {"GUI_Slider(math.min(0.5, 1), \"Speed\", 2, 10);", 0, 2, 10},
      {"GUI_Slider(0.5, \"Speed\" --[[ a, b ]], 2, 10);", 0.5f, 2, 10},
      {"GUI_Slider(0.5, \"Speed\", f(1, 2), 10);", 0.5f, 0, 10},
      {"GUI_Slider(0.5, \"Speed\");", 0.5f, 0, 0},
      {"GUI_Slider(--[[ v ]] 0.5, \"Speed\", -- low\n 2, 10);", 0.5f, 2, 10},  // comments before a number
      // A comma inside the label is no argument's end.
      {"GUI_Slider(0.5, \"Speed, fast\", 2, 10);", 0.5f, 2, 10, "Speed, fast"},
      {"GUI_Slider(0.5, 'a, b', 2, 10); GUI_Slider(1.5, [[a, b]], 3, 9);", 0.5f, 2, 10, "a, b"},
  };
  for (const Case& c : cases) {
    const TSliderCall slider = FindSliderCall(c.text, c.label);
    // Without a call the three numbers mean nothing, so the test stops here before comparing them.
    ASSERT_TRUE(slider.call.Found()) << c.text;
    EXPECT_FLOAT_EQ(slider.value, c.value) << c.text;
    EXPECT_FLOAT_EQ(slider.min, c.min) << c.text;
    EXPECT_FLOAT_EQ(slider.max, c.max) << c.text;
  }
}

TEST(SliderCall, RewriteWritesTheValueOnItsOwnLineAndKeepsEverythingElse) {
  // The new value goes on a line of its own behind one tab, with two decimals. Only the text
  // between the parenthesis and the first comma is replaced, so the spacing and line breaks after
  // that comma stay as they were. Rounding can lengthen the number: 9.999 is written as 10.00.
  struct Case {
    const char* text;
    const char* label;
    float value;
    const char* expected;
  } cases[] = {
      {"s = GUI_Slider(0.5, \"Speed\", 0, 10);\n", "Speed", 0.75f, "s = GUI_Slider(\n\t0.75, \"Speed\", 0, 10);\n"},
      {"s = GUI_Slider(\n\t\t0.5,\n\t\t\"Speed\",\n\t\t0,10);", "Speed", 3, "s = GUI_Slider(\n\t3.00,\n\t\t\"Speed\",\n\t\t0,10);"},
      {"GUI_Slider(1, \"A\", 0, 9); GUI_Slider(2, \"B\", 0, 9); -- end", "B", -0.01f,
       "GUI_Slider(1, \"A\", 0, 9); GUI_Slider(\n\t-0.01, \"B\", 0, 9); -- end"},
      {"GUI_Slider(1, \"A\", 0, 9);", "A", 9.999f, "GUI_Slider(\n\t10.00, \"A\", 0, 9);"},
      {"GUI_Slider(1, \"Speed\", 0, 9); GUI_Slider(2, \"Speed, fast\", 0, 9);", "Speed, fast", 4,
       "GUI_Slider(1, \"Speed\", 0, 9); GUI_Slider(\n\t4.00, \"Speed, fast\", 0, 9);"},
  };
  for (const Case& c : cases) {
    const TSliderCall slider = FindSliderCall(c.text, c.label);
    // The rewrite returns a new text, or nothing when it is refused. The positions in
    // `slider.call` belong to the old text, so a further edit needs a new search.
    const auto rewritten = RewriteSliderValue(c.text, slider.call, c.value);
    ASSERT_TRUE(rewritten) << c.text;
    EXPECT_EQ(*rewritten, c.expected);
  }
}

// The add-slider dialog's call with a comma in its label goes in, and its control finds
// it and edits it.
TEST(SliderCall, ALabelHoldingACommaIsInsertedAndEdited) {
  // The script already has a slider called "Speed", which is how the new label begins. Reading
  // labels only up to a comma would confuse the two.
  const std::string script = "SetNumParticles(10)\ns = GUI_Slider(1, \"Speed\", 0, 9);\n";
  const std::string call = SliderCallText("gS", "0.5", "Speed, fast", "0", "10");
  // The check answers with an empty text when the call may go in. It is given the same place and
  // call as the insertion that follows.
  EXPECT_EQ(CheckControlInsertion(script, 0, 0, "", call, kSliderKind, "Speed, fast"), "");
  const std::string inserted = TextWithControlCall(script, 0, 0, "", call);
  const TSliderCall slider = FindSliderCall(inserted, "Speed, fast");
  ASSERT_TRUE(slider.call.Found()) << inserted;
  EXPECT_FLOAT_EQ(slider.value, 0.5f);
  EXPECT_FLOAT_EQ(slider.max, 10);
  const auto edited = RewriteSliderValue(inserted, slider.call, 7.5f);
  ASSERT_TRUE(edited);
  // Only 0.5 became 7.50. The comma in the label did not move the end of the first argument, and
  // the script behind the call is the original one.
  EXPECT_EQ(*edited, "gS = GUI_Slider(\n\t7.50,\n\t\"Speed, fast\",\n\t0,10);\n\n" + script);
  EXPECT_FLOAT_EQ(FindSliderCall(*edited, "Speed, fast").value, 7.5f);
  EXPECT_FLOAT_EQ(FindSliderCall(*edited, "Speed").value, 1) << "the other slider keeps its value";
  // The beginning of a label up to its comma is not a label of its own.
  EXPECT_FALSE(FindSliderCall(*edited, "Speed,").call.Found());
}

TEST(SliderCall, ASliderLabelledLikeItsCallReadsItsOwnBounds) {
  // The label also occurs in the name GUI_Slider. Matching it there would count the arguments from
  // the wrong place and read the wrong bounds.
  const TSliderCall slider = FindSliderCall("s = GUI_Slider(5, \"Slider\", 0, 10);", "Slider");
  ASSERT_TRUE(slider.call.Found());
  EXPECT_FLOAT_EQ(slider.value, 5);
  EXPECT_FLOAT_EQ(slider.min, 0);
  EXPECT_FLOAT_EQ(slider.max, 10);
}

// Every rewrite replaces the first argument only, up to its comma outside brackets,
// strings and comments; the result compiles wherever the original did, and writing the
// old first argument back gives the original text.
TEST(ControlCallRewrite, TheFirstArgumentEndsAtItsOwnComma) {
  // `with` is written exactly as given. The line feed and tab in front of some values are
  // therefore part of the row and are not added by RewriteFirstArgument.
  struct Case {
    const TControlKind& kind;
    const char* text;
    const char* label;
    const char* with;
    const char* expected;
  } cases[] = {
      {kSliderKind, "s = GUI_Slider(math.min(0.5, 1), \"Speed\", 0, 10);", "Speed", "\n\t0.75",
       "s = GUI_Slider(\n\t0.75, \"Speed\", 0, 10);"},
      {kSliderKind, "s = GUI_Slider( -- speed, in px\n 0.5, \"Speed\", 0, 10);", "Speed", "\n\t0.75",
       "s = GUI_Slider(\n\t0.75, \"Speed\", 0, 10);"},
      {kSliderKind, "s = GUI_Slider(--[[ a, b ]] 0.5, \"Speed\", 0, 10);", "Speed", "\n\t1.00",
       "s = GUI_Slider(\n\t1.00, \"Speed\", 0, 10);"},
      {kTextureKind, "t = GUI_PickTexture(\"a,b\", \"Texture\");", "Texture", "\"fire\"",
       "t = GUI_PickTexture(\"fire\", \"Texture\");"},
      {kTextureKind, "t = GUI_PickTexture('a,\\'b', \"Texture\");", "Texture", "\"x,y\"",
       "t = GUI_PickTexture(\"x,y\", \"Texture\");"},
      {kChoiceKind, "c = GUI_Select({1,2}, \"L\", {});", "L", "\n\t{3,4}", "c = GUI_Select(\n\t{3,4}, \"L\", {});"},
      {kChoiceKind, "c = GUI_Select(t[\"a,b\"], \"L\", {});", "L", "\n\t2", "c = GUI_Select(\n\t2, \"L\", {});"},
  };
  for (const Case& c : cases) {
    const TControlCall call = FindControlCall(c.text, c.kind, c.label);
    ASSERT_TRUE(call.Found()) << c.text;
    // The result is the position of the comma that ends the first argument. For `math.min(0.5, 1)`
    // that is the comma after the closing parenthesis, not the one between 0.5 and 1.
    const size_t comma = FirstArgumentEnd(c.text, call, c.kind);
    ASSERT_NE(comma, std::string::npos) << c.text;
    // The old argument is taken from right behind the opening parenthesis, with its spaces and
    // comments. Trimming it would keep the last check from restoring the text exactly.
    const std::string old = std::string(c.text).substr(call.ArgumentsStart(c.kind), comma - call.ArgumentsStart(c.kind));
    const auto rewritten = RewriteFirstArgument(c.text, call, c.kind, c.with);
    ASSERT_TRUE(rewritten) << c.text;
    EXPECT_EQ(*rewritten, c.expected);
    EXPECT_TRUE(ScriptCompiles(*rewritten)) << *rewritten;
    // The first rewrite may have changed the length of the argument, so the call is looked up
    // again before the old text is put back.
    const TControlCall again = FindControlCall(*rewritten, c.kind, c.label);
    EXPECT_EQ(RewriteFirstArgument(*rewritten, again, c.kind, old), std::string(c.text)) << "written back: " << c.text;
  }
}

TEST(ControlCallRewrite, ACallThatCannotBeRewrittenSafelyIsLeftAlone) {
  // A call with its label but no argument after the first comma cannot be rewritten.
  const char* text = "GUI_PickTexture(\"a\" --, \"A\"\n, \"A\"); x = 1, 2";
  // The first `, "A"` stands behind `--` and is a comment up to the line feed. The comma and the
  // label that count are on the second line, and the first argument reaches that far.
  const TControlCall call = FindControlCall(text, kTextureKind, "A");
  ASSERT_TRUE(call.Found()) << text;
  EXPECT_TRUE(RewriteFirstArgument(text, call, kTextureKind, "\"b\""));
  EXPECT_FALSE(RewriteFirstArgument(text, TControlCall{}, kTextureKind, "\"b\"")) << "no call";
  // The last guard: a rewrite that would stop a compiling script from compiling is refused;
  // one of a script that did not compile is not judged.
  const std::string good = "s = GUI_Slider(1, \"A\", 0, 9)";
  // Shows that the starting text compiles; only then does the refusal on the next line say
  // anything about the rewrite.
  EXPECT_TRUE(ScriptCompiles(good));
  EXPECT_FALSE(CheckRewrite(good, "s = GUI_Slider(, \"A\", 0, 9)"));
  EXPECT_EQ(CheckRewrite(good, "s = GUI_Slider(2, \"A\", 0, 9)"), "s = GUI_Slider(2, \"A\", 0, 9)");
  // The old text does not compile either, so the new one is passed through although it is just as
  // incomplete.
  EXPECT_EQ(CheckRewrite("s = (", "t = ("), "t = (");
  // An empty result stays empty, so the outcome of a rewrite can be handed to the check without
  // testing it first.
  EXPECT_FALSE(CheckRewrite(good, std::nullopt));
}

TEST(SliderCall, ACallWithoutALabelArgumentIsNoCallOfTheControl) {
  // In the first text the only commas near the label lie behind the call's closing parenthesis. In
  // the second the label is an argument of `f`, one level too deep. Neither gives the slider a
  // label argument.
  for (const char* text : {"GUI_Slider(\"A\"); x = 1, 2", "GUI_Slider(f(1, \"A\")); x = 1, 2"}) {
    const TSliderCall slider = FindSliderCall(text, "A");
    EXPECT_FALSE(slider.call.Found()) << text;
    // The call that was not found is passed on as it is, and the rewrite answers with nothing
    // instead of editing at some position.
    EXPECT_FALSE(RewriteSliderValue(text, slider.call, 1)) << text;
  }
}

TEST(SliderMath, PositionsAndValuesOfTheBar) {
  // The bar has 1000 steps from min to max: 2.5 of 0 to 10 is a quarter of the way, hence 250.
  // With 10 to 0 the same calculation runs backwards, so 10 is at 0 and 0 is at 1000.
  EXPECT_EQ(SliderPosition(2.5f, 0, 10), 250);
  EXPECT_EQ(SliderPosition(10, 0, 10), 1000);
  EXPECT_EQ(SliderPosition(10, 10, 0), 0) << "reversed range";
  EXPECT_EQ(SliderPosition(0, 10, 0), 1000);
  EXPECT_EQ(SliderPosition(5, 3, 3), 0) << "an empty range puts the thumb at 0";
  // The quotient is far beyond what an int can hold, and converting such a float directly would be
  // undefined in C++, so the largest int is expected.
  EXPECT_EQ(SliderPosition(1e30f, 0, 1e-30f), INT_MAX) << "saturates";
  EXPECT_EQ(FormatTwoDecimals(SliderValue(999, 0, 10)), "9.99");
  EXPECT_EQ(FormatTwoDecimals(SliderValue(0, 0, 10)), "0.00");
  EXPECT_FLOAT_EQ(SliderValue(0, 10, 0), 10);
  // Step 999 of a bar from 10 down to 0 is 10 - 9.99 = 0.01. In an empty range, as in the next
  // check, every step stands for the one value there is.
  EXPECT_EQ(FormatTwoDecimals(SliderValue(999, 10, 0)), "0.01");
  EXPECT_FLOAT_EQ(SliderValue(500, 4, 4), 4);
}

TEST(SliderMath, ZeroSnapPutsTheThumbOnZeroWithinTwoPercent) {
  // Starts at a position that no snap here produces, so the checks for 500 and 0 prove that the
  // function wrote it.
  int position = -1;
  // Step 495 of -1 to 1 is -1 + 0.495 * 2 = -0.01. Two percent of the width 2 is 0.04, so this
  // value snaps and the thumb goes to 500, where zero lies.
  const float value = SliderValue(495, -1, 1);
  EXPECT_EQ(FormatTwoDecimals(value), "-0.01");
  ASSERT_TRUE(SliderZeroSnap(value, -1, 1, &position));
  EXPECT_EQ(position, 500);
  EXPECT_FALSE(SliderZeroSnap(SliderValue(479, -1, 1), -1, 1, &position)) << "-0.042 is beyond 0.04";
  // The width of a reversed range counts by its size. A negative limit of -0.04 would keep every
  // value from snapping.
  ASSERT_TRUE(SliderZeroSnap(0.01f, 1, -1, &position)) << "reversed range";
  EXPECT_EQ(position, 500);
  // The limit grows with the range: for 0 to 100 it is 2, so 0.5 snaps to zero, which here is the
  // left end of the bar.
  ASSERT_TRUE(SliderZeroSnap(0.5f, 0, 100, &position));
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(SliderZeroSnap(0, 2, 2, &position)) << "an empty range never snaps";
}

TEST(SliderMath, TypedValuesMoveTheThumbBeyondTheBarOnlyAsFarAsTheNumberSays) {
  // A typed value may lie outside the bounds and is not pulled back to the end of the bar: 20 on a
  // bar from 0 to 10 gives 2000, twice its length.
  EXPECT_EQ(SliderTypedPosition(20, 0, 10), 2000);
  EXPECT_EQ(SliderTypedPosition(2.5f, 0, 10), 250);
  EXPECT_EQ(SliderTypedPosition(10, 10, 0), 0);
  EXPECT_EQ(SliderTypedPosition(0, 10, 0), 1000);
  EXPECT_EQ(SliderTypedPosition(7, 1, 1), 0);
  // Beyond the lower end the position stops at the smallest int, as SliderPosition stops at the
  // largest.
  EXPECT_EQ(SliderTypedPosition(-3e38f, 0, 1), INT_MIN);
}

// --- colour ------------------------------------------------------------------------

TEST(ColorCall, RewriteKeepsTheLayoutAndTheLabel) {
  // The four components are replaced as one block, written with commas and no spaces. What stands
  // before red and after alpha stays, including Windows line ends and the place of the label.
  struct Case {
    const char* text;
    TRgba color;
    const char* expected;
  } cases[] = {
      {"c = GUI_ColorPick(\n\t10,20,30,40,\n\t\"Tint\");\n", {255, 0, 0, 40}, "c = GUI_ColorPick(\n\t255,0,0,40,\n\t\"Tint\");\n"},
      // Written on one line: red is not eaten.
      {"c = GUI_ColorPick(10, 20, 30, 40, \"Tint\");", {1, 2, 3, 4}, "c = GUI_ColorPick(1,2,3,4, \"Tint\");"},
      {"c = GUI_ColorPick(\r\n\t10,20,30,40,\r\n\t\"Tint\");", {0, 0, 255, 200}, "c = GUI_ColorPick(\r\n\t0,0,255,200,\r\n\t\"Tint\");"},
      // A comment before red stays; the components are read after it.
      {"c = GUI_ColorPick( --[[ rgb ]] 1, 2, 3, 4, \"Tint\");", {5, 6, 7, 8}, "c = GUI_ColorPick( --[[ rgb ]] 5,6,7,8, \"Tint\");"},
  };
  for (const Case& c : cases) {
    const TColorCall call = FindColorCall(c.text, "Tint");
    // `call.call` is the position of the call in the text; the outer object adds the colour that
    // was read from it.
    ASSERT_TRUE(call.call.Found()) << c.text;
    const auto rewritten = RewriteColor(c.text, call, c.color);
    ASSERT_TRUE(rewritten) << c.text;
    EXPECT_EQ(*rewritten, c.expected);
  }
}

TEST(ColorCall, ReadsTheFourComponents) {
  // A name in place of a number reads as 0, as it does for sliders, and -2 is kept as read: the
  // components are not limited to 0 to 255.
  const TColorCall call = FindColorCall("GUI_ColorPick(\n\t255, 128,x,-2,\n\t\"Tint\");", "Tint");
  ASSERT_TRUE(call.complete);
  EXPECT_EQ(call.color, (TRgba{255, 128, 0, -2}));
  EXPECT_EQ(FindColorCall("GUI_ColorPick(-- r\n 9, --[[g]] 8, 7, 6, \"Tint\");", "Tint").color, (TRgba{9, 8, 7, 6}));
  // Too few arguments: the label is not where a colour call has it.
  const TColorCall shortCall = FindColorCall("GUI_ColorPick(1,2,\"Tint\"); a = {1,2,3}", "Tint");
  EXPECT_FALSE(shortCall.call.Found());
  EXPECT_FALSE(RewriteColor("GUI_ColorPick(1,2,\"Tint\"); a = {1,2,3}", shortCall, TRgba{}));
}

TEST(CustomColors, KeysAndTextsRoundTrip) {
  EXPECT_EQ(CustomColorKey(0), "custColor0");
  EXPECT_EQ(CustomColorKey(15), "custColor15");
  EXPECT_EQ(FormatRgba({255, 128, 0, 7}), "255,128,0,7");
  // Reading stops at the first component that is not a number, and the rest stay 0: "1,x,3,4"
  // gives 1, 0, 0, 0 and not 1, 0, 3, 4. Components that are missing are 0 as well, so an empty
  // text is a colour of four zeros. A number too large for an int becomes INT_MAX.
  struct Case {
    const char* text;
    TRgba color;
  } cases[] = {
      {"255,128,0,7", {255, 128, 0, 7}},
      {"", {0, 0, 0, 0}},
      {"1,2", {1, 2, 0, 0}},
      {"1,x,3,4", {1, 0, 0, 0}},
      {" 9, 8, 7, 6", {9, 8, 7, 6}},
      {"99999999999,0,0,0", {INT_MAX, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCustomColor(c.text), c.color) << c.text;
  for (int i = 0; i < kCustomColorCount; ++i) {
    // The components mostly differ from each other, so a swap would show: for i = 5 the colour is
    // 5, 250, 15, 128.
    const TRgba color{i, 255 - i, i * 3, 128};
    EXPECT_EQ(ParseCustomColor(FormatRgba(color)), color);
  }
}

// --- texture -----------------------------------------------------------------------

TEST(TextureCall, RewriteQuotesTheNewNameAndKeepsTheOneLineCall) {
  const char* text = "mTextureName = GUI_PickTexture(\"testparticle\", \"Particle Texture\");\nSetTexture(mTextureName)";
  const TControlCall call = FindControlCall(text, kTextureKind, "Particle Texture");
  // The name is passed without quotes and the rewrite adds them. Unlike the slider's value it
  // stays on the line of the call.
  const auto rewritten = RewriteTextureName(text, call, "sparks/fire");
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(*rewritten, "mTextureName = GUI_PickTexture(\"sparks/fire\", \"Particle Texture\");\nSetTexture(mTextureName)");
}

TEST(TextureCall, NamesThatWouldBreakTheQuotedStringAreRefused) {
  // These characters would end the quoted literal, start an escape or break the line inside it.
  // The check returns a message for them and an empty text for a usable name; slashes, letters
  // beyond ASCII and even an empty name are accepted.
  for (const char* bad : {"a\"b", "a\\b", "a\nb", "a\rb"}) EXPECT_NE(CheckTextureName(bad), "") << bad;
  for (const char* good : {"fire", "sparks/fire", "ünï cödé", ""}) EXPECT_EQ(CheckTextureName(good), "") << good;
  EXPECT_EQ(WithoutQuotes("\"fire\""), "fire");  // as the texture field shows it
}

TEST(TextureCall, TypedNamesGiveTheFileNameAndTheirFolder) {
  // `cwd` is the folder a typed path starts from. Either slash separates folders, and only the
  // last extension is cut off, so "a.b.c" becomes "a.b". The root folder stays "/" when the typed
  // name has no folder part.
  struct Case {
    const char* cwd;
    const char* typed;
    const char* name;
    const char* folder;
  } cases[] = {
      {"/game/assets", "sparks/fire.png", "fire", "/game/assets/sparks"},
      {"/game/assets/sparks", "fire", "fire", "/game/assets/sparks"},
      {"/game/assets", "sparks\\smoke.tga", "smoke", "/game/assets/sparks"},
      {"/game", "a.b.c", "a.b", "/game"},
      {"/", "x.png", "x", "/"},
  };
  for (const Case& c : cases) {
    const TTypedTexture typed = ParseTypedTexture(c.cwd, c.typed);
    EXPECT_EQ(typed.name, c.name) << c.typed;
    EXPECT_EQ(typed.folder, c.folder) << c.typed;
  }
}

// --- choice ------------------------------------------------------------------------

const char* const kBlendCall =
    "m = GUI_Select(kBlendAdditiveAlpha, \"Blend Mode\", {\n"
    "  {description = \"Normal\", value = kBlendNormal},\n"
    "  {description = \"Additive\", value = kBlendAdditiveAlpha},\n"
    "});\n"
    "n = GUI_Select(1, \"Other\", {{description = \"One\", value = 1}, {description = \"Two\", value = 2}});\n";

TEST(ChoiceCall, RowWalksGiveValueTextsAndRows) {
  const TControlCall call = FindControlCall(kBlendCall, kChoiceKind, "Blend Mode");
  ASSERT_TRUE(call.Found());
  // The value text is everything between "=" and the end of the field, with the leading space.
  // Rewriting a choice inserts this text unchanged.
  EXPECT_EQ(ChoiceValueText(kBlendCall, call, 1), " kBlendAdditiveAlpha");
  EXPECT_EQ(ChoiceValueText(kBlendCall, call, 0), " kBlendNormal");
  EXPECT_EQ(ChoiceValueText(kBlendCall, call, 2), "") << "the next call's rows are not this call's";
  // A row is looked up by its value without the surrounding space, in the form ChoiceCurrentValue
  // returns. A value that no row has gives -1.
  EXPECT_EQ(FindChoiceRow(kBlendCall, call, "kBlendNormal"), 0);
  EXPECT_EQ(FindChoiceRow(kBlendCall, call, "kBlendAdditiveAlpha"), 1);
  // The value 1 exists, but in the rows of "Other". The search must end with the items table of
  // its own call.
  EXPECT_EQ(FindChoiceRow(kBlendCall, call, "1"), -1);
  EXPECT_EQ(ChoiceCurrentValue(kBlendCall, call), "kBlendAdditiveAlpha");
  const TControlCall other = FindControlCall(kBlendCall, kChoiceKind, "Other");
  EXPECT_EQ(ChoiceValueText(kBlendCall, other, 1), " 2");
  EXPECT_EQ(FindChoiceRow(kBlendCall, other, "1"), 0);
}

TEST(ChoiceCall, EachRowGivesItsOwnValueWhateverTheOrderOfItsFields) {
  // In the first row `value` comes before the description. Pairing each description with the next
  // value in the text would give that row the 2 of its neighbour.
  const char* text = "GUI_Select(a, \"L\", { {value = 1, description = \"x\"}, {description = \"y\", value = 2} });";
  const TControlCall call = FindControlCall(text, kChoiceKind, "L");
  EXPECT_EQ(ChoiceValueText(text, call, 0), " 1");
  EXPECT_EQ(ChoiceValueText(text, call, 1), " 2");
}

TEST(ChoiceCall, RowValuesAreWholeExpressions) {
  // `value` is the exact text expected for the row, so a leading space counts. It ends only at a
  // separator outside brackets and strings: `f(1, 2)` and "x,y}" come back whole. An empty text
  // means there is no such row or no value field in it.
  struct Case {
    const char* text;
    int row;
    const char* value;
  } cases[] = {
      {"GUI_Select(x, \"L\", { {description = \"a\", value={3,4}}, {description = \"b\", value = 5} });", 0, "{3,4}"},
      {"GUI_Select(x, \"L\", { {description = \"a\", value={3,4}}, {description = \"b\", value = 5} });", 1, " 5"},
      {"GUI_Select(x, \"L\", { {description = \"a\", value = \"x,y}\"}, {description = \"b\", value = f(1, 2)} });", 0,
       " \"x,y}\""},
      {"GUI_Select(x, \"L\", { {description = \"a\", value = \"x,y}\"}, {description = \"b\", value = f(1, 2)} });", 1,
       " f(1, 2)"},
      // A description that mentions "value", a field named like it, ";" between fields.
      {"GUI_Select(x, \"L\", { {description = \"value = 9\", values = 8; value = 7} });", 0, " 7"},
      // Only tables are rows: the number in between takes no row.
      {"GUI_Select(x, \"L\", { {description = \"a\", value = 1}, 5, {description = \"b\", value = 2} });", 1, " 2"},
      // No value field, no row, no table.
      {"GUI_Select(x, \"L\", { {description = \"a\"} });", 0, ""},
      {"GUI_Select(x, \"L\", { {description = \"a\", value = 1} });", 1, ""},
      {"GUI_Select(x, \"L\", kRows);", 0, ""},
      // The first argument's table is not the items table.
      {"GUI_Select({1,2}, \"L\", { {description = \"a\", value = {1,2}}, {description = \"b\", value = {3,4}} });", 1,
       " {3,4}"},
  };
  for (const Case& c : cases) {
    const TControlCall call = FindControlCall(c.text, kChoiceKind, "L");
    // The call is found even where its items are no table, as with `kRows`; only the value text is
    // empty then.
    ASSERT_TRUE(call.Found()) << c.text;
    EXPECT_EQ(ChoiceValueText(c.text, call, c.row), c.value) << c.text << " row " << c.row;
  }
  const char* tables = "c = GUI_Select({1,2}, \"L\", { {description = \"a\", value = {3,4}}, {description = \"b\", value = {1,2}} });";
  const TControlCall call = FindControlCall(tables, kChoiceKind, "L");
  // The first argument {1,2} is compared as a whole with the value of each row. Row 0 holds {3,4}
  // and row 1 holds {1,2}, so row 1 is the current one.
  EXPECT_EQ(FindChoiceRow(tables, call, ChoiceCurrentValue(tables, call)), 1);
  const auto rewritten = RewriteChoiceValue(tables, call, ChoiceValueText(tables, call, 0));
  ASSERT_TRUE(rewritten);
  // The space before {3,4} comes from the row's value text, which follows the line feed and tab of
  // the rewrite. 25 is the length of the expected beginning.
  EXPECT_EQ(rewritten->substr(0, 25), "c = GUI_Select(\n\t {3,4}, ");
  EXPECT_TRUE(ScriptCompiles(*rewritten)) << *rewritten;
}

TEST(ChoiceCall, RewriteWritesTheRowsValueTextAsItStands) {
  const TControlCall call = FindControlCall(kBlendCall, kChoiceKind, "Blend Mode");
  // What gets written is the expression in the row, here a constant's name, and not the number it
  // stands for. The script stays as readable as before.
  const auto rewritten = RewriteChoiceValue(kBlendCall, call, ChoiceValueText(kBlendCall, call, 0));
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->substr(0, 40), "m = GUI_Select(\n\t kBlendNormal, \"Blend M");
  // From the label onwards old and new text must be equal, which covers the rows and the call that
  // follows as well.
  EXPECT_EQ(rewritten->substr(rewritten->find("\"Blend Mode\"")), std::string(kBlendCall).substr(std::string(kBlendCall).find("\"Blend Mode\"")));
  // An empty value text is what ChoiceValueText gives for a row that does not exist. Writing it
  // would leave the call without a first argument.
  EXPECT_FALSE(RewriteChoiceValue(kBlendCall, call, "")) << "an empty value text is not written";
}

// --- the built-in test effect --------------------------------------------------------

TEST(BuiltInEffectCalls, EveryControlCallOfTheTestEffectIsFoundAndRewritable) {
  const std::string& text = TestEffectScript();
  // These labels, and the values below, are those of the built-in script. Renaming a control there
  // or changing its numbers means changing them here too.
  for (const char* label : {"Emitter Speed", "Initial Scale", "Max Particles"}) {
    const TSliderCall slider = FindSliderCall(text, label);
    ASSERT_TRUE(slider.call.Found()) << label;
    EXPECT_TRUE(RewriteSliderValue(text, slider.call, 1));
  }
  const TSliderCall speed = FindSliderCall(text, "Emitter Speed");
  EXPECT_FLOAT_EQ(speed.value, 47.4f);
  EXPECT_FLOAT_EQ(speed.max, 200);
  const TControlCall blend = FindControlCall(text, kChoiceKind, "Blend Mode");
  // Looking the value up by name shows that the rows of this effect hold constants and that the
  // additive one is the second.
  EXPECT_EQ(FindChoiceRow(text, blend, "kBlendAdditiveAlpha"), 1);
  EXPECT_TRUE(FindControlCall(text, kTextureKind, "Particle Texture").Found());
}

// The shipped templates with a texture control inserted at the top, as the add-texture
// command puts it: the template's "Texture" control still rewrites the template's call,
// and every slider of every template is found with its own bounds and rewritten.
TEST(ShippedTemplateCalls, ControlsFindTheirOwnCallsBesideAnInsertedOne) {
  std::vector<std::string> problems;
  // Counts the texture controls that were really checked. Templates without one skip that part, so
  // without the count the loop could pass with nothing tested.
  int textures = 0;
  for (const TEffectTemplate& t : ReadTemplateFolder(KESTRIX_TEMPLATE_DIR, &problems)) {
    std::vector<std::string> images;
    const std::string made = MakeScriptFromTemplate(TemplateBody(t.text), "Default", KESTRIX_TEMPLATE_DIR, &images);
    for (const TEffectFile& file : PlanNewEffectFiles("/new/effect.lua", made)) {
      // A file that contains CreateFx is a container that places other effects; only the effect
      // scripts are examined here.
      if (file.text.find("CreateFx") != std::string::npos) continue;
      // The added call stands on the first line and carries the label "Default Name", so searching
      // for "Texture" has to pass it by although its function name contains that word.
      const std::string text = TextureCallText("gTextureCtrl_001", "smoke", "Default Name") + file.text;
      ASSERT_TRUE(ScriptCompiles(text)) << t.name;
      const TControlCall texture = FindControlCall(text, kTextureKind, "Texture");
      if (texture.Found()) {
        ++textures;
        EXPECT_GT(texture.start, text.find("\n")) << t.name << ": not the inserted call";
        const auto rewritten = RewriteTextureName(text, texture, "fire");
        ASSERT_TRUE(rewritten) << t.name;
        // Comparing the first lines of both texts proves that the inserted call was left alone
        // when the template's own one was rewritten.
        EXPECT_EQ(rewritten->substr(0, rewritten->find("\n")), text.substr(0, text.find("\n"))) << t.name;
        EXPECT_TRUE(ScriptCompiles(*rewritten)) << t.name;
      }
      // Visits each slider by its position in the text and then searches for it by label. The next
      // search starts one character further on, since starting at `at` again would find the same
      // call forever.
      for (size_t at = text.find("GUI_Slider("); at != std::string::npos; at = text.find("GUI_Slider(", at + 1)) {
        const size_t quote = text.find('"', at);
        // Takes the text between the first two double quotes after the call's start. This works as
        // long as the templates write slider labels in double quotes and have no quoted text in
        // the first argument.
        const std::string label = text.substr(quote + 1, text.find('"', quote + 1) - quote - 1);
        const TSliderCall slider = FindSliderCall(text, label);
        ASSERT_TRUE(slider.call.Found()) << t.name << " " << label;
        // The search returns the first call with a label, so this also requires the slider labels
        // within one effect script to be different.
        EXPECT_EQ(slider.call.start, at) << t.name << " " << label;
        EXPECT_LT(slider.min, slider.max) << t.name << " " << label;
        const auto rewritten = RewriteSliderValue(text, slider.call, slider.max);
        ASSERT_TRUE(rewritten) << t.name << " " << label;
        // The value is written with two decimals, so reading back the upper bound works only for
        // bounds that need no more than that.
        EXPECT_FLOAT_EQ(FindSliderCall(*rewritten, label).value, slider.max) << t.name << " " << label;
        EXPECT_TRUE(ScriptCompiles(*rewritten)) << t.name << " " << label;
      }
    }
  }
  EXPECT_GE(textures, 2) << "the templates' texture controls are labelled Texture";
}

// --- numbers -------------------------------------------------------------------------

TEST(NumberText, ReadsOnlyPlainDecimals) {
  // Reads the longest plain number at the start, after any white space, and ignores the rest. "1e"
  // has no digits after the e and counts as 1, "0x10" ends after its 0, and "1,5" ends at the
  // comma. A text without a number gives 0, not an error.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"0.75", 0.75}, {"  -2.5x", -2.5}, {"\n\t3.0", 3}, {"1e2", 100}, {"1e", 1}, {".5", 0.5}, {"5.", 5},
               {"0x10", 0}, {"inf", 0}, {"nan", 0}, {"", 0}, {"-", 0}, {".", 0}, {"+7", 7}, {"1,5", 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadLeadingNumber(c.text), c.value) << c.text;
  // 1e300 fits a double but not a float, so the float version stops at the largest float.
  EXPECT_EQ(ReadLeadingFloat("1e300"), FLT_MAX);
  // Out of a double's range: the nearest end by the number's size, exponent or not.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    double value;
  } outOfRange[] = {{"1e400", DBL_MAX},      {"-1e400", -DBL_MAX},          {"1e-400", 0},
                    {tiny, 0},               {"-" + tiny, 0},               {tiny + "e800", DBL_MAX},
                    {"1" + std::string(400, '0'), DBL_MAX}, {"0.001e-330", 0}};
  for (const auto& c : outOfRange) EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(ReadLeadingInt(" -12abc"), -12);
  EXPECT_EQ(ReadLeadingInt("99999999999"), INT_MAX);
  EXPECT_EQ(ReadLeadingInt("x"), 0);
  // The double nearest to 0.005 lies slightly above it and rounds up, while 2.675f is really about
  // 2.67499995 and rounds down. A small negative number keeps its sign and becomes "-0.00".
  EXPECT_EQ(FormatTwoDecimals(0.005), "0.01");
  EXPECT_EQ(FormatTwoDecimals(-0.004), "-0.00");
  EXPECT_EQ(FormatTwoDecimals(double(2.675f)), "2.67");
}

// What the user types into a value field: one number, a decimal comma taken as the point.
TEST(NumberText, ATypedNumberIsTheWholeTextWithACommaOrAPoint) {
  // Unlike ReadLeadingNumber, the whole text has to be one number, with spaces allowed around it.
  // Anything left over gives no value: "1e" and "5abc" are refused, where the other reader would
  // return 1 and 5. One comma may replace the point, but both marks together or two commas are
  // refused, since thousands separators are not understood.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"12,5", 12.5}, {"12.5", 12.5}, {" -0,25 ", -0.25}, {",5", 0.5}, {"1e3", 1000}, {"+7", 7},
               {"abc", std::nullopt}, {"", std::nullopt}, {"12,5,0", std::nullopt}, {"1.234,5", std::nullopt},
               {"1,234.5", std::nullopt}, {"12 5", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
               {"5abc", std::nullopt}, {"1e", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ReadTypedNumber(c.text), c.value) << c.text;
}

// Everything above, again with the process in a decimal-comma locale, as a toolkit may set it.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null pointer setlocale only reports the current locale. The string it returns may be
    // overwritten by the next call, so it is copied before another locale is set.
    const char* old = std::setlocale(LC_ALL, nullptr);
    mOld = old ? old : "C";
    // The names are tried in turn because systems spell and install them differently. The first
    // one that is accepted ends SetUp and the test runs; if none is, the test is skipped and does
    // not fail.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_ALL, name)) return;
    GTEST_SKIP() << "no decimal-comma locale on this machine (scripts/setup makes de_DE.UTF-8)";
  }
  // The locale belongs to the whole process, so leaving it set would change number formatting in
  // the tests that run later. TearDown is also called after a skip, where it restores what is
  // already in force.
  void TearDown() override { std::setlocale(LC_ALL, mOld.c_str()); }
  std::string mOld;
};

TEST_F(DecimalCommaLocale, NumbersAreReadAndWrittenWithAPoint) {
  // Confirms that the locale really uses a comma. Without this the checks below could pass without
  // testing anything.
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  EXPECT_DOUBLE_EQ(ReadLeadingNumber("2.5"), 2.5);
  // Even here a comma ends the number. If it were taken as the decimal point, separators between
  // arguments such as `1,2` would be read as part of a value.
  EXPECT_DOUBLE_EQ(ReadLeadingNumber("2,5"), 2);
  EXPECT_EQ(FormatTwoDecimals(0.75), "0.75");
  const char* text = "s = GUI_Slider(\n\t1.65, \"Initial Scale\", 0.5, 3.0);";
  const TSliderCall slider = FindSliderCall(text, "Initial Scale");
  EXPECT_FLOAT_EQ(slider.value, 1.65f);
  EXPECT_FLOAT_EQ(slider.min, 0.5f);
  EXPECT_FLOAT_EQ(slider.max, 3.0f);
  // Position 250 on a bar from 0 to 10 is 2.5. It has to be written as 2.50, because "2,50" would
  // be two arguments in the script and would push the label out of its place.
  EXPECT_EQ(*RewriteSliderValue(text, slider.call, SliderValue(250, 0, 10)), "s = GUI_Slider(\n\t2.50, \"Initial Scale\", 0.5, 3.0);");
  EXPECT_EQ(FormatTwoDecimals(SliderValue(495, -1, 1)), "-0.01");
  // The same holds for stored colours: with a decimal comma "1,2" would become a single number and
  // the components would shift.
  EXPECT_EQ(ParseCustomColor("1,2,3,4"), (TRgba{1, 2, 3, 4}));
}

}  // namespace
