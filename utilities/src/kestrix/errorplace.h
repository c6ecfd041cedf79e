// The text of a layer's script error as the Output pane shows it.
#pragma once

#include <string>

struct lua_State;

// The error value at `index`, cut as ShownErrorText cuts it; a value that is no text (a
// table, nil, a boolean) is said as LuaRaisedErrorText says it, its __tostring not run.
// Called as the failing call's error handler, while its stack is still there: an error
// the runtime raised inside one of the engine's wrappers (calling a missing function,
// comparing a text with a number) names the line of the layer's script that called the
// wrapper, as a stop does. The message itself is the runtime's, which a script's own pcall sees.
// A text that does not start with a place of the script's own (of `file`, the script's
// file, "" naming none) gets one: the file and the line of it that was running
// ("error('boom', 0)", a message a pcall or coroutine handed on, an error or a stop in a
// chunk the script loaded), or the file alone where no line of it is within reach (a
// wrapper calling itself until the stack ran out); a stop's message so placed is its
// budget's message too. A report called with no script level on the stack (a text the
// engine made of a failed compile) is left as it is.
std::string ReportedErrorText(lua_State* L, int index, const std::string& file);
