// The string table: spreadsheet rows, %-escapes, test mode, packed files.
#include "filetestutil.h"
#include "core/files/filemap.h"
#include "core/files/stringtable.h"

namespace {

// Both strings go into the markup unescaped, so the caller writes entities itself: "The &amp;
// Game" reaches the table as "The & Game", while "<B>bold</B>" becomes a nested element instead of
// text.
std::string Row(const std::string& label, const std::string& text) {
  return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" + text +
         "</Data></Cell></Row>\n";
}

std::string Sheet(const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows + "</Table></Worksheet></Workbook>\n";
}

class TStringTableTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    // The last rows are broken on purpose: one has a label but no text cell, one has no Data
    // element, and the final "<Row" runs straight into the "</Table>" that Sheet appends. Load
    // must still succeed with them.
    std::string rows = Row("SCORE", "Score: %1%") + Row("BONUS", "Bonus %1%!") + Row("SURE", "100%% sure") +
                       Row("TITLE", "The &amp; Game") + Row("HEAD", "%TITLE% - %2%") + Row("FIFTH", "[%5%]") +
                       Row("SIXTH", "[%6%]") + Row("OFF", "50% off") + Row("HELLO", "Hello world") +
                       Row("ENDS", "tail%") + Row("EURO", "5 \xe2\x82\xac") + Row("NESTED", "<B>bold</B>") +
                       "<Row><Cell><Data>ONLYLABEL</Data></Cell></Row>\n<Row><Cell>no data</Cell></Row>\n<Row";
    WriteBytes(Path("assets/strings.xml"), Sheet(rows));
    MountFolder("assets", TStr());
    ASSERT_TRUE(mTable.Load("strings.xml"));
  }
  // Returning std::string copies the characters, so the result outlives whatever GetString
  // returned, and EXPECT_EQ compares contents instead of pointers.
  std::string Get(const char* label, const char* a1 = "") {
    return mTable.GetString(label, a1).CStr();
  }
  TStringTable mTable;
};

// One bad escape, in the text or in the argument, turns the whole result into "#####". "%5%"
// without an argument is empty, but "%6%" is already an error, and a single percent sign at the
// very end of a text stays as it is.
TEST_F(TStringTableTest, EscapesExpandArgumentsAndLabels) {
  struct {
    const char* mLabel;
    const char* mArg;
    const char* mResult;
  } cases[] = {
      {"SCORE", "120", "Score: 120"},
      {"SCORE", "%BONUS%", "Score: Bonus %1%!"},  // the label's text is not expanded again
      {"SCORE", "%%", "Score: %"},
      {"SCORE", "%MISSING%", "#####"},
      {"SCORE", "%x", "#####"},
      {"SURE", "", "100% sure"},
      {"TITLE", "", "The & Game"},
      {"HEAD", "", "The & Game - "},
      {"FIFTH", "", "[]"},
      {"SIXTH", "", "#####"},
      {"OFF", "", "#####"},
      {"ENDS", "", "tail%"},
      {"EURO", "", "5 \xe2\x82\xac"},
      {"NESTED", "", ""},
      {"ONLYLABEL", "", ""},
      {"NOSUCH", "", "#####"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.mLabel, c.mArg), c.mResult) << c.mLabel << " with " << c.mArg;
}

// &#xE9; gives the character's two UTF-8 bytes, C3 A9, while &#195;&#169; gives the same two bytes
// one at a time. &#0; stays as written, and the text behind it is not cut off.
TEST_F(TStringTableTest, CellsKeepTheBytesAfterACharacterReference) {
  std::string rows = Row("REFS", "caf&#xE9;s &#0; n==1 \"q\" c2VjcmV0=") + Row("BYTES", "&#195;&#169;&#10;");
  // AddRows takes bare rows with their byte length, without the Workbook wrapping, and adds them
  // to the table that SetUp loaded.
  mTable.AddRows(rows.data(), (i32)rows.size());
  EXPECT_EQ(Get("REFS"), "caf\xC3\xA9s &#0; n==1 \"q\" c2VjcmV0=");
  EXPECT_EQ(Get("BYTES"), "\xC3\xA9\n");
}

