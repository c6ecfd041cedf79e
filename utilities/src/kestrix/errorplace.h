// The text of a layer's script error as the Output pane shows it.
#pragma once

#include <string>

struct lua_State;

// The error value at `index`, cut as ShownErrorText cuts it ("" for one that is no text).
// Called as the failing call's error handler, while its stack is still there: an error
// the runtime raised inside one of the engine's wrappers (calling a missing function,
// comparing a text with a number) names the line of the layer's script that called the
// wrapper, as a stop does. The message itself is the runtime's, which a script's own pcall sees.
// One no level of the script is within reach of (a wrapper calling itself until the stack
// ran out) names `file`, the script's, before the engine's place ("" names none).
std::string ReportedErrorText(lua_State* L, int index, const std::string& file);
