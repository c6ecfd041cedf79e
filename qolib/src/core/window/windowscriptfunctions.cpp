// The window script's native functions: building windows, finding windows by name and
// changing them, the modal stack, messages, settings, localised strings and movies.
// Wrong argument types, a missing build window or a missing modal window make a function
// do nothing (or give its neutral result).
#include <string>

#include "core/base/clock.h"
#include "core/base/tcolor.h"
#include "core/files/stringtable.h"
#include "core/script/luabind.h"
#include "core/script/luastackguard.h"
#include "core/script/luatable.h"
#include "core/window/flashhost.h"
#include "core/window/layeredwindow.h"
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/scriptwidgets.h"
#include "core/window/windowhost.h"
#include "core/window/windowlayout.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"
#include "win/shell/platform.h"
#include "win/shell/settings.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// Null without a manager or without a modal window; callers must handle both.
TModalWindow* TopModal() {
  TWindowManager* manager = Manager();
  return manager ? manager->GetTopModal() : nullptr;
}

TStr GetConfig(TStr key, TStr defaultValue) { return GetSetting(key, defaultValue); }
bool IsSettingEnabled(TStr name) { return IsEnabled(name); }

// "CreateNamedMessage"(type, name).
int CreateNamedMessage(lua_State* L) {
  // The new message belongs to the script value, which deletes it when collected.
  PushScriptMessage(L, new TMessage(static_cast<u32>(LuaToInt32(L, 1)), LuaToStr(L, 2), nullptr));
  return 1;
}

// Entries 1 to 4 of the table at index as numbers; 0 for a missing entry or no table.
void ReadFour(lua_State* L, i32 index, double out[4]) {
  for (i32 i = 0; i < 4; ++i) {
    out[i] = 0.0;
    if (!lua_istable(L, index)) continue;
    // Drops the fetched entry at the end of each round, so the stack is level again before the
    // next one.
    TLuaStackGuard guard(L);
    lua_rawgeti(L, index, i + 1);
    if (lua_isnumber(L, -1)) out[i] = lua_tonumber(L, -1);
  }
}

