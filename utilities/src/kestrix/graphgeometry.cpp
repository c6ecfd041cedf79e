/*
 * Carries the dialog's place and size to and from text settings through the caller's callbacks,
 * both directions sharing one set of keys.
 */
#include "graphgeometry.h"

#include "numbertext.h"

namespace {
const char* const kKeyX = "GraphEditDlg_PosX";
const char* const kKeyY = "GraphEditDlg_PosY";
const char* const kKeyW = "GraphEditDlg_PosW";
const char* const kKeyH = "GraphEditDlg_PosH";
}  // namespace

GraphDialogGeometry GraphDialogGeometry::Read(
    const std::function<std::string(const std::string&, const std::string&)>& read) {
  GraphDialogGeometry g;
  // The defaults match the struct's own, so missing keys give -1, -1 and 700 by 500.
  g.x = ReadLeadingInt(read(kKeyX, "-1"));
  g.y = ReadLeadingInt(read(kKeyY, "-1"));
  g.width = ReadLeadingInt(read(kKeyW, "700"));
  g.height = ReadLeadingInt(read(kKeyH, "500"));
  return g;
}

void GraphDialogGeometry::Write(const std::function<void(const std::string&, const std::string&)>& write) const {
  write(kKeyX, std::to_string(x));
  write(kKeyY, std::to_string(y));
  write(kKeyW, std::to_string(width));
  write(kKeyH, std::to_string(height));
}

