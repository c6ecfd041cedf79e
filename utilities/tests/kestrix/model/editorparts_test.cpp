// Window-free pieces of the editor's commands: the Script page's search and menu test,
// the pane-layout entries, and running a program.
#include <gtest/gtest.h>

#include <string>

#include "panelayout.h"
#include "runprogram.h"
#include "scriptpage.h"
#include "scriptsearch.h"

namespace {

// The first "\n" in the text decides: "\r\n" is returned when a "\r" stands directly before it,
// and "\n" otherwise. A lone "\r" ends no line, so "a\rb\r\n" gives "\r\n" while "\r\ra\n" gives
// "\n". Text without any "\n" falls back to "\n".
TEST(ScriptPage, LinesTypedIntoAScriptEndAsItsFirstLineDoes) {
  const struct {
    const char* text;
    const char* end;
  } cases[] = {
      {"", "\n"},          {"one line", "\n"},      {"a\nb\r\n", "\n"},  {"a\r\nb\n", "\r\n"},
      {"a\rb", "\n"},      {"a\r", "\n"},           {"\r\n", "\r\n"},    {"\ta\r\n\tb\r\n", "\r\n"},
      {"a\rb\r\n", "\r\n"}, {"\r\ra\n", "\n"},
  };
  // PrintToString escapes the control characters, so a failure message shows which line ends the
  // case had.
  for (const auto& c : cases) EXPECT_EQ(LineEndOf(c.text), c.end) << testing::PrintToString(std::string(c.text));
}

// The result is the offset where the match starts, or -1. Upward, only the start has to lie before
// the caret: with "end end" and caret 5 the match at 4 counts although it runs on to 7, while
// caret 4 rules it out and gives 0.
TEST(ScriptSearch, FindsDownwardFromTheCaretAndUpwardBeforeIt) {
  const struct {
    const char* text;
    const char* needle;
    int from;
    bool down, matchCase;
    int found;
  } cases[] = {
      {"if x then end", "END", 0, true, false, 10},
      {"if x then end", "END", 0, true, true, -1},
      {"end end", "end", 1, true, true, 4},
      {"end end", "end", 5, true, true, -1},  // after the last one: nothing, no wrap
      {"end end", "end", 5, false, true, 4},
      {"end end", "end", 4, false, true, 0},  // upward: starts before the caret
      {"aaa", "aa", 3, false, true, 1},       // overlapping matches
      {"abc", "x", 0, true, false, -1},
      {"abc", "b", 99, false, true, 1},       // a caret past the end counts as the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindInText(c.text, c.needle, c.from, c.down, c.matchCase), c.found)
        << c.text << " / " << c.needle << " from " << c.from << (c.down ? " down" : " up");
}

// This is a test of characters, not of number syntax: "", "-" and "1.2.3" pass, so a true result
// does not promise that the text can be converted to a number.
TEST(ScriptSearch, NumericTextIsDigitsMinusAndDotOnly) {
  for (const char* yes : {"0.75", "", "-", "1.2.3", "-12"}) EXPECT_TRUE(IsNumericText(yes)) << yes;
  for (const char* no : {"a", "1e5", " 1", "kBlend"}) EXPECT_FALSE(IsNumericText(no)) << no;
}

TEST(PaneLayout, EntriesHaveTheirFixedForm) {
  EXPECT_EQ(EncodeAppEntry(true, 10, 20, 900, 700), "APP maximized=1 pos=10,20 size=900,700\n");
  TPaneState docked;
  docked.caption = "Particle Systems";
  docked.direction = 2, docked.proportion = 3, docked.position = 1;
  docked.x = 5, docked.y = 6, docked.width = 200, docked.height = 300;
  // Float values on a docked pane must not reach its entry: fpx stays 0 despite the 77, and w
  // stays 200 despite the float width of 1.
  docked.floatX = 77, docked.floatWidth = 1;
  EXPECT_EQ(EncodePaneEntry(docked),
            "name=Particle Systems docked=1 shown=1 dir=2 prop=3,pos=1 x=5 y=6 w=200 h=300 fpx=0 fpy=0\n");
  TPaneState floating = docked;
  // A floating pane's entry takes w and h from the float size, 210 by 310, but x and y still come
  // from the docked frame, 5 and 6.
  floating.floating = true, floating.hidden = true;
  floating.floatX = 40, floating.floatY = 50, floating.floatWidth = 210, floating.floatHeight = 310;
  EXPECT_EQ(EncodePaneEntry(floating),
            "name=Particle Systems docked=0 shown=0 dir=2 prop=3,pos=1 x=5 y=6 w=210 h=310 fpx=40 fpy=50\n");
}

TEST(PaneLayout, EntriesApplyAsTheyWereSaved) {
  TPaneState saved;
  saved.caption = "Output Window";
  saved.direction = 3, saved.position = 2, saved.proportion = 7, saved.width = 640, saved.height = 120;
  TPaneState pane;
  // Both flags start out opposite to the saved state, so the checks below prove that applying a
  // docked entry clears them. The entry's w and h arrive in bestWidth and bestHeight.
  pane.floating = true, pane.hidden = true;
  ASSERT_TRUE(ApplyPaneEntry(EncodePaneEntry(saved), &pane));
  EXPECT_FALSE(pane.floating);
  EXPECT_FALSE(pane.hidden);
  EXPECT_EQ(pane.direction, 3);
  EXPECT_EQ(pane.position, 2);
  EXPECT_EQ(pane.proportion, 7);
  EXPECT_EQ(pane.bestWidth, 640);
  EXPECT_EQ(pane.bestHeight, 120);

  // Floating: it floats again at the saved frame position and size.
  saved.floating = true, saved.floatX = 30, saved.floatY = 40, saved.floatWidth = 300, saved.floatHeight = 200;
  // The entry carries dir=3 while a fresh pane has direction 4, so a dock direction wrongly taken
  // from a floating entry would show.
  TPaneState floated;
  ASSERT_TRUE(ApplyPaneEntry(EncodePaneEntry(saved), &floated));
  EXPECT_TRUE(floated.floating);
  EXPECT_EQ(floated.floatX, 30);
  EXPECT_EQ(floated.floatY, 40);
  EXPECT_EQ(floated.floatWidth, 300);
  EXPECT_EQ(floated.floatHeight, 200);
  EXPECT_EQ(floated.direction, 4) << "its dock stays as it was";

  // Hidden: only the hidden bit is set.
  saved.hidden = true;
  // The saved pane is still floating as well, so its entry says docked=0 shown=0. Hidden takes
  // precedence: neither the floating state nor the saved direction 3 is applied.
  TPaneState hidden;
  hidden.direction = 5;
  ASSERT_TRUE(ApplyPaneEntry(EncodePaneEntry(saved), &hidden));
  EXPECT_TRUE(hidden.hidden);
  EXPECT_FALSE(hidden.floating);
  EXPECT_EQ(hidden.direction, 5);
}

TEST(PaneLayout, EmptyOrIncompleteEntriesLeaveThePaneAlone) {
  for (const char* entry : {"", "name=x docked=1 shown=1", "garbage"}) {
    TPaneState pane;
    // 5 is neither the fresh pane's 4 nor a value from the entries, so both a partial write and a
    // reset to defaults would be noticed. The second entry starts out well formed and breaks off
    // after shown.
    pane.direction = 5;
    EXPECT_FALSE(ApplyPaneEntry(entry, &pane)) << entry;
    EXPECT_EQ(pane.direction, 5) << entry;
  }
}

TEST(PaneLayout, TheDefaultDocksEveryPaneAndHidesTheHistory) {
  // Indexed by TPaneKind, so the order must follow that enum. A kind added without a direction
  // here would be compared with 0.
  const int directions[kPaneCount] = {4, 2, 2, 3};
  for (int kind = 0; kind < kPaneCount; ++kind) {
    TPaneState pane;
    pane.floating = true;
    ApplyDefaultLayout(TPaneKind(kind), &pane);
    EXPECT_FALSE(pane.floating) << PaneKey(TPaneKind(kind));
    EXPECT_EQ(pane.direction, directions[kind]) << PaneKey(TPaneKind(kind));
    EXPECT_EQ(pane.hidden, kind == kPaneHistory) << PaneKey(TPaneKind(kind));
  }
  EXPECT_STREQ(PaneKey(kPaneLayers), "Layers");
}

TEST(RunProgram, CapturesOutputAndTheExitCode) {
  const TProgramResult result = RunProgram({"sh", "-c", "printf abc; exit 3"});
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, "abc");
  EXPECT_EQ(result.exitCode, 3);
}

TEST(RunProgram, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // The printf program repeats its format for each remaining argument, which puts a "|" after
  // every one. A shell would have replaced $(echo no) with "no" and taken ";" as the end of the
  // command.
  const TProgramResult result = RunProgram({"printf", "%s|", "a b", "$(echo no)", ";rm"});
  EXPECT_EQ(result.output, "a b|$(echo no)|;rm|");
}

TEST(RunProgram, AProgramStillRunningAfterTheLimitIsKilledAndGivesZero) {
  // exec turns the shell into sleep, so the process that gets killed is the one holding the output
  // pipe. Without it, a sleep left behind by a killed shell could keep the pipe open.
  const TProgramResult result = RunProgram({"sh", "-c", "printf early; exec sleep 30"}, 300);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "early") << "output read while it ran";
}

TEST(RunProgram, OutputBeyondTheLimitIsDroppedWithoutStallingTheProgram) {
  // The last argument caps the kept output at 2000 bytes. The program writes 200000, more than a
  // pipe usually holds, so the reader has to go on draining after the cap or the writer would
  // block until the time limit.
  const TProgramResult result = RunProgram({"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x; exit 0"}, 5000, 2000);
  EXPECT_FALSE(result.timedOut) << "a full pipe would have stopped it";
  EXPECT_EQ(result.output, std::string(2000, 'x'));
}

TEST(RunProgram, AMissingProgramIsReported) {
  // The failure text arrives in output, where a program's own text would be, so only started tells
  // the two apart.
  const TProgramResult result = RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.output, "ERROR: An error occurred trying to run program.");
}

}  // namespace
