// Finding a GUI_Graph call by its label and splicing new tables into it.
#include <gtest/gtest.h>

#include "graphcall.h"
#include "grapheditor.h"
#include "graphrecord.h"

namespace {

// The layout in which the editor inserts a Vec2 graph.
std::string Vec2Call(const std::string& var, const std::string& label) {
  // Two tables hold the curve: the first lists values with the time steps between them, the last
  // one row per key with its time. The bounds stand between them and the label comes last, so a
  // call is known by its label only after its tables have been passed.
  return var +
         " = GUI_Graph(\n\t{\n\t\tVec2(0.50,0.33),1000,\n\t\tVec2(0.50,0.33)\n\t},\n\tVec2(0.00,0.00),\n\t"
         "Vec2(1.00,1.00),\n\n\t{\n\t\t{0.50,0.33,time=0.0},\n\t\t{0.50,0.33,time=1000.0}\n\t},\n\t\"" +
         label + "\");\n";
}

// Both positions are those of the braces themselves, so 1 is added to include the closing one.
std::string Between(const std::string& text, size_t open, size_t close) { return text.substr(open, close - open + 1); }

TEST(GraphCall, FindsBothTablesOfTheCallWithTheLabel) {
  const std::string script = "x = 1\n" + Vec2Call("gA", "Speed");
  const auto span = LocateGraphCall(script, "Speed");
  ASSERT_TRUE(span);
  EXPECT_EQ(Between(script, span->valuesOpen, span->valuesClose), "{\n\t\tVec2(0.50,0.33),1000,\n\t\tVec2(0.50,0.33)\n\t}");
  EXPECT_EQ(Between(script, span->keysOpen, span->keysClose),
            "{\n\t\t{0.50,0.33,time=0.0},\n\t\t{0.50,0.33,time=1000.0}\n\t}");
}

TEST(GraphCall, ALabelFindsTheCallWithThatLabelNotOneWhoseLabelHoldsIt) {
  // The longer label comes first, so a search that accepted a part of a label would stop at gA
  // when asked for Speed.
  const std::string script = Vec2Call("gA", "Speed2") + Vec2Call("gB", "Speed");
  const auto span = LocateGraphCall(script, "Speed");
  ASSERT_TRUE(span);
  EXPECT_GT(span->valuesOpen, script.find("gB"));
  const auto first = LocateGraphCall(script, "Speed2");
  ASSERT_TRUE(first);
  EXPECT_LT(first->valuesOpen, script.find("gB"));
  EXPECT_FALSE(LocateGraphCall(script, "\"Speed\"")) << "the quotes are not part of the label";
}

TEST(GraphCall, ScriptsWithoutAMatchingCallGiveNone) {
  const std::string ok = Vec2Call("gA", "Speed");
  const std::string cases[] = {
      "",
      "x = 1",
      ok.substr(0, ok.find("\t\t{0.50")),               // cut inside the keys table
      "GUI_Graph(\n\t{\n\t\t{1,2}\n",                     // the values table never closes
      "GUI_Graph(1, 2, 3, 4, \"Speed\");",               // no tables at all
      "GUI_Graph({1}, 0, 1, {{1,time=0}}, \"Other\");",  // another label
      "GUI_Graph({{{{{{",
      "GUI_Graph(GUI_Graph(GUI_Graph(",
  };
  // Text cut off in the middle of a call or nested without end has to give none, and the search
  // has to stop at the end of the script.
  for (const std::string& script : cases) EXPECT_FALSE(LocateGraphCall(script, "Speed")) << script;
}

TEST(GraphCall, ACallWhoseBracesNeverCloseIsPassedOverForALaterOne) {
  // In the second text the first brace never finds its partner, although the label matches: every
  // later pair closes itself and leaves it open to the end. The search has to give up on that call
  // alone and go on behind it.
  for (const std::string& broken : {std::string("GUI_Graph(\n"), std::string("GUI_Graph({ {1}, 0, 1, {{1,time=0}}, \"Speed\");\n")}) {
    const std::string script = broken + Vec2Call("gB", "Speed");
    const auto span = LocateGraphCall(script, "Speed");
    ASSERT_TRUE(span) << script;
    // The first brace after gB opens the values table of the intact call.
    EXPECT_EQ(span->valuesOpen, script.find('{', script.find("gB"))) << script;
  }
}

TEST(GraphCall, BoundsThatAreTablesAreNotTakenForTheKeysTable) {
  // With five values per key the bounds are tables too. Taking the second table for the keys would
  // give {0,0,0,0,0}; the one wanted is the last before the label.
  const std::string script =
      "g = GUI_Graph(\n\t{\n\t\t{1,2,3,4,5}\n\t},\n\t{0,0,0,0,0},\n\t{1,1,1,1,1},\n\t{\n\t\t{1,2,3,4,5,time=0}\n\t},\n\t"
      "\"Five\");\n";
  const auto span = LocateGraphCall(script, "Five");
  ASSERT_TRUE(span);
  EXPECT_EQ(Between(script, span->keysOpen, span->keysClose), "{\n\t\t{1,2,3,4,5,time=0}\n\t}");
}

TEST(GraphCall, SpliceReplacesBothTablesAndTheCommaAfterTheKeys) {
  const std::string script = "a = GUI_Graph({1}, 0, 1, {{1,time=0}}, \"L\");";
  const auto span = LocateGraphCall(script, "L");
  ASSERT_TRUE(span);
  // The new keys text brings its own comma, so the one in the script has to go with the old table,
  // or the call would have two in a row. The bounds 0 and 1 between the tables are untouched.
  EXPECT_EQ(SpliceGraphCall(script, *span, "{V}", "{K},"), "a = GUI_Graph({V}, 0, 1, {K}, \"L\");");
  const std::string spaced = "a = GUI_Graph({1}, 0, 1, {{1,time=0}} , \"L\");";
  const auto span2 = LocateGraphCall(spaced, "L");
  ASSERT_TRUE(span2);
  EXPECT_EQ(SpliceGraphCall(spaced, *span2, "{V}", "{K},"), "a = GUI_Graph({V}, 0, 1, {K}, \"L\");")
      << "the keys argument is replaced up to its comma";
}

TEST(GraphCall, CallsInCommentsAndBracesInStringsDoNotCount) {
  const std::string real = Vec2Call("gB", "Speed");
  // A line comment, a block comment and a string with escaped quotes, each holding a complete call
  // with the right label ahead of the real one.
  const std::string cases[] = {
      "-- gA = GUI_Graph({1}, 0, 1, {{1,time=0}}, \"Speed\");\n" + real,
      "--[[ GUI_Graph({1}, 0, 1, {{1,time=0}}, \"Speed\"); ]]\n" + real,
      "s = \"GUI_Graph({1}, 0, 1, {{1,time=0}}, \\\"Speed\\\");\"\n" + real,
  };
  for (const std::string& script : cases) {
    const auto span = LocateGraphCall(script, "Speed");
    ASSERT_TRUE(span) << script;
    EXPECT_EQ(span->valuesOpen, script.find('{', script.find("gB"))) << script;
  }
  // Counting every brace would close the values table inside the string and the keys table inside
  // the comment; both have to run on to their real ends.
  const std::string braces = "g = GUI_Graph({\"}\", 1}, 0, 1, {{1,time=0}, -- }\n}, \"Speed\");";
  const auto span = LocateGraphCall(braces, "Speed");
  ASSERT_TRUE(span);
  EXPECT_EQ(Between(braces, span->valuesOpen, span->valuesClose), "{\"}\", 1}");
  EXPECT_EQ(Between(braces, span->keysOpen, span->keysClose), "{{1,time=0}, -- }\n}");
}

TEST(GraphCall, AnAcceptedEditRewritesTheCallFromTheCurves) {
  const std::string script = "-- top\n" + Vec2Call("gA", "Speed") + "\nrest()";
  GraphEditorModel model;
  // The last field of the record starts with the number of keys, 2, followed by a time and two
  // values for each: 0.50 and 0.33 at 0, and the same at 1000.
  const GraphKind kind =
      LoadGraphCurves({"Speed", "0.00,0.00", "1.00,1.00", "2,0.00,0.50,0.33,1000.00,0.50,0.33,"}, model);
  GraphPoint p{500, 0.75};
  // The key goes into the second curve alone, between its two others. The first curve has none at
  // 500, so the keys row says nil and the record has an empty field, while the values table needs
  // a number and takes 0.50 from the first curve there. The single step of 1000 becomes two of
  // 500.
  model.FindCurve(1)->InsertPoint(p, 1, 0, 0, 0);
  const auto rewrite = RewriteGraphCall(script, "Speed", model.Curves(), kind);
  ASSERT_TRUE(rewrite);
  EXPECT_EQ(rewrite->script,
            "-- top\ngA = GUI_Graph(\n\t{\n\t\tVec2(0.50,0.33),500,\n\t\tVec2(0.50,0.75),500,\n\t\tVec2(0.50,0.33)\n\t},"
            "\n\tVec2(0.00,0.00),\n\tVec2(1.00,1.00),\n\n\t{\n\t\t{0.50,0.33,time=0.00},\n\t\t{nil,0.75,time=500.00},"
            "\n\t\t{0.50,0.33,time=1000.00}\n\t},\n\t\"Speed\");\n\nrest()");
  EXPECT_EQ(rewrite->keysText, "3,0.00,0.50,0.33,500.00,,0.75,1000.00,0.50,0.33,");
  EXPECT_FALSE(RewriteGraphCall(script, "Missing", model.Curves(), kind));
}

}  // namespace