TEST_F(TStringTableTest, AnUnclosedEscapeIsLoggedAndLooksUpTheRestAsALabel) {
  EXPECT_EQ(Get("OFF"), "#####");
  std::string log = LogText();
  EXPECT_NE(log.find("Non-matched percent (%) escape found in string OFF, '50% off'"), std::string::npos) << log;
  EXPECT_NE(log.find(" ##### : Missing string for label 'OFF'"), std::string::npos) << log;
}

TEST_F(TStringTableTest, RowsWithoutALabelCellAddNothing) {
  // Twelve complete rows plus ONLYLABEL, which counts with an empty text. The "no data" row and
  // the cut-off one add nothing.
  EXPECT_EQ(mTable.GetCount(), 13);
  EXPECT_TRUE(mTable.Has("ONLYLABEL"));
}

TEST_F(TStringTableTest, TestModeReplacesEveryByteButSpaces) {
  // The table is already loaded here, so the setting has to act at lookup. It works on bytes: the
  // three-byte euro sign becomes "xxx".
  gSettings["stringtest"] = "1";
  EXPECT_EQ(Get("HELLO"), "xxxxx xxxxx");
  EXPECT_EQ(Get("EURO"), "x xxx");
  EXPECT_EQ(Get("NOSUCH"), "#####");
}

TEST_F(TStringTableTest, AddFileReplacesLabelsAndLoadStartsAfresh) {
  WriteBytes(Path("user/strings_extra.xml"), Sheet(Row("HELLO", "Hi") + Row("NEW", "new")));
  ASSERT_TRUE(mTable.AddFile("user:strings_extra.xml"));
  EXPECT_EQ(Get("HELLO"), "Hi");
  EXPECT_EQ(Get("SURE"), "100% sure");
  // A failed AddFile keeps what the table holds, whereas the failed Load further down leaves it
  // empty.
  EXPECT_FALSE(mTable.AddFile("user:missing.xml"));
  EXPECT_EQ(Get("NEW"), "new");
  EXPECT_FALSE(mTable.Load("missing.xml"));
  EXPECT_EQ(mTable.GetCount(), 0);
}

TEST_F(TStringTableTest, PackedFilesAreUnpackedAndDamagedOnesRefused) {
  WriteBytes(Path("user/strings_z.xml"), BuildZxml(Sheet(Row("Z", "zipped"))));
  ASSERT_TRUE(mTable.AddFile("user:strings_z.xml"));
  EXPECT_EQ(Get("Z"), "zipped");
  // The second argument states a packed size of 99999, far more than the file holds. The file is
  // refused as a whole, so Y never enters the table.
  WriteBytes(Path("user/strings_bad.xml"), BuildZxml(Sheet(Row("Y", "y")), 99999));
  EXPECT_FALSE(mTable.AddFile("user:strings_bad.xml"));
  EXPECT_FALSE(mTable.Has("Y"));
  EXPECT_NE(LogText().find("damaged"), std::string::npos);
}

TEST_F(TStringTableTest, FlashVariablesAreListedInTwoPasses) {
  TStringTable t;
  std::string rows = Row("FLASH_B", "b") + Row("FLASH_A", "a") + Row("flash01_02", "f") + Row("flashy", "n") +
                     Row("other", "o") + Row("flash", "e");
  t.AddRows(rows.data(), (i32)rows.size());
  std::vector<TStr> labels;
  t.SetFlashVariables(labels);
  std::vector<std::string> names;
  for (const TStr& l : labels) names.push_back(l.CStr());
  // The rows were added as FLASH_B, FLASH_A, flash01_02, flash, so the expected order is sorted,
  // not the order of adding. "flashy" is left out although it starts with "flash".
  EXPECT_EQ(names, (std::vector<std::string>{"FLASH_A", "FLASH_B", "flash", "flash01_02"}));
}

}  // namespace
