// Windows of the stand-in: creation and destruction messages, window words, frames,
// placement, minimising, z-order, foreground and activation, foreign windows.
#include "winfixture.h"

namespace {

// Creates, moves, minimises, reorders and destroys windows, then compares the messages their
// procedure recorded and the state the calls report. This helper reduces a record to its message
// numbers, so a whole sequence can be compared at once. Take empties the record, so tests call it
// before a step to drop earlier messages and after it to see that step's own. Sent messages are in
// the record at once, while injected changes are checked after a Drain.
std::vector<UINT> Messages(const std::vector<TRecorded>& recorded) {
  std::vector<UINT> out;
  for (const TRecorded& r : recorded) out.push_back(r.message);
  return out;
}

TEST_F(TWindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND w = Make();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Messages(Take()), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                                  WM_WINDOWPOSCHANGED}));
  HWND child = Make(WS_CHILD | WS_VISIBLE, w, 20, 20);
  ASSERT_NE(child, nullptr);
  Take();
  EXPECT_TRUE(DestroyWindow(w));
  auto gone = Take();
  // WM_DESTROY goes to the parent and then the child, while the child gets WM_NCDESTROY ahead of
  // its parent.
  ASSERT_EQ(gone.size(), 4u);
  EXPECT_EQ(gone[0].window, w);
  EXPECT_EQ(gone[0].message, WM_DESTROY);
  EXPECT_EQ(gone[1].window, child) << "children after their parent";
  EXPECT_EQ(gone[2].message, WM_NCDESTROY);
  EXPECT_EQ(gone[2].window, child);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(TWindowTest, WordZeroHoldsAPointerAndWordsOutsideTheExtraBytesFail) {
  HWND w = Make();
  int object = 0;
  EXPECT_EQ(SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrW(w, 0)), &object) << "all pointer bits kept";
  // The class has room for one LONG_PTR, so a value at offset 1 would end one byte past it. 0 is
  // also a valid previous value, so the last error is what tells the failure.
  EXPECT_EQ(SetWindowLongPtrA(w, 1, 5), 0) << "past the extra bytes";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(SetWindowLongA(w, GWLP_USERDATA, 9), 0);
  EXPECT_EQ(GetWindowLongA(w, GWLP_USERDATA), 9);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)) != nullptr, true);
}

TEST_F(TWindowTest, ForeignWindowsAreNeverDestroyedOrWritten) {
  HWND host = QoRegisterForeignWindow(RECT{100, 100, 740, 580});
  EXPECT_TRUE(IsWindow(host));
  EXPECT_TRUE(IsWindowVisible(host));
  // Another program's window can be looked at, but its words cannot be changed.
  EXPECT_EQ(SetWindowLongPtrA(host, 0, 1234), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetWindowLongA(host, GWL_STYLE, LONG(WS_POPUP)), 0);
  EXPECT_EQ(GetWindowLongA(host, GWL_STYLE), 0);
  EXPECT_FALSE(DestroyWindow(host));
  EXPECT_TRUE(IsWindow(host));
  // It can be a parent and a host: messages to it are recorded.
  HWND child = Make(WS_CHILD | WS_VISIBLE, host, 50, 40);
  ASSERT_NE(child, nullptr);
  RECT r;
  GetWindowRect(child, &r);
  // A child is placed relative to its parent's client area: the host starts at 100 and Make asks
  // for 10.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(GetAncestor(child, GA_PARENT), host);
  SendMessageA(host, WM_USER, 1, 0);
  PostMessageA(host, WM_USER + 1, 0, 7);
  auto recorded = QoForeignMessages();
  // Sent and posted messages share one record in the order they were made, told apart by the sent
  // flag.
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_TRUE(recorded[0].sent);
  EXPECT_EQ(recorded[1].message, WM_USER + 1);
  EXPECT_TRUE(DestroyWindow(child)) << "our child of a foreign window goes";
  EXPECT_TRUE(IsWindow(host));
  QoUnregisterForeignWindow(host);
  EXPECT_FALSE(IsWindow(host));
}

TEST_F(TWindowTest, ClientAreaAndAdjustedRectangleAgreeForEveryFrame) {
  const DWORD styles[] = {WS_POPUP, WS_OVERLAPPEDWINDOW, WS_CAPTION | WS_SYSMENU, WS_CHILD | WS_BORDER};
  HWND parent = Make(WS_POPUP);
  for (DWORD style : styles) {
    RECT wanted{0, 0, 480, 360};
    // Grows the wanted client area to the outer rectangle, so left and top become zero or
    // negative: minus the width of the frame on that side.
    ASSERT_TRUE(AdjustWindowRectEx(&wanted, style, FALSE, 0));
    // A child style needs a parent to be created, the others stand alone.
    HWND w = Make(style, (style & WS_CHILD) ? parent : nullptr, wanted.right - wanted.left, wanted.bottom - wanted.top);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 480) << std::hex << style;
    EXPECT_EQ(client.bottom, 360) << std::hex << style;
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    RECT outer;
    GetWindowRect(w, &outer);
    // The client origin must lie as far inside the window as the adjustment moved the edge
    // outwards.
    EXPECT_EQ(origin.x - outer.left, -wanted.left) << std::hex << style;
    EXPECT_EQ(origin.y - outer.top, -wanted.top) << std::hex << style;
  }
}

TEST_F(TWindowTest, APositionChangeCanBeCorrectedByTheProcedureAndReportsItsSize) {
  HWND w = Make();
  Take();
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER));
  // No WM_MOVE appears, because SWP_NOMOVE keeps the position and ignores the zeros passed for it.
  EXPECT_EQ(Messages(Take()), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10) << "not moved";
  EXPECT_EQ(r.right - r.left, 300);
}

