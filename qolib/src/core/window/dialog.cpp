#include "core/window/dialog.h"

#include "core/script/luaalert.h"
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "core/window/message.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "lua/lib/lauxlib.h"

namespace {

// Body, title and the dialog's identifying text reach the script as values, so no text
// can end a string early or change what the chunk does.
const char kDialogSetup[] =
    "return function( body, title, id )\n"
    "  if type( gDialogTable ) ~= 'table' then gDialogTable = {} end\n"
    "  gDialogTable.body = body; gDialogTable.title = title\n"
    "  return function() WaitForCloseMessage( id ) end\n"
    "end";

// Hands the texts over and returns a handle on the function that waits for the dialog's
// close notice (also kept as gDialogFunction); null when the setup failed.
TLuaFunction* HandTextsToScript(lua_State* L, const TStr& body, const TStr& title, const TStr& id) {
  TLuaStackGuard guard(L);
  if (luaL_loadhostbuffer(L, kDialogSetup, sizeof kDialogSetup - 1, "TDialog") != 0) {
    LuaAlert(L, LuaErrorText(L, -1).CStr());
    return nullptr;
  }
  if (LuaCallWithAlert(L, 0, 1) != 0) return nullptr;
  PushStrResult(L, body);
  PushStrResult(L, title);
  PushStrResult(L, id);
  if (LuaCallWithAlert(L, 3, 1) != 0) return nullptr;
  lua_pushvalue(L, -1);
  lua_setglobal(L, "gDialogFunction");
  return new TLuaFunction(L);
}

}  // namespace

TDialog::TDialog(TStr script, TStr body, TStr title) : mScript(script), mBody(body), mTitle(title) {}

bool TDialog::OnAttach() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (script) {
    TLuaFunction* wait = HandTextsToScript(script->GetState(), mBody, mTitle, GetIdText());
    script->RunScript(mScript);
    // The script keeps its own reference to the function once it has it.
    if (wait) manager->SendScriptMessage(nullptr, wait);
    delete wait;
  }
  return TModalWindow::OnAttach();
}

bool TDialog::HandleMessage(TMessage* message) {
  const TStr& name = message->GetName();
  if (name.Find("http=") == 0) {
    const TStr address(name.CStr() + 5);
    if (!address.IsEmpty()) GetWindowHost().OpenUrl(address.CStr());
    return true;
  }
  return TModalWindow::HandleMessage(message);
}
