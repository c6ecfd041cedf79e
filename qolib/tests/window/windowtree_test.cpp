// The window tree: children, flags, visibility, hit tests, z order, fills-screen
// registration, deferred deletion and teardown without a window manager.
#include "windowfixture.h"

namespace {

class WindowTreeTest : public TWindowTest {};

// New children go in at the front, so adding a and then b gives the order b, a. Adding a again
// reports success but neither duplicates it nor raises it.
TEST_F(WindowTreeTest, AChildAddedTwiceStaysOnceAndKeepsItsPlace) {
  TWindow parent;
  TWindow* a = new TWindow;
  TWindow* b = new TWindow;
  EXPECT_TRUE(parent.AddChild(a, false));
  EXPECT_TRUE(parent.AddChild(b, false));
  EXPECT_TRUE(parent.AddChild(a, false));
  ASSERT_EQ(parent.GetChildren().size(), 2u);
  EXPECT_EQ(parent.GetChildren().front(), b) << "the last new child is topmost";
  EXPECT_EQ(a->GetParent(), &parent);
}

// With notify set, the child may refuse; it then has no parent and still belongs to the caller.
// The second AddChild hands it to the parent, which deletes it at the end of the test.
TEST_F(WindowTreeTest, AWindowThatRefusesAttachmentIsLeftOutOfTheTree) {
  TWindow parent;
  TProbeWindow* child = new TProbeWindow("child");
  child->mSetup.refusesAttach = true;
  EXPECT_FALSE(parent.AddChild(child, true));
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_TRUE(parent.AddChild(child, false)) << "without notify nothing is asked";
}

// The low byte holds state that SetFlags must not disturb. The four flags that survive SetFlags(0)
// make up 0x0F; 0xFFFF0100 then adds bit 8 and loses its upper half, giving 0x10F.
TEST_F(WindowTreeTest, SetFlagsReplacesOnlyTheHighByte) {
  TWindow w;
  w.AddFlags(kWindowModal | kWindowFocusable | kWindowPass1 | kWindowRadioStart | kWindowDrawnPass1 |
             kWindowFillsScreen);
  w.SetFlags(0);
  EXPECT_EQ(w.GetFlags(), kWindowModal | kWindowFocusable | kWindowPass1 | kWindowRadioStart);
  w.SetFlags(0xFFFF0100u);
  EXPECT_EQ(w.GetFlags(), 0x10Fu) << "bits above 15 are dropped";
}

// Serials follow construction order, and a is declared before b. The text is padded with spaces on
// the left, so its length stays 8 for small serials.
TEST_F(WindowTreeTest, IdentifyingTextIsTheSerialInEightHexColumns) {
  TWindow a, b;
  EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
  EXPECT_EQ(std::string(a.GetIdText().CStr()), TStr::Format("%8x", a.GetSerial()).CStr());
  EXPECT_EQ(a.GetIdText().Length(), 8);
}

TEST_F(WindowTreeTest, HiddenParentHidesItsSubtreeUpToTheNextModalWindow) {
  TProbeModal modal("modal");
  TProbeWindow* panel = AddProbe(&modal, "panel", TRect(0, 0, 100, 100));
  TProbeWindow* button = AddProbe(panel, "button", TRect(10, 10, 50, 50));
  EXPECT_TRUE(button->IsVisible());
  // SetFlags replaces the whole high byte, so one bit is cleared by reading the flags, masking
  // them and writing them back.
  panel->SetFlags(panel->GetFlags() & ~kWindowVisible);
  EXPECT_FALSE(button->IsVisible());
  // The point lies inside button, whose own visible bit is still set. The hit test goes by
  // visibility through the parents, so it falls back to the window that was asked.
  EXPECT_EQ(panel->FindChildAt(TPoint(20, 20)), panel) << "a hidden child is not found";
  EXPECT_EQ(modal.FindChildAt(TPoint(20, 20)), &modal);
  modal.SetFlags(modal.GetFlags() & ~kWindowVisible);
  TProbeModal* inner = new TProbeModal("inner");
  panel->AddChild(inner, false);
  EXPECT_TRUE(inner->IsVisible()) << "a modal window tests only its own bit";
}

// Points are relative to the window searched and are shifted at each level: 115,115 becomes 15,15
// inside front, which hits leaf. At 150,150 back and front overlap, and front wins because it was
// added later. Depth 1 stops at the root's children, 0 finds nothing and -1 has no limit; a point
// over no child gives the root, even outside its rectangle.
TEST_F(WindowTreeTest, FindWindowAtDescendsToTheDeepestWindowUnderThePoint) {
  TWindow root;
  root.SetSize(400, 300);
  TProbeWindow* back = AddProbe(&root, "back", TRect(0, 0, 200, 200));
  TProbeWindow* front = AddProbe(&root, "front", TRect(100, 100, 300, 300));
  TProbeWindow* leaf = AddProbe(front, "leaf", TRect(10, 10, 30, 30));
  struct TCase {
    TPoint point;
    i32 depth;
    TWindow* want;
  };
  const TCase cases[] = {
      {{50, 50}, -1, back},   {{150, 150}, -1, front}, {{115, 115}, -1, leaf}, {{115, 115}, 1, front},
      {{390, 290}, -1, &root}, {{-5, 900}, -1, &root},  {{115, 115}, 0, nullptr},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(root.FindWindowAt(c.point, c.depth), c.want) << c.point.x << "," << c.point.y << " depth " << c.depth;
  EXPECT_EQ(root.FindWindowByName("leaf", -1), leaf);
  EXPECT_EQ(root.FindWindowByName("leaf", 1), nullptr) << "two levels down";
  (void)back;
}

TEST_F(WindowTreeTest, ZOrderMovesTable) {
  struct TCase {
    const char* name;
    i32 mode;
    const char* sibling;
    const char* want;  // names front to back
    bool dirty;
  };
  // Moves that change nothing, such as bringing the front window forward, must not ask for a
  // redraw. kZInFrontOf without a sibling sends the window to the back.
  const TCase cases[] = {
      {"c", kZToFront, nullptr, "cab", true},    {"a", kZToBack, nullptr, "bca", true},
      {"b", kZForward, nullptr, "bac", true},    {"a", kZForward, nullptr, "abc", false},
      {"c", kZBackward, nullptr, "abc", false},  {"a", kZBackward, nullptr, "bac", true},
      {"c", kZInFrontOf, "b", "acb", true},      {"a", kZInFrontOf, nullptr, "bca", true},
  };
  InstallScreen();
  for (const TCase& c : cases) {
    TWindow parent;
    TWindow* w[3];
    // Children are added back to front, since each new one becomes topmost; every row therefore
    // starts as "abc".
    for (const char* n : {"c", "b", "a"}) {
      TWindow* child = new TWindow;
      child->SetName(n);
      parent.AddChild(child, false);
      w[n[0] - 'a'] = child;
    }
    TWindow* sibling = c.sibling ? w[c.sibling[0] - 'a'] : nullptr;
    gFakeNow += 100;
    // Drawing a frame clears what earlier rows left dirty, so the check at the end sees only the
    // effect of SetZOrder.
    mManager->Render();
    ASSERT_FALSE(mManager->IsDirty()) << "a frame was drawn";
    w[c.name[0] - 'a']->SetZOrder(c.mode, sibling);
    std::string order;
    for (TWindow* child : parent.GetChildren()) order += child->GetName().CStr();
    EXPECT_EQ(order, c.want) << c.name << " mode " << c.mode;
    EXPECT_EQ(mManager->IsDirty(), c.dirty) << c.name << " mode " << c.mode;
  }
}

// Each axis is handled alone: the width grows from 50 to 120, the largest right edge, while the
// height stays 500 because the lowest bottom edge is only 80.
TEST_F(WindowTreeTest, FitToChildrenGrowsButNeverShrinks) {
  TWindow w;
  w.SetSize(50, 500);
  AddProbe(&w, "a", TRect(10, 10, 120, 40));
  AddProbe(&w, "b", TRect(100, 30, 110, 80));
  w.FitToChildren();
  EXPECT_EQ(Str(w.GetRect()), "0,0,120,500");
}

// A window fills the screen when it has the flag and also covers 800 by 600. It is then registered
// with its modal window, which takes on the flag and is registered with the screen in turn.
TEST_F(WindowTreeTest, OpaqueScreenSizedChildMakesItsModalWindowFillTheScreen) {
  InstallScreen();
  TProbeModal* modal = new TProbeModal("dialog");
  modal->SetSize(800, 600);
  mManager->PushModal(modal);
  TProbeWindow* backdrop = AddProbe(modal, "backdrop", TRect(0, 0, 800, 600));
  EXPECT_FALSE(modal->GetFlags() & kWindowFillsScreen);
  backdrop->SetFlags(backdrop->GetFlags() | kWindowFillsScreen);
  EXPECT_TRUE(modal->GetFlags() & kWindowFillsScreen);
  EXPECT_TRUE(mManager->GetScreen()->HasChildFillingScreen(modal)) << "registered one level further up";
  // One pixel short is enough to drop the registration. The backdrop keeps its own flag, so
  // restoring the size registers it again without another SetFlags.
  backdrop->SetSize(799, 600);
  EXPECT_FALSE(modal->GetFlags() & kWindowFillsScreen);
  backdrop->SetSize(800, 600);
  EXPECT_TRUE(modal->GetFlags() & kWindowFillsScreen);
  // Removing a panel takes a registered grandchild out of the set with it.
  TProbeWindow* panel = AddProbe(modal, "panel", TRect(0, 0, 800, 600));
  modal->RemoveChild(backdrop);
  panel->AddChild(backdrop, false);
  backdrop->SetFlags(backdrop->GetFlags());
  // The backdrop is in the modal window's set although panel is its direct parent, so removing
  // panel has to clear out its descendants too; otherwise the modal window would keep a pointer to
  // a window outside its tree.
  EXPECT_TRUE(modal->HasChildFillingScreen(backdrop));
  modal->RemoveChild(panel);
  EXPECT_FALSE(modal->HasChildFillingScreen(backdrop));
  EXPECT_FALSE(modal->GetFlags() & kWindowFillsScreen);
  // RemoveChild gives the panel back to the caller, and deleting it deletes the backdrop with it.
  delete panel;
}

// DeleteChildren detaches the windows at once but only queues their deletion, so a handler still
// running in one of them does not lose its object. The next event sent empties the queue.
TEST_F(WindowTreeTest, DeletedWindowsWaitForTheNextEvent) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* a = AddProbe(dialog, "a", TRect(0, 0, 10, 10));
  AddProbe(a, "a1", TRect(0, 0, 5, 5));
  AddProbe(dialog, "b", TRect(0, 0, 10, 10));
  TakeLog();
  dialog->DeleteChildren();
  EXPECT_TRUE(dialog->GetChildren().empty());
  EXPECT_TRUE(Filter(TakeLog(), "a").empty()) << "nothing deleted during the event";
  EXPECT_TRUE(mManager->IsQueuedForDeletion(a));
  Send(kEventActivate);
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(Filter(log, "a"), (std::vector<std::string>{"a.deleted", "a1.deleted"})) << "a parent deletes its children";
  EXPECT_EQ(Filter(log, "b"), (std::vector<std::string>{"b.deleted"}));
}

// Deleting the parent also deletes its children, so a child queued in its own right could be
// deleted twice; the single log entry rules that out.
TEST_F(WindowTreeTest, AQueuedChildOfAQueuedWindowIsDeletedOnce) {
  TProbeWindow* parent = new TProbeWindow("parent");
  TProbeWindow* child = AddProbe(parent, "child", TRect(0, 0, 5, 5));
  mManager->DeleteWindowLater(child);
  mManager->DeleteWindowLater(parent);
  mManager->DeleteQueuedWindows();
  EXPECT_EQ(Filter(TakeLog(), "child.deleted").size(), 1u);
}

TEST_F(WindowTreeTest, WindowsOutliveTheWindowManager) {
  TProbeModal* modal = new TProbeModal("orphan");
  AddProbe(modal, "child", TRect(0, 0, 5, 5));
  // A focus child is set so that the teardown without a manager also has a focus reference to deal
  // with.
  modal->SetFocusChild(modal->GetChildren().front());
  delete mManager;
  mManager = nullptr;
  delete modal;  // no manager to tell: must not crash
  EXPECT_EQ(Filter(TakeLog(), "child.deleted").size(), 1u);
  // Leaves the fixture with a manager again, as it had before the test.
  mManager = new TWindowManager;
}

TEST_F(WindowTreeTest, AnimationTaskTicksOnTheModalWindowsClock) {
  InstallScreen();
  TProbeModal* dialog = new TProbeModal("dialog");
  mManager->PushModal(dialog);
  TProbeWindow* w = AddProbe(dialog, "w", TRect(0, 0, 5, 5));
  w->mKeepAnimating = true;
  // The interval is 100: after 50 nothing happens, and after 50 + 60 = 110 the task ticks once.
  w->StartAnim(100, true, true, false);
  ASSERT_NE(w->GetAnimTask(), nullptr);
  EXPECT_EQ(w->GetAnimTask()->GetClock(), &dialog->GetClock());
  TakeLog();
  gFakeNow += 50;
  Send(kEventIdle);
  EXPECT_TRUE(Filter(TakeLog(), "w.refresh").empty());
  gFakeNow += 60;
  Send(kEventIdle);
  EXPECT_EQ(Filter(TakeLog(), "w.refresh").size(), 1u);
  TWindow loose;
  EXPECT_EQ(loose.GetAnimTask(), nullptr) << "no modal window to own the task";
  w->mKeepAnimating = false;
  gFakeNow += 200;
  // The first idle event runs the refresh that answers false and ends the task; the second shows
  // that no further tick follows.
  Send(kEventIdle);
  Send(kEventIdle);
  EXPECT_EQ(Filter(TakeLog(), "w.refresh").size(), 1u) << "a false answer ends the task";
  EXPECT_EQ(w->GetAnimTask()->GetWindow(), w) << "a new task is made on demand";
}

TEST_F(WindowTreeTest, LayeredWindowShowsOneLayerAtATime) {
  TLayeredWindow layered(3);
  auto add = [&](const char* name, i32 layer) {
    // The layer current at the time of AddChild decides where the child belongs, so it is set
    // before each one is added.
    layered.SetLayer(layer);
    TWindow* w = new TWindow;
    w->SetName(name);
    layered.AddChild(w, false);
    return w;
  };
  TWindow* zero = add("zero", 0);
  TWindow* all = add("all", -1);
  TWindow* one = add("one", 1);
  TWindow* two = add("two", 2);
  auto shown = [&] {
    std::string s;
    for (TWindow* w : {zero, all, one, two})
      if (w->GetFlags() & kWindowVisible) s += std::string(w->GetName().CStr()) + " ";
    return s;
  };
  layered.SetLayer(1);
  EXPECT_EQ(shown(), "all one ");
  // Layer -1 as the current layer shows the same windows as layer 0, while a child added under -1
  // shows in every layer.
  layered.SetLayer(-1);
  EXPECT_EQ(shown(), "zero all ");
  // Showing a window of another layer by hand reveals whether the next call works visibility out
  // again; setting the same layer returns early.
  two->SetFlags(two->GetFlags() | kWindowVisible);
  layered.SetLayer(-1);
  EXPECT_EQ(shown(), "zero all two ") << "the current layer again changes nothing";
  layered.SetLayer(7);
  layered.SetLayer(-2);
  EXPECT_EQ(layered.GetLayer(), -1) << "a layer outside the range is ignored";
  // Removal must take the window out of every layer's list, or a later SetLayer would touch a
  // window the tree no longer owns. Clearing its flags first makes a leftover entry show up as
  // "zero" in the text.
  layered.RemoveChild(zero);
  for (u32 i = 0; i < layered.GetLayerCount(); ++i)
    for (TWindow* w : layered.GetLayerChildren(i)) EXPECT_NE(w, zero);
  zero->SetFlags(0);
  layered.SetLayer(0);
  EXPECT_EQ(shown(), "all ") << "a removed child is not shown again";
  delete zero;
}

}  // namespace