TEST_F(TWindowTest, MinimisingParksTheWindowAndRestoringBringsItBack) {
  HWND w = Make();
  RECT before;
  GetWindowRect(w, &before);
  Take();
  QoInjectMinimize(w, true);
  Drain();
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w)) << "a minimised window is still visible";
  auto sizes = Take(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_MINIMIZED));
  RECT r;
  GetWindowRect(w, &r);
  // The window is moved far off the desktop rather than hidden, so its rectangle while minimised
  // says nothing about where it will return.
  EXPECT_LT(r.left, -10000) << "where the engine looks for a minimised window";
  QoInjectMinimize(w, false);
  Drain();
  EXPECT_FALSE(IsIconic(w));
  sizes = Take(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_RESTORED));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, before.left);
  EXPECT_EQ(r.bottom, before.bottom);
}

TEST_F(TWindowTest, TheCloseBoxAsksTheProcedureWhichMayKeepTheWindow) {
  HWND w = Make();
  // Makes the recording procedure answer WM_CLOSE itself, so the default procedure, which would
  // destroy the window, is not called.
  sCloseDestroys = false;
  QoInjectClose(w);
  Drain();
  EXPECT_EQ(Take(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(w)) << "the procedure kept it";
  sCloseDestroys = true;
  QoInjectClose(w);
  Drain();
  EXPECT_FALSE(IsWindow(w)) << "the default procedure destroys it";
  // Alt+F4 asks the same way.
  HWND other = Make();
  QoInjectKey(other, VK_MENU, true);
  // With Alt held, F4 arrives as a system key, and dispatching it in Drain leads to the close.
  QoInjectKey(other, VK_F4, true);
  Drain();
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(TWindowTest, ZOrderKeepsTopmostWindowsFirst) {
  HWND a = Make(WS_POPUP);
  HWND b = Make(WS_POPUP);
  EXPECT_EQ(GetTopWindow(nullptr), b) << "newest first";
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  // Topmost windows form a group above the plain ones, so a moves ahead of the newer b.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & LONG(WS_EX_TOPMOST));
  BringWindowToTop(b);
  EXPECT_EQ(GetTopWindow(nullptr), a) << "a plain window stays under the topmost ones";
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  HWND child = Make(WS_CHILD, b, 5, 5);
  EXPECT_EQ(GetWindow(b, GW_CHILD), child);
  // Children have an order of their own: the walk from the child ends with its siblings and does
  // not go on to the top-level windows.
  EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
  // Both windows have this class and title; a is found because the search goes from the top of the
  // z-order.
  EXPECT_EQ(FindWindowA("qotestwindow", "test"), a) << "class names ignore case";
}

TEST_F(TWindowTest, ForegroundChangesBetweenProgramsSendActivateApp) {
  HWND w = Make();
  Take();
  QoInjectForeground(nullptr);  // another program was in front already: nothing
  Drain();
  EXPECT_TRUE(Take(WM_ACTIVATEAPP).empty());
  // Taking the foreground ourselves sends the message during the call, so no Drain is needed
  // before Take.
  EXPECT_TRUE(SetForegroundWindow(w));
  auto got = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, WPARAM(TRUE));
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetActiveWindow(), w);
  QoInjectForeground(nullptr);
  EXPECT_TRUE(Take(WM_ACTIVATEAPP).empty()) << "delivered at the next peek";
  Drain();
  got = Take(WM_ACTIVATEAPP);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, WPARAM(FALSE));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(TWindowTest, FocusMovesWithKillAndSetMessages) {
  HWND a = Make();
  HWND b = Make();
  Take();
  // Creating the windows gave neither of them the focus, so there is no previous holder to report.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  auto got = Take();
  // The first entry belongs to the first call; the second call tells the loser before the new
  // holder.
  ASSERT_EQ(Messages(got), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(got[1].window, a);
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(TWindowTest, SystemMenuItemsGreyByCommandAndPosition) {
  HWND w = Make();
  HMENU menu = GetSystemMenu(w, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED), int(MF_ENABLED));
  // Positions count from 0, and the fourth item is Minimize, as the state read below shows. The
  // result is the state before the change.
  EXPECT_EQ(EnableMenuItem(menu, 3, MF_BYPOSITION | MF_GRAYED), int(MF_ENABLED));
  EXPECT_EQ(QoSystemMenuState(w, SC_SIZE), int(MF_GRAYED));
  EXPECT_EQ(QoSystemMenuState(w, SC_MINIMIZE), int(MF_GRAYED));
  EXPECT_EQ(QoSystemMenuState(w, SC_CLOSE), int(MF_ENABLED));
  // The position is past the last item, and -1 reports that there is no such item.
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYPOSITION), -1);
  // TRUE puts the menu back to its default state, which undoes the greying.
  GetSystemMenu(w, TRUE);
  EXPECT_EQ(QoSystemMenuState(w, SC_SIZE), int(MF_ENABLED));
}

TEST_F(TWindowTest, WideCallsTakeUtf16NamesAndTitles) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The default procedure is used directly, so this window adds nothing to the record.
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"Wide\u00e9";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = CreateWindowExW(0, u"Wide\u00e9", u"Titre \u00e9t\u00e9", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  char title[64];
  // The nine characters become eleven bytes, since both accented letters take two in UTF-8.
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 11);
  EXPECT_STREQ(title, "Titre \xc3\xa9t\xc3\xa9");
  // Eight bytes leave seven for text after the terminator. "Titre " takes six, and the next letter
  // needs two, so it is dropped whole.
  EXPECT_EQ(GetWindowTextA(w, title, 8), 6) << "never half a character";
  // The class was registered with a UTF-16 name and is found by the UTF-8 form of the same name.
  EXPECT_EQ(FindWindowA("Wide\xc3\xa9", nullptr), w);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

}  // namespace
