// What the editor's canvas asks of the engine, kept apart from the toolkit: the preview
// window on the modal stack, one rendered frame of the modal windows, and the input
// events its mouse handlers send.
#pragma once

#include "core/base/inputevent.h"

class TAnimWindow;
class TWindowManager;

// The colour of the game screen under every modal window.
void FillGameScreen(TWindowManager& manager);
// A new preview of the game size pushed on the modal stack, which owns it from then on.
TAnimWindow* CreateAnimWindow(TWindowManager& manager, int gameWidth, int gameHeight);
// Renders the modal windows into the back buffer without presenting it, the top one at
// the scroll offset. False when the renderer was inside another frame or could not begin one.
bool RenderCanvasFrame(TWindowManager& manager, int gameWidth, int gameHeight, int offsetX, int offsetY);
// The window script's functions the canvas defines: MakingDialog(name), which does nothing.
void RegisterCanvasScriptFunctions(TWindowManager& manager);
// A canvas mouse event at client pixel (x, y) as the engine's input event.
TInputEvent CanvasMouseEvent(u32 type, int x, int y);