// The byte length of the UTF-8 character that starts with this byte.
i32 CharLength(u8 lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

// Puts the native functions into the script's globals. Those registered through "member" are bound
// to this object, so they must not be called after it is gone. Some script names differ from the
// method, such as "_GetString" for GetLocalString; scripts depend on the quoted name.
void TWindowScript::RegisterScriptFunctions() {
  lua_State* L = GetState();
  TLuaStackGuard guard(L);
  auto member = [this, L](const char* name, auto method) { LuaRegisterMember(L, name, this, method); };
  auto plain = [L](const char* name, auto function) {
    lua_pushstring(L, name);
    PushLuaFunctionClosure(L, function);
    lua_settable(L, LUA_GLOBALSINDEX);
  };
  member("PostCreate", &TWindowScript::PostCreate);
  member("GetLabel", &TWindowScript::GetLabel);
  member("_RegisterHotkey", &TWindowScript::RegisterHotkey);
  member("SetLabel", &TWindowScript::SetLabel);
  member("TagHotKey", &TWindowScript::TagHotKey);
  member("_SetBitmap", &TWindowScript::SetBitmap);
  member("SetPosition", &TWindowScript::SetPosition);
  member("SetCommand", &TWindowScript::SetCommand);
  member("StripKeyFromLabel", &TWindowScript::StripKeyFromLabel);
  member("SetWindowName", &TWindowScript::SetWindowName);
  member("FillRect", &TWindowScript::FillRect);
  member("GetTimer", &TWindowScript::GetTimer);
  plain("GetConfig", &GetConfig);
  plain("IsEnabled", &IsSettingEnabled);
  member("DoSelectLayer", &TWindowScript::DoSelectLayer);
  member("EnableWindow", &TWindowScript::EnableWindow);
  member("GetButtonToggleState", &TWindowScript::GetButtonToggleState);
  member("SetButtonToggleState", &TWindowScript::SetButtonToggleState);
  member("PopWindow", &TWindowScript::PopWindow);
  member("RealSetFocus", &TWindowScript::RealSetFocus);
  member("StringToClipboard", &TWindowScript::StringToClipboard);
  member("UpdateWindow", &TWindowScript::UpdateWindow);
  member("PushModal", &TWindowScript::PushModal);
  member("ClearModalChildren", &TWindowScript::ClearModalChildren);
  member("GetWindowDepth", &TWindowScript::GetWindowDepth);
  member("DoPopModal", &TWindowScript::DoPopModal);
  member("HandleGetMessage", &TWindowScript::HandleGetMessage);
  member("GenericCreate", &TWindowScript::GenericCreate);
  lua_pushstring(L, "CreateNamedMessage");
  lua_pushcclosure(L, &CreateNamedMessage, 0);
  lua_settable(L, LUA_GLOBALSINDEX);
  member("CreateCloseMessage", &TWindowScript::CreateCloseMessage);
  member("PostMessage", &TWindowScript::PostMessage);
  member("PostMessageToParent", &TWindowScript::PostMessageToParent);
  member("_GetString", &TWindowScript::GetLocalString);
  member("StartMovie", &TWindowScript::StartMovie);
  member("IsMoviePlaying", &TWindowScript::IsMoviePlaying);
  member("StopMovie", &TWindowScript::StopMovie);
  member("ImageLoaded", &TWindowScript::ImageLoaded);
  member("DestroyWindow", &TWindowScript::DestroyWindow);
  member("DoFitToChildren", &TWindowScript::DoFitToChildren);
}

// --- searches ---

TWindow* TWindowScript::FindInTopModal(const TStr& name) const {
  TModalWindow* top = TopModal();
  return top ? top->FindWindowByName(name, -1) : nullptr;
}

TWindow* TWindowScript::FindInBuildWindow(const TStr& name) const {
  TWindow* build = GetBuildWindow();
  return build ? build->FindWindowByName(name, -1) : nullptr;
}

// Starts at the top modal window and widens the search one ancestor at a time, so a match inside
// the top modal window wins over one elsewhere in the tree.
TWindow* TWindowScript::FindUpFromTopModal(const TStr& name) const {
  for (TWindow* window = TopModal(); window; window = window->GetParent())
    if (TWindow* found = window->FindWindowByName(name, -1)) return found;
  return nullptr;
}

// --- building ---

i32 TWindowScript::PostCreate(lua_State* L) {
  TWindow* build = GetBuildWindow();
  if (!build || !lua_istable(L, 1)) return 0;
  // Copies the argument to the top of the stack, where the table handle takes its value from. The
  // style is declared after the table it reads and so is destroyed before it.
  lua_pushvalue(L, 1);
  TLuaTable table(L);
  TWindowStyle style(&table);
  build->PostCreate(style);
  return 0;
}

void TWindowScript::SetWindowName(TStr name) {
  if (TWindow* build = GetBuildWindow()) build->SetName(name);
}

void TWindowScript::DoSelectLayer(i32 layer) {
  if (TLayeredWindow* layered = WindowCast<TLayeredWindow>(GetBuildWindow())) layered->SetLayer(layer);
}

void TWindowScript::RealSetFocus(TStr name) {
  if (!GetBuildWindow() || !Manager()) return;
  // The search covers the build window, not the top modal one. A name that matches nothing passes
  // a null window to SetFocus.
  Manager()->SetFocus(FindInBuildWindow(name));
}

void TWindowScript::DestroyWindow(TStr name) {
  TWindow* window = FindInBuildWindow(name);
  if (!window || !window->GetParent() || !Manager()) return;
  // The window leaves the tree at once, so later searches no longer find it, while the object
  // itself lives until the manager deletes it. A window without a parent is left alone.
  window->GetParent()->RemoveChild(window);
  Manager()->DeleteWindowLater(window);
}

void TWindowScript::DoFitToChildren() {
  if (TWindow* build = GetBuildWindow()) build->FitToChildren();
}

// --- labels ---

TStr TWindowScript::GetLabel(TStr name) {
  if (!TopModal()) return TStr();
  TWindow* window = FindInTopModal(name);
  if (!window) return name + "_is_not_found";
  if (TScriptLabel* labelled = dynamic_cast<TScriptLabel*>(window)) return labelled->GetLabel();
  return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowScript::SetLabel(TStr name, TStr text) {
  // The cast of a null pointer is null, so an unknown name and a window without a label are both
  // ignored.
  if (TScriptLabel* labelled = dynamic_cast<TScriptLabel*>(FindInTopModal(name))) labelled->SetLabel(text);
}

// The key is registered with the modal window that is on top now. Whether a button of that name
// exists is not checked here.
void TWindowScript::RegisterHotkey(TStr key, TStr buttonName) {
  TModalWindow* top = TopModal();
  if (!key.IsEmpty() && top) top->RegisterHotKey(key, buttonName);
}

// The key's last character, a whole UTF-8 sequence, underlined where the label first
// has it (case ignored).
TStr TWindowScript::TagHotKey(TStr key, TStr label, TStr unused) {
  (void)unused;
  const std::string keyText = key.CStr();
  if (keyText.empty()) return label;
  // Steps back over continuation bytes (binary 10xxxxxx) to the start of the last character. For
  // "@é", bytes 40 C3 A9, it moves from A9 to C3 and takes both bytes.
  size_t start = keyText.size() - 1;
  while (start > 0 && (static_cast<u8>(keyText[start]) & 0xC0) == 0x80) --start;
  const std::string character = keyText.substr(start);
  const i32 at = label.Find(TStr(character.c_str()), kStrIgnoreCase, 0);
  if (at < 0) return label;
  const std::string text = label.CStr();
  const size_t p = static_cast<size_t>(at);
  // The length comes from the label's own character, as its other case may take a different number
  // of bytes; the minimum keeps a cut-off sequence inside the text. Key "@S" with label "Save"
  // gives "<u>S</u>ave", and "@F" with "file" gives "<u>f</u>ile", the label's case kept.
  const size_t n = std::min(static_cast<size_t>(CharLength(static_cast<u8>(text[p]))), text.size() - p);
  return TStr((text.substr(0, p) + "<u>" + text.substr(p, n) + "</u>" + text.substr(p + n)).c_str());
}

// Returns two values, the label without its first '&' and the key. "Save &As" gives "Save As" and
// "@A"; a label without '&' comes back unchanged with an empty key. TagHotKey reads the last
// character of such a key, so the "@" does not disturb it.
i32 TWindowScript::StripKeyFromLabel(lua_State* L) {
  std::string label = LuaToStr(L, -1).CStr();
  TStr key;
  const size_t at = label.find('&');
  if (at != std::string::npos) {
    const u8 next = at + 1 < label.size() ? static_cast<u8>(label[at + 1]) : 0;
    // A '&' at the end of the label or before a byte from 0xC0 up, which starts a multi-byte
    // character, gives no key, but is still removed.
    if (next != 0 && next < 0xC0) key = TStr("@") + static_cast<char>(next);
    label.erase(at, 1);
  }
  PushStrResult(L, TStr(label.c_str()));
  PushStrResult(L, key);
  return 2;
}

// --- changing windows ---

void TWindowScript::SetBitmap(TStr name, TStr imageName, f32 scale) {
  if (TScriptImage* image = dynamic_cast<TScriptImage*>(FindInTopModal(name))) image->SetImage(imageName, scale);
}

bool TWindowScript::ImageLoaded(TStr name) {
  TScriptImage* image = dynamic_cast<TScriptImage*>(FindInTopModal(name));
  return image && image->HasTexture();
}

void TWindowScript::SetPosition(TStr name, i32 x, i32 y) {
  TWindow* window = FindInTopModal(name);
  if (!window) return;
  TWindow* parent = window->GetParent();
  // Width and height are local copies that serve the calculation; only the position is applied to
  // the window. Without a parent the axis is resolved against a size of 0.
  i32 width = window->GetWidth(), height = window->GetHeight();
  ResolveAxis(x, width, parent ? parent->GetWidth() : 0, parent != nullptr, false, false, false);
  ResolveAxis(y, height, parent ? parent->GetHeight() : 0, parent != nullptr, false, false, false);
  window->SetPosition(x, y);
}

i32 TWindowScript::SetCommand(lua_State* L) {
  const TStr name = LuaToStr(L, 1);
  // The function must be the last argument, since the handle is made from the top of the stack.
  if (lua_gettop(L) < 2 || !lua_isfunction(L, -1)) return 0;
  TLuaFunction* function = new TLuaFunction(L);
  // The button keeps the handle. If no button has that name, the handle is deleted here, as
  // nothing else holds it.
  if (TScriptButton* button = dynamic_cast<TScriptButton*>(FindInTopModal(name)))
    button->SetScriptAction(function);
  else
    delete function;
  return 0;
}

// Switches visibility, not input: the visible flag is set or cleared and the other flags stay. The
// search climbs from the top modal window through its ancestors, so windows outside the top modal
// can be reached too. The result tells whether the window was found.
bool TWindowScript::EnableWindow(TStr name, bool shown) {
  TWindow* window = FindUpFromTopModal(name);
  if (!window) return false;
  if (shown) {
    window->SetFlags(window->GetFlags() | kWindowVisible);
  } else {
    window->SetFlags(window->GetFlags() & ~kWindowVisible);
    // A button hidden under the pointer would otherwise keep its hover state.
    if (TScriptButton* button = dynamic_cast<TScriptButton*>(window)) button->DropHover();
  }
  UpdateWindow();
  return true;
}

bool TWindowScript::GetButtonToggleState(TStr name) {
  // Takes the first window of that name; if it is not a button the answer is false, and no further
  // level is searched.
  TScriptButton* button = dynamic_cast<TScriptButton*>(FindUpFromTopModal(name));
  return button && button->IsOn();
}

// Every level of the chain searches again, so a button inside the top modal window is set
// once per level, as scripts have always seen it.
void TWindowScript::SetButtonToggleState(TStr name, bool on) {
  // Unlike GetButtonToggleState, this does not stop at the first match. With three levels, a
  // button that each level's search finds gets SetOn three times.
  for (TWindow* window = TopModal(); window; window = window->GetParent())
    if (TScriptButton* button = dynamic_cast<TScriptButton*>(window->FindWindowByName(name, -1))) button->SetOn(on);
}

// Draws straight away through the window host rather than creating a window. Argument 1 is the
// rectangle and argument 2 the colour, four numbers each; fractions of the rectangle are cut off,
// so 3.9 becomes 3.
i32 TWindowScript::FillRect(lua_State* L) {
  TWindowManager* manager = Manager();
  TModalWindow* screen = manager ? manager->GetScreen() : nullptr;
  if (!screen) return 0;
  double r[4], c[4];
  ReadFour(L, 1, r);
  ReadFour(L, 2, c);
  TRect rect(static_cast<i32>(r[0]), static_cast<i32>(r[1]), static_cast<i32>(r[2]), static_cast<i32>(r[3]));
  // Limits the rectangle to the screen, so both the clip area and the drawing stay within it.
  rect.SetIntersection(rect, screen->GetRect());
  const TColor colour(static_cast<f32>(c[0]), static_cast<f32>(c[1]), static_cast<f32>(c[2]), static_cast<f32>(c[3]));
  TWindowHost& host = GetWindowHost();
  host.PushClipRect(rect);
  host.DrawRect(rect, colour);
  // Must match the push above, or the clip area would stay in force for later drawing.
  host.PopClipRect();
  return 0;
}

// --- platform and settings ---

u32 TWindowScript::GetTimer() { return GetEngineTime(); }

bool TWindowScript::StringToClipboard(TStr text) { return GetWindowHost().SetClipboardText(text); }

TStr TWindowScript::GetLocalString(TStr label, TStr a1, TStr a2, TStr a3, TStr a4, TStr a5) {
  // A leading '#' marks literal text: "#Hello" gives "Hello" without a lookup, and the other
  // arguments are ignored.
  if (label.CStr()[0] == '#') return TStr(label.CStr() + 1);
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  // Without a platform or string table the label itself is returned, so the caller still has text
  // to show.
  return strings ? strings->GetString(label, a1, a2, a3, a4, a5) : label;
}

// --- the modal stack ---

void TWindowScript::UpdateWindow() {
  if (TWindowManager* manager = Manager()) manager->SetDirty();
}

TStr TWindowScript::PushModal(TStr name) {
  TWindowManager* manager = Manager();
  if (!manager) return TStr();
  TModalWindow* modal = new TModalWindow;
  // The name is set before the manager receives the window. The script gets back the id text, the
  // same property CreateCloseMessage puts into its message.
  modal->SetName(name);
  manager->PushModal(modal);
  return modal->GetIdText();
}

// Empties the top modal window but keeps it on the modal stack, with size and position reset to
// zero, ready to be filled again.
void TWindowScript::ClearModalChildren() {
  TModalWindow* top = TopModal();
  if (!top) return;
  top->ClearTasks();
  top->DeleteChildren();
  top->SetSize(0, 0);
  top->SetPosition(0, 0);
}

// Counts the top modal window and all its ancestors: a top modal directly below the root gives 2,
// and no modal window gives 0.
i32 TWindowScript::GetWindowDepth() {
  i32 depth = 0;
  for (TWindow* window = TopModal(); window; window = window->GetParent()) ++depth;
  return depth;
}

void TWindowScript::DoPopModal(TStr name) {
  if (TWindowManager* manager = Manager()) manager->DoPopModal(name);
}

// --- messages ---

i32 TWindowScript::CreateCloseMessage(lua_State* L) {
  TWindow* build = GetBuildWindow();
  if (!build) return 0;
  // The build window's id text travels as the message's name. Without a build window the script
  // gets no value at all.
  PushScriptMessage(L, new TMessage(kMessageClose, build->GetIdText(), nullptr));
  return 1;
}

// The script's own message is not handed over: the wrapper refers to the value, which is pushed
// again because the wrapper takes it from the top of the stack. When QueueMessage receives such a
// wrapper, PushMessageValue pushes the value and frees the wrapper.
TMessage* TWindowScript::MakePostedCopy(lua_State* L) {
  if (!ToScriptMessage(L, 1)) return nullptr;
  lua_pushvalue(L, 1);
  return new TLuaMessageWrapper(L);
}

i32 TWindowScript::PostMessage(lua_State* L) {
  TWindowManager* manager = Manager();
  if (!manager) return 0;
  if (TMessage* copy = MakePostedCopy(L)) manager->PostMessage(copy);
  return 0;
}

i32 TWindowScript::PostMessageToParent(lua_State* L) {
  TWindowManager* manager = Manager();
  TModalWindow* top = TopModal();
  if (!manager || !top) return 0;
  if (TMessage* copy = MakePostedCopy(L)) {
    // The target is set on the copy before posting: the parent of the modal window on top at this
    // moment, not of the one on top at delivery.
    copy->SetTarget(top->GetParent());
    manager->PostMessage(copy);
  }
  return 0;
}

// --- movies ---

// A new movie replaces the old one, which is stopped and deleted first.
bool TWindowScript::StartMovie(TStr movieName, bool translate, bool allowInput) {
  // An empty name leaves a running movie alone. With any other name the old movie is gone even if
  // the new one fails to start.
  if (movieName.IsEmpty()) return false;
  StopMovie();
  mMovie = new TFlashHost(movieName.CStr());
  if (mMovie->Start(false, translate, allowInput)) return true;
  // A movie that failed to start is not kept, so a non-null mMovie has been started successfully.
  delete mMovie;
  mMovie = nullptr;
  return false;
}

bool TWindowScript::IsMoviePlaying() { return mMovie && mMovie->IsPlaying(); }
