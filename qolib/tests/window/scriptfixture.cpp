/*
 * Gives the window-script tests a screen, a scratch working folder and recorded script errors, and
 * lets them drive the script by time, clicks and asset files. A pressed button runs its script
 * action first and then posts its message, which Click delivers by processing the queue. Results
 * are read back from the Lua globals without running any script text.
 */
#include "scriptfixture.h"

#include <unistd.h>

#include <fstream>

#include "core/files/filemap.h"
#include "core/window/message.h"
#include "testfolder.h"

// Script actions run through the window script, which hands them to a waiting script.
bool TFakeButton::Press() {
  if (mAction) {
    TWindowScript* script = TWindowManager::GetInstance()->GetScript();
    // The function has to be on the Lua stack before RunFunction is called, as the call itself
    // does not name it.
    mAction->Push();
    script->RunFunction(0, 0);
  }
  TWindowManager::GetInstance()->PostMessage(new TMessage(kMessageButton, GetName(), nullptr));
  return true;
}

namespace {
// Script errors are recorded and shown.
int RecordAlert(lua_State* L) {
  // Lua returns null here for a value that is neither a string nor a number; such an alert is
  // recorded as "?".
  const char* text = lua_tostring(L, 1);
  Record(std::string("alert ") + (text ? text : "?"));
  std::fprintf(stderr, "script error: %s\n", text ? text : "?");
  return 0;
}
}  // namespace

void TScriptTest::SetUp() {
  TWindowTest::SetUp();
  lua_pushcclosure(L(), &RecordAlert, 0);
  lua_setglobal(L(), "_ALERT");
  lua_pushcclosure(L(), &RecordAlert, 0);
  lua_setglobal(L(), "LuaErrorMessage");
  mScreen = InstallScreen();
  mScreen->SetSize(800, 600);
  // Other tests may have left a folder that no longer exists as the working folder.
  mOldFolder = QO_TEST_OUTPUT_DIR;
  mFolder = MakeTestFolder();
  std::filesystem::create_directories(mFolder / "assets");
  std::filesystem::current_path(mFolder);
}

void TScriptTest::TearDown() {
  TWindowTest::TearDown();
  ClearFileMap();
  // The process has to leave the scratch folder before it is deleted, or later tests would start
  // in a folder that is gone.
  std::filesystem::current_path(mOldFolder);
  std::filesystem::remove_all(mFolder);
}

void TScriptTest::RegisterFakeWidgets() {
  mScript->RegisterWindowClass("Bitmap", &TFakeImage::ClassId);
  mScript->RegisterWindowClass("Button", &TFakeButton::ClassId);
  mScript->RegisterWindowClass("Text", &TFakeText::ClassId);
}

void TScriptTest::WriteAsset(const std::string& name, const std::string& text) {
  const std::filesystem::path path = mFolder / "assets" / name;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // folder is mounted.
  std::ofstream(path, std::ios::binary) << text;
  MountFolder("assets", "");
}

void TScriptTest::Tick(u32 ms) {
  gFakeNow += ms;
  // At most one pass runs per call, however large ms is.
  if (mScript->IsReady(0)) mScript->Run();
}

void TScriptTest::Click(i32 x, i32 y) {
  Send(kEventMouseDown, x, y);
  Send(kEventMouseUp, x, y);
  mManager->ProcessMessages();
}

// Read through the stack only: running script text while the script waits would hand
// the text to the waiting script.
std::string TScriptTest::Eval(const std::string& path) {
  lua_State* state = L();
  const i32 top = lua_gettop(state);
  lua_pushvalue(state, LUA_GLOBALSINDEX);
  size_t start = 0;
  // Each step replaces the table on the stack with the value found in it. The walk stops at the
  // first value that isn't a table, so "a.b" gives "nil" when a is nil.
  while (start <= path.size() && lua_istable(state, -1)) {
    const size_t dot = path.find('.', start);
    const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_pushstring(state, key.c_str());
    lua_gettable(state, -2);
    lua_remove(state, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string out;
  switch (lua_type(state, -1)) {
    case LUA_TNIL: out = "nil"; break;
    case LUA_TBOOLEAN: out = lua_toboolean(state, -1) ? "true" : "false"; break;
    case LUA_TTABLE: {
      i32 n = 0;
      // Counting stops at the first nil, so an array with a gap at index 2 counts as 1.
      for (;; ++n) {
        lua_rawgeti(state, -1, n + 1);
        const bool end = lua_isnil(state, -1);
        lua_pop(state, 1);
        if (end) break;
      }
      out = "table#" + std::to_string(n);
      break;
    }
    default: out = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
  }
  lua_settop(state, top);
  return out;
}
