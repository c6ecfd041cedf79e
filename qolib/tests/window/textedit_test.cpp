// The text field: edit keys, limits, ignored characters, paste, password mode, the caret
// phase on the fake clock, the tab group, and the shown label's escaping.
#include <memory>

#include "core/script/luatable.h"
#include "core/window/textedit.h"
#include "platform/win32/winuser_test_config.h"
#include "win/shell/clipboardtext.h"
#include "windowfixture.h"

namespace {

typedef std::vector<std::string> TLines;

// Records the kinds its hooks see.
class TRecordingEdit : public TTextEdit {
 public:
  // The kind is noted before the base class decides, and the base's answer is passed on unchanged,
  // so the field behaves like a plain TTextEdit.
  bool CanEdit(u32 kind, u8 character) override {
    mKinds.push_back(kind);
    return TTextEdit::CanEdit(kind, character);
  }
  std::vector<u32> mKinds;
};

class TextEditTest : public TWindowTest {
 protected:
  // The base goes first because InstallDialog needs the manager it creates. The clipboard is
  // emptied so that text left by an earlier test cannot be pasted here.
  void SetUp() override {
    TWindowTest::SetUp();
    mDialog = InstallDialog(TRect(0, 0, 300, 200));
    WriteClipboardText(nullptr, TStr());
  }
  void TearDown() override {
    WriteClipboardText(nullptr, TStr());
    TWindowTest::TearDown();
  }
  // The field joins the dialog before its style is read. Fields added in one test are siblings in
  // the same dialog, which the tab test relies on.
  TRecordingEdit* AddField(const std::string& styleTable) {
    TRecordingEdit* field = new TRecordingEdit;
    mDialog->AddChild(field, true);
    InitFromStyle(field, styleTable);
    return field;
  }
  // Characters typed as UTF-8 strings; the number of type 7 messages posted.
  int Type(TTextEdit* field, const std::vector<std::string>& characters) {
    // The answers of OnUnicodeChar are dropped and only the growth of the manager's queue is
    // returned, so nothing may process messages in between.
    const int before = mManager->GetPendingMessageCount();
    for (const std::string& c : characters) field->OnUnicodeChar(TStr(c.c_str()));
    return mManager->GetPendingMessageCount() - before;
  }
  TProbeModal* mDialog = nullptr;
};

// Byte mode takes a character while length plus one is below the limit: 8 + 1 < 10 passes, 9 + 1 <
// 10 fails, so 9 of 12 stay. UTF-8 mode counts characters and keeps 10 of them, which are 20
// bytes.
TEST_F(TextEditTest, TypingStopsAtTheLengthLimitInBothModes) {
  TTextEdit* bytes = AddField("{ w = 200, h = 20, length = 10 }");
  Type(bytes, std::vector<std::string>(12, "a"));
  EXPECT_EQ(bytes->GetLabel(), TStr("aaaaaaaaa")) << "length plus one must stay below the limit";
  TTextEdit* utf8 = AddField("{ w = 200, h = 20, length = 10, utf8 = true }");
  Type(utf8, std::vector<std::string>(12, "\xC3\xA9"));
  EXPECT_EQ(Utf8Length(utf8->GetLabel()), 10u);
  TTextEdit* initial = AddField("{ w = 200, h = 20, length = 3, label = 'abcdef' }");
  EXPECT_EQ(initial->GetLabel(), TStr("abcdef")) << "the initial text is not cut";
}

TEST_F(TextEditTest, EditKeysMoveTheCaretAndRemoveWholeCharacters) {
  TRecordingEdit* field = AddField("{ w = 200, h = 20, length = 20, utf8 = true }");
  struct TStep {
    const char* what;
    int key;           // a key-down, or 0 for a character
    const char* text;  // a character, when key is -1
    const char* want;
    u32 caret;
  };
  // The steps share one field, so each starts from the text and caret the previous one left. The
  // caret counts bytes: after "a" and the two-byte character it is 1 + 2 = 3, and one step left
  // from there lands on 1.
  const TStep steps[] = {
      {"type a", 0, "a", "a", 1},
      {"type e-acute", 0, "\xC3\xA9", "a\xC3\xA9", 3},
      {"type b", 0, "b", "a\xC3\xA9" "b", 4},
      {"left over b", kKeyLeft, nullptr, "a\xC3\xA9" "b", 3},
      {"left over the two-byte character", kKeyLeft, nullptr, "a\xC3\xA9" "b", 1},
      {"delete removes both bytes", kKeyDelete, nullptr, "ab", 1},
      {"right", kKeyRight, nullptr, "ab", 2},
      {"backspace", 0, "\b", "a", 1},
      {"left to the start", kKeyLeft, nullptr, "a", 0},
  };
  for (const TStep& s : steps) {
    // The key alone picks the call: nonzero goes to OnKeyDown, zero sends the text as a character,
    // which is also how backspace arrives.
    if (s.key != 0)
      EXPECT_TRUE(field->OnKeyDown(static_cast<u8>(s.key), 0)) << s.what;
    else
      EXPECT_TRUE(field->OnUnicodeChar(s.text)) << s.what;
    EXPECT_EQ(field->GetLabel(), TStr(s.want)) << s.what;
    EXPECT_EQ(field->GetCaret(), s.caret) << s.what;
  }
  // At the ends the keys are refused with kind 5.
  field->mKinds.clear();
  const int before = mManager->GetPendingMessageCount();
  EXPECT_FALSE(field->OnUnicodeChar("\b")) << "backspace at 0";
  EXPECT_EQ(mManager->GetPendingMessageCount(), before) << "no message";
  EXPECT_TRUE(field->OnKeyDown(static_cast<u8>(kKeyLeft), 0));
  // One refusal comes from backspace and one from Left. Their return values differ at position 0,
  // yet the hook hears of both.
  EXPECT_EQ(field->mKinds, (std::vector<u32>{kEditRefused, kEditRefused}));
  EXPECT_EQ(field->GetLabel(), TStr("a"));
}

TEST_F(TextEditTest, KeysTheFieldDoesNotUseReachHotKeysOnlyWithModifiers) {
  TTextEdit* field = AddField("{ w = 200, h = 20 }");
  // The return value says whether the key is used up: a plain Up stops here, while the same key
  // with Ctrl is left to others.
  EXPECT_TRUE(field->OnKeyDown(static_cast<u8>(kKeyUp), 0)) << "swallowed";
  EXPECT_FALSE(field->OnKeyDown(static_cast<u8>(kKeyUp), kModCtrl));
  EXPECT_FALSE(field->OnKeyDown('a', 0)) << "characters arrive through OnChar";
}

TEST_F(TextEditTest, IgnoredAndControlCharacters) {
  TTextEdit* field = AddField("{ w = 200, h = 20, ignore = '-' }");
  // The count is 3 although only two characters reach the label, so a message does not prove that
  // the text changed.
  EXPECT_EQ(Type(field, {"a", "-", "b"}), 3) << "an ignored character still posts its message";
  EXPECT_EQ(field->GetLabel(), TStr("ab"));
  EXPECT_FALSE(field->OnUnicodeChar("\x01"));
  EXPECT_FALSE(field->OnUnicodeChar("\xC3\xA9")) << "a high byte needs UTF-8 or password mode";
  EXPECT_FALSE(field->OnChar(13)) << "Enter is not taken";
  EXPECT_EQ(field->GetLabel(), TStr("ab"));
}

TEST_F(TextEditTest, PasteReplacesTheTextWithTheCleanedClipboard) {
  struct TCase {
    const char* style;
    const char* clip;
    const char* want;
  };
  // A paste replaces the old text instead of inserting at the caret. Unlike typing in byte mode,
  // it may fill the limit exactly: length 3 keeps "abc". A character that byte mode cannot hold
  // rejects the whole paste, whereas control and ignored characters are just dropped.
  const TCase cases[] = {
      {"{ w = 200, h = 20, ignore = '-', label = 'old' }", "a\x01-b", "ab"},
      {"{ w = 200, h = 20, label = 'old' }", "caf\xC3\xA9", "old"},  // not a user name: nothing
      {"{ w = 200, h = 20, utf8 = true, label = 'old' }", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"{ w = 200, h = 20, length = 3, label = 'old' }", "abcdef", "abc"},
      {"{ w = 200, h = 20, utf8 = true, length = 2 }", "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
      {"{ w = 200, h = 20, label = 'old' }", "", "old"},
  };
  for (const TCase& c : cases) {
    TTextEdit* field = AddField(c.style);
    WriteClipboardText(nullptr, TStr(c.clip));
    const int before = mManager->GetPendingMessageCount();
    field->OnKeyDown('V', kModCtrl);
    EXPECT_EQ(field->GetLabel(), TStr(c.want)) << c.style << " " << c.clip;
    EXPECT_EQ(mManager->GetPendingMessageCount(), before) << "a paste posts no message";
  }
}

TEST_F(TextEditTest, ShownLabelMasksPasswordsBlinksTheCaretAndEscapesMarkup) {
  TTextEdit* field = AddField("{ w = 200, h = 20, password = true, utf8 = true }");
  field->OnUnicodeChar("\xC3\xA9");
  // The qualified call reads the label that is drawn; the field's own GetLabel returns the text
  // being edited.
  EXPECT_EQ(field->TText::GetLabel(), TStr("**")) << "two bytes, two mask characters";

  TTextEdit* plain = AddField("{ w = 200, h = 20, length = 40 }");
  plain->SetLabel("<a x>\\");
  EXPECT_EQ(plain->GetLabel(), TStr("<a x>\\")) << "the edited text is unchanged";
  // Both '<' and the backslash get a backslash in front and '>' does not, so only the caret marker
  // below stays markup.
  EXPECT_EQ(plain->TText::GetLabel(), TStr("\\<a x>\\\\")) << "typed text is never markup";

  mManager->SetFocus(plain);
  plain->GetBlinkClock().SetTime(0);
  plain->SetLabel("ab");
  EXPECT_EQ(plain->TText::GetLabel(), TStr("ab")) << "first half of the period: caret off";
  // Time 401 falls in the half of the period that shows the caret. Left then moves it from the
  // end, 2, to 1, which puts the marker between the letters.
  plain->GetBlinkClock().SetTime(401);
  plain->OnKeyDown(static_cast<u8>(kKeyLeft), 0);
  EXPECT_EQ(plain->TText::GetLabel(), TStr("a<cursor>b"));
  EXPECT_TRUE(plain->IsCaretShown());
}

TEST_F(TextEditTest, TabMovesTheFocusToTheNextShownField) {
  TTextEdit* first = AddField("{ w = 200, h = 20 }");
  TTextEdit* second = AddField("{ w = 200, h = 20 }");
  ASSERT_TRUE(first->GetTabGroup());
  EXPECT_EQ(first->GetTabGroup(), second->GetTabGroup());
  // Tab moves the focus although OnChar answers false, and the second Tab wraps round to the first
  // field.
  EXPECT_FALSE(first->OnChar(9));
  EXPECT_EQ(mManager->GetFocus(), second);
  EXPECT_FALSE(second->OnChar(9));
  EXPECT_EQ(mManager->GetFocus(), first);
  second->SetFlags(second->GetFlags() & ~kWindowVisible);
  first->OnChar(9);
  EXPECT_EQ(mManager->GetFocus(), first) << "a hidden field is skipped";
  mDialog->RemoveChild(second);
  delete second;
  EXPECT_EQ(first->GetTabGroup()->size(), 1u) << "a destroyed field leaves its group";
}

TEST(Utf8Steps, StepsAreClampedToTheText) {
  struct TCase {
    const char* text;
    u32 length;
  };
  // Utf8Length counts steps, and a cut sequence at the end is one step: "a\xE2\x82" is 1 + 1 = 2,
  // although its lead byte promises three bytes.
  const TCase cases[] = {{"", 0}, {"abc", 3}, {"a\xC3\xA9", 2}, {"\xF0", 1}, {"a\xE2\x82", 2}, {"\xC3", 1}};
  for (const TCase& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
  EXPECT_EQ(Utf8StepAt("a\xF0", 1), 1u) << "a four-byte lead at the end steps one byte";
  EXPECT_EQ(Utf8StepAt("ab", 2), 0u);
}

TEST_F(TextEditTest, MalformedTextNeverRunsPastTheEnd) {
  TTextEdit* field = AddField("{ w = 200, h = 20, length = 20, utf8 = true }");
  field->SetLabel(TStr("a\xF0"));
  // SetLabel leaves the caret at the end, 2. The lone lead byte counts as one character, so Left
  // goes to 1 and Delete removes that byte only.
  field->OnKeyDown(static_cast<u8>(kKeyLeft), 0);
  EXPECT_EQ(field->GetCaret(), 1u);
  field->OnKeyDown(static_cast<u8>(kKeyDelete), 0);
  EXPECT_EQ(field->GetLabel(), TStr("a"));
  field->SetLabel(TStr("\xE2\x82"));
  field->OnUnicodeChar("\b");
  EXPECT_EQ(field->GetLabel(), TStr()) << "the cut sequence goes at once";
}

}  // namespace
