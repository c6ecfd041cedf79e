// The pane layout kept in the configuration store: one text entry per pane and one for
// the main window, written and read without the docking manager.
#pragma once

#include <string>

// What the layout keeps of one docked pane.
struct TPaneState {
  std::string caption;
  bool floating = false;
  bool hidden = false;
  int direction = 4;  // 1 top, 2 right, 3 bottom, 4 left, 5 centre
  int position = 0;
  int proportion = 0;
  int bestWidth = 0, bestHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;  // the current rectangle
  int floatX = 0, floatY = 0, floatWidth = 0, floatHeight = 0;
};

// "APP maximized=%d pos=%d,%d size=%d,%d\n"
std::string EncodeAppEntry(bool maximized, int x, int y, int width, int height);
// "name=%s docked=%d shown=%d dir=%d prop=%d,pos=%d x=%d y=%d w=%d h=%d fpx=%d fpy=%d\n"; the
// size is the floating frame's while the pane floats, and fpx, fpy 0 while it is docked.
std::string EncodePaneEntry(const TPaneState& pane);
// Applies an entry to a pane: docked and shown docks it at its direction, position,
// proportion and best size; not shown only hides it; floating and shown floats it at the
// saved frame position and size. False (the pane unchanged) for an empty entry or one
// lacking a field.
bool ApplyPaneEntry(const std::string& entry, TPaneState* pane);

enum TPaneKind { kPaneProperties, kPaneLayers, kPaneHistory, kPaneOutput, kPaneCount };
// The configuration keys, in the order the entries are written and applied.
const char* PaneKey(TPaneKind kind);
// The layout without a saved one: Properties left, layers and History right (History
// hidden), Output at the bottom; all docked.
void ApplyDefaultLayout(TPaneKind kind, TPaneState* pane);
