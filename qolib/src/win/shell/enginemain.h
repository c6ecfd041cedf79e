// EngineMain: the engine's ready-made process start for a game. It reads the command
// line, builds the platform, creates the window, starts sound and the renderer, applies
// the options, registers the portal and plug-in handlers, runs the game's main function
// and tears everything down when it returns.
#pragma once

#include "core/base/qotypes.h"
#include "platform/win32/wintypes.h"

class TPlatform;

// The game's own main function; its result is ignored.
typedef i32 (*GameMainFunction)(TPlatform* platform, const char* commandLine);

// Where the game's window lives: a real window on the desktop (the default) or the
// headless window table that tests drive.
enum class TEngineWindowBackend { kSdl, kHeadless };
void SetEngineWindowBackend(TEngineWindowBackend backend);

void EngineMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, i32 showCommand,
                GameMainFunction gameMain, bool allowMultiple);
