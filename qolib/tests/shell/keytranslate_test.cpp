// The key translation table: virtual-key codes to engine key codes.
#include <gtest/gtest.h>

#include "core/base/inputevent.h"
#include "platform/win32/winuser.h"
#include "win/shell/keytranslate.h"

namespace {

// One row of the table: a Win32 virtual-key code and the result TranslateKey must give for it. The
// result is signed because some engine codes are negative; VK_DELETE becomes -1.
struct TKeyCase {
  u32 virtualKey;
  i32 engineCode;
};

// Several rows share a result, such as VK_ADD and VK_OEM_PLUS both giving '+', so the translation
// cannot be reversed. The keypad rows matter because an untranslated VK_NUMPAD5 is 0x65, which
// would read as the letter 'e'.
TEST(KeyTranslateTest, EachListedKeyBecomesItsEngineCodeAndOthersPassUnchanged) {
  const TKeyCase cases[] = {
      {VK_UP, kKeyUp},          {VK_DOWN, kKeyDown},
      {VK_LEFT, kKeyLeft},      {VK_RIGHT, kKeyRight},
      {VK_INSERT, kKeyInsert},  {VK_PRIOR, kKeyPageUp},
      {VK_NEXT, kKeyPageDown},  {VK_DELETE, kKeyDelete},
      {VK_NUMPAD0, '0'},        {VK_NUMPAD5, '5'},
      {VK_NUMPAD9, '9'},        {VK_MULTIPLY, '*'},
      {VK_ADD, '+'},            {VK_OEM_PLUS, '+'},
      {VK_SEPARATOR, 10},       {VK_SUBTRACT, '-'},
      {VK_OEM_MINUS, '-'},      {VK_DECIMAL, '.'},
      {VK_OEM_PERIOD, '.'},     {VK_DIVIDE, '/'},
      {VK_OEM_2, '/'},          {VK_OEM_1, ';'},
      {VK_OEM_COMMA, ','},      {VK_OEM_3, '`'},
      {VK_OEM_4, '['},          {VK_OEM_6, ']'},
      {VK_OEM_5, '\\'},         {VK_OEM_7, '\''},
      // Unlisted codes, inside and outside 33..222, pass unchanged.
      {VK_HOME, VK_HOME},       {VK_END, VK_END},
      {'A', 'A'},               {'7', '7'},
      {VK_F1, VK_F1},           {VK_RETURN, VK_RETURN},
      {VK_SPACE, VK_SPACE},     {VK_ESCAPE, VK_ESCAPE},
      {0xDF, 0xDF},             {0xE2, 0xE2},
      {0, 0},                   {300, 300},
  };
  for (const TKeyCase& c : cases)
    EXPECT_EQ(TranslateKey(c.virtualKey), c.engineCode) << "virtual key 0x" << std::hex << c.virtualKey;
}

// The same code looks different by width: the -1 of VK_DELETE is 0xFF in a byte but 0xFFFFFFFF in
// 32 bits, so a handler must compare at the width it received.
TEST(KeyTranslateTest, TheNegativeCodesShowTheirLowBytesToByteHandlers) {
  EXPECT_EQ(static_cast<u8>(TranslateKey(VK_UP)), 0x80);
  EXPECT_EQ(static_cast<u8>(TranslateKey(VK_NEXT)), 0x86);
  EXPECT_EQ(static_cast<u8>(TranslateKey(VK_DELETE)), 0xFF);
  EXPECT_EQ(static_cast<u32>(TranslateKey(VK_DELETE)), 0xFFFFFFFFu) << "carried sign-extended";
}

}  // namespace
