// Style lookups: the window's own table, then gCurrentDefaultStyle and its "parent"
// chain; every getter leaves the script stack as it found it.
#include "core/base/log.h"
#include "core/script/luatable.h"
#include "windowfixture.h"

namespace {

// Runs every getter of a TWindowStyle over one key, so a single table row covers number, text,
// flag, table, function and colour reads at once.
class WindowStyleTest : public TWindowTest {
 protected:
  // Runs the set-up text, then reads key from the style table given as an expression,
  // as a number and as text, checking the stack after every getter.
  struct TRead {
    double number;
    std::string text;
    bool flag;
    bool hasTable;
  };
  // The global default style is cleared before each set-up because script globals outlive a single
  // read. Without that, the row {parent={size=5}} would still see the chain of the row before it
  // and read 1 instead of the default -1.
  TRead Read(const std::string& setup, const std::string& table, const char* key) {
    Run("gCurrentDefaultStyle = nil");
    Run(setup);
    TLuaTable* handle = Table(table);
    TRead r{};
    {
      // The inner scope ends the style before the table handle it was given is deleted.
      TWindowStyle style(handle);
      const int top = lua_gettop(L());
      r.number = style.GetNumber(key, -1);
      EXPECT_EQ(lua_gettop(L()), top) << "GetNumber " << key;
      r.text = style.GetString(key, "none").CStr();
      EXPECT_EQ(lua_gettop(L()), top) << "GetString " << key;
      r.flag = style.GetBool(key, true);
      EXPECT_EQ(lua_gettop(L()), top) << "GetBool " << key;
      // The caller owns the handles from GetTable and GetFunction, so each is deleted as soon as
      // it has been tested for null.
      TLuaTable* t = style.GetTable(key);
      r.hasTable = t != nullptr;
      delete t;
      EXPECT_EQ(lua_gettop(L()), top) << "GetTable " << key;
      TLuaFunction* f = style.GetFunction(key);
      EXPECT_EQ(f != nullptr, r.hasTable);
      delete f;
      EXPECT_EQ(lua_gettop(L()), top) << "GetFunction " << key;
      // Only the stack balance matters here; the colour tests below check the values.
      const TColor c = style.GetColor(key, TColor(0.5f, 0.5f, 0.5f, 0.5f));
      (void)c;
      EXPECT_EQ(lua_gettop(L()), top) << "GetColor " << key;
    }
    delete handle;
    return r;
  }
};

TEST_F(WindowStyleTest, LookupChainsTable) {
  struct TCase {
    const char* setup;
    const char* table;
    double number;
    const char* text;
    bool flag;
  };
  const TCase cases[] = {
      {"", "{size=12}", 12, "12", true},
      {"", "{size='7.5'}", 7.5, "7.5", false},  // strings read as numbers; as a flag a string is false
      {"", "{}", -1, "none", true},             // found nowhere: the defaults
      {"gCurrentDefaultStyle = {size=3}", "{}", 3, "3", true},
      {"gCurrentDefaultStyle = {size=3}", "{size=4}", 4, "4", true},  // own table first
      {"B = {size=9}; gCurrentDefaultStyle = {parent=B}", "{}", 9, "9", true},
      {"C = {size=1}; B = {parent=C}; gCurrentDefaultStyle = {parent=B}", "{}", 1, "1", true},
      {"", "{parent={size=5}}", -1, "none", true},  // the window's own parent is not followed
      {"gCurrentDefaultStyle = 5", "{}", -1, "none", true},
      {"gCurrentDefaultStyle = {parent=7}", "{}", -1, "none", true},
      {"gCurrentDefaultStyle = {size=true}", "{size=false}", 0, "", false},  // false counts as found
      {"gCurrentDefaultStyle = {size='x'}", "{}", 0, "x", false},
  };
  for (const TCase& c : cases) {
    const TRead r = Read(c.setup, c.table, "size");
    // A value that is found but cannot be converted reads as 0, not as the default -1: size='x'
    // gives number 0 and text "x". The flag column proves a lookup only where it expects false,
    // since true is also the default passed in.
    EXPECT_EQ(r.number, c.number) << c.setup << " | " << c.table;
    EXPECT_EQ(r.text, c.text) << c.setup << " | " << c.table;
    EXPECT_EQ(r.flag, c.flag) << c.setup << " | " << c.table;
  }
}

TEST_F(WindowStyleTest, ParentCycleEndsWithTheDefault) {
  const TRead r = Read("A = {}; B = {parent=A}; A.parent = B; gCurrentDefaultStyle = A", "{}", "size");
  EXPECT_EQ(r.number, -1);
  EXPECT_EQ(r.text, "none");
  const TRead self = Read("A = {}; A.parent = A; gCurrentDefaultStyle = A", "{}", "size");
  EXPECT_EQ(self.number, -1);
  // The lookup goes from A, which has no size, to its parent B and stops there with 2, before the
  // loop closes.
  const TRead found = Read("A = {}; B = {parent=A, size=2}; A.parent = B; gCurrentDefaultStyle = A", "{}", "size");
  EXPECT_EQ(found.number, 2) << "a key on the cycle is still found";
}

// A handle that is not null means only that the key was found: font=3 is a number and still yields
// one, so callers must check the type themselves.
TEST_F(WindowStyleTest, TablesAndFunctionsComeAsHandlesWhateverTheirType) {
  const TRead number = Read("", "{font=3}", "font");
  EXPECT_TRUE(number.hasTable);
  const TRead missing = Read("", "{}", "font");
  EXPECT_FALSE(missing.hasTable);
}

// Truncation and flooring differ below zero: -2.9 gives -2, not -3. A number no i32 can hold, such
// as 1e300 or the NaN from 0/0, must be caught before the cast, which C++ leaves undefined, and
// gives the default 17 like a missing key.
TEST_F(WindowStyleTest, StyleIntTruncatesTowardZero) {
  struct TCase {
    const char* table;
    i32 want;
  };
  const TCase cases[] = {{"{v=2.9}", 2}, {"{v=-2.9}", -2}, {"{}", 17}, {"{v=1e300}", 17}, {"{v=0/0}", 17}};
  for (const TCase& c : cases) {
    TLuaTable* handle = Table(c.table);
    {
      TWindowStyle style(handle);
      EXPECT_EQ(GetStyleInt(style, "v", 17), c.want) << c.table;
    }
    delete handle;
  }
}

TEST_F(WindowStyleTest, ColourFromTheFourEntriesOfATable) {
  TLuaTable* handle = Table("{c={1, 0.5, 0.25}}");
  {
    TWindowStyle style(handle);
    // The default has alpha 1, so reading alpha 0 shows that the default is not mixed in entry by
    // entry; it is used whole, and only when the key is missing.
    const TColor c = style.GetColor("c", TColor(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
    EXPECT_FLOAT_EQ(c.a, 0) << "the value's own entries; a missing one reads as 0";
    const TColor d = style.GetColor("missing", TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(d.a, 0.4f);
  }
  delete handle;
}

}  // namespace
