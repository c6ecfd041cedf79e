// The graph editor's remembered window geometry and the help file it opens.
#pragma once

#include <functional>
#include <string>

struct GraphDialogGeometry {
  int x = -1, y = -1;  // -1: not stored (centre on the screen)
  int width = 700, height = 500;
  // Reads the four "GraphEditDlg_Pos" keys through `read` (key, default) -> text.
  static GraphDialogGeometry Read(const std::function<std::string(const std::string&, const std::string&)>& read);
  // Writes them as "%d" through `write` (key, text).
  void Write(const std::function<void(const std::string&, const std::string&)>& write) const;
};


