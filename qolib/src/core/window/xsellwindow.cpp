/*
 * Fills a window of game adverts from an XML file and opens the link that the player picks. The
 * constructor makes the window current and publishes two script globals, which find it through
 * gBound at each call. Init reads the file name and the expand flag that SetupXSell uses, so a
 * style's values count only if it runs first. SetupXSell fills the slots, hides the spare ones and
 * then centres the buttons.
 */
#include "core/window/xsellwindow.h"

#include <memory>

#include "core/files/txmlnode.h"
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "core/window/scriptwidgets.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"

namespace {

// One more than kGameLinks: even with seven games the eighth slot is still hidden.
constexpr i32 kNamedSlots = 8;  // descrip1..8 and xsellbutton1..8 are looked after

// The window the script functions act on: the newest one, until it is destroyed.
TXSellWindow* gBound = nullptr;

void ScriptSetupXSell() {
  if (gBound) gBound->SetupXSell();
}
void ScriptLaunchGameLink(i32 index) {
  if (gBound) gBound->LaunchGameLink(index);
}

void SetLabelOf(TWindow* window, const TStr& text) {
  if (TScriptLabel* label = dynamic_cast<TScriptLabel*>(window)) label->SetLabel(text);
}

void Hide(TWindow* window) {
  if (window) window->SetFlags(window->GetFlags() & ~kWindowVisible);
}

}  // namespace

TXSellWindow::TXSellWindow() {
  gBound = this;
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) return;
  lua_State* L = script->GetState();
  TLuaStackGuard guard(L);
  PushLuaFunctionClosure(L, &ScriptSetupXSell);
  lua_setglobal(L, "SetupXSell");
  PushLuaFunctionClosure(L, &ScriptLaunchGameLink);
  lua_setglobal(L, "LaunchGameLink");
}

TXSellWindow::~TXSellWindow() {
  // An older window may go after a newer one has taken over; the test keeps the newer one bound.
  if (gBound == this) gBound = nullptr;
}

void TXSellWindow::Init(TWindowStyle& style) {
  mConfigFile = style.GetString("config", "xsell/xsell.xml");
  mAutoExpand = style.GetBool("autoexpand", false);
}

void TXSellWindow::FillFromFile(i32* gameCount) {
  std::unique_ptr<TXmlNode> document(new TXmlNode);
  // On failure the count stays zero, so SetupXSell hides all eight slots.
  if (!document->LoadFile(mConfigFile.CStr())) return;
  TXmlNode* xsell = document->FindChild("xsell");
  if (!xsell) return;
  for (i32 i = 0; i < xsell->GetChildCount() && *gameCount < kGameLinks; ++i) {
    TXmlNode* game = xsell->GetChild(i);
    if (game->GetName() != "gameinfo") continue;
    // Only "gameinfo" elements take a number, starting from one: the third gives n = 3, which
    // fills "descrip3" and mGameLinks[2].
    const i32 n = ++*gameCount;
    if (TWindow* description = FindWindowByName(TStr::Format("descrip%d", n), -1)) {
      TStr text = game->GetAttribute("description");
      const TStr linkText = game->GetAttribute("linktext");
      if (!linkText.IsEmpty())
        text += TStr::Format(" <u><font color=\"003cff\"><a id='xsellbutton%d'>", n) + linkText + "</a></font></u>";
      SetLabelOf(description, text);
    }
    // The link is kept even when the layout has no text for this game.
    mGameLinks[n - 1] = game->GetAttribute("link");
  }
  if (TXmlNode* site = xsell->FindChild("sitelink"))
    mSiteLink = site->GetAttribute("link");
  else
    Hide(FindWindowByName("gamesite", -1));
  if (TXmlNode* centre = xsell->FindChild("centertext")) {
    SetLabelOf(FindWindowByName("centertext1", -1), centre->GetAttribute("text1"));
    SetLabelOf(FindWindowByName("centertext2", -1), centre->GetAttribute("text2"));
  }
}

// The layout gave the window the point it is to be centred on.
void TXSellWindow::CentreOnPosition(TWindow* window) {
  if (!window) return;
  TRect r;
  window->GetScreenRect(r);
  const i32 width = r.GetWidth(), height = r.GetHeight();
  TPoint topLeft(r.left, r.top);
  // The parent's coordinates are used only under autoexpand; otherwise the screen point goes to
  // SetPosition unchanged.
  if (mAutoExpand && window->GetParent()) window->GetParent()->ScreenToLocal(topLeft);
  // A 120 by 40 button whose corner is at (400, 300) moves to (340, 280). The corner is taken as
  // the centre on each call, so a second call shifts the window again.
  window->SetPosition(topLeft.x - width / 2, topLeft.y - height / 2);
}

void TXSellWindow::SetupXSell() {
  i32 games = 0;
  FillFromFile(&games);
  for (i32 j = games + 1; j <= kNamedSlots; ++j) {
    Hide(FindWindowByName(TStr::Format("descrip%d", j), -1));
    Hide(FindWindowByName(TStr::Format("xsellbutton%d", j), -1));
  }
  for (i32 n = 1; n <= kGameLinks; ++n) CentreOnPosition(FindWindowByName(TStr::Format("xsellbutton%d", n), -1));
  for (const char* name : {"sitelogo", "tolvarinelogo", "gamesite"}) CentreOnPosition(FindWindowByName(name, -1));
}

void TXSellWindow::LaunchGameLink(i32 index) {
  if (index == 0)
    GetWindowHost().OpenUrl(mSiteLink.CStr());
  else if (index >= 1 && index <= kGameLinks)
    GetWindowHost().OpenUrl(mGameLinks[index - 1].CStr());
}
