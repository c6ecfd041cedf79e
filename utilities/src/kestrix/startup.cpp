/*
 * Settles the game size from stored integers and command-line options, and brackets the engine
 * start with a flag in the same store. The size is passed by pointer, so a later step can
 * overwrite what an earlier one set. BeginEngineStartGuard has to run before the engine starts and
 * EndEngineStartGuard after it; without the second call the next run falls back to the default
 * size.
 */
#include "startup.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

}  // namespace

void ReadStoredGameSize(TIntKeyStore& store, TGameSize* size) {
  store.ReadInt("ScreenWidth", &size->width);
  store.ReadInt("ScreenHeight", &size->height);
}

std::vector<std::string> ApplyResolutionArgs(const std::vector<std::string>& args, TGameSize* size) {
  static const struct {
    const char* text;
    int w, h;
  } kSizes[] = {{"800X600", 800, 600}, {"1024X768", 1024, 768}, {"1280X1024", 1280, 1024}};
  std::vector<std::string> errors;
  for (size_t i = 0; i < args.size(); ++i) {
    if (Upper(args[i]).find("-RES") == std::string::npos) continue;
    // A "-RES" in last place has no value, matches no size and adds an error; "-res 1024x768"
    // matches the second entry once in upper case.
    const std::string value = i + 1 < args.size() ? Upper(args[i + 1]) : std::string();
    ++i;  // the value is consumed
    bool known = false;
    for (const auto& s : kSizes) {
      if (value == s.text) {
        size->width = s.w;
        size->height = s.h;
        known = true;
      }
    }
    if (!known) errors.push_back("Unsuppoted screen resolution specified");
  }
  return errors;
}

void BeginEngineStartGuard(TIntKeyStore& store, TGameSize* size) {
  // Starts at 1 so that a store without the key counts as a start that finished.
  int test = 1;
  store.ReadInt("ScreenTest", &test);
  if (test == 0) {
    *size = TGameSize{};
    store.WriteInt("ScreenWidth", size->width);
    store.WriteInt("ScreenHeight", size->height);
  }
  store.WriteInt("ScreenTest", 0);
  store.Flush();
}

void EndEngineStartGuard(TIntKeyStore& store) {
  store.WriteInt("ScreenTest", 1);
  store.Flush();
}
