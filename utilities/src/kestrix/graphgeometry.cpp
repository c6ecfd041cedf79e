#include "graphgeometry.h"

#include "grapheditor.h"
#include "graphrecord.h"
#include "graphtextformat.h"

namespace {
const char* const kKeyX = "GraphEditDlg_PosX";
const char* const kKeyY = "GraphEditDlg_PosY";
const char* const kKeyW = "GraphEditDlg_PosW";
const char* const kKeyH = "GraphEditDlg_PosH";
}  // namespace

GraphDialogGeometry GraphDialogGeometry::Read(
    const std::function<std::string(const std::string&, const std::string&)>& read) {
  GraphDialogGeometry g;
  g.x = LeadingInt(read(kKeyX, "-1"));
  g.y = LeadingInt(read(kKeyY, "-1"));
  g.width = LeadingInt(read(kKeyW, "700"));
  g.height = LeadingInt(read(kKeyH, "500"));
  return g;
}

void GraphDialogGeometry::Write(const std::function<void(const std::string&, const std::string&)>& write) const {
  write(kKeyX, FormatC("%d", x));
  write(kKeyY, FormatC("%d", y));
  write(kKeyW, FormatC("%d", width));
  write(kKeyH, FormatC("%d", height));
}

std::string GraphHelpFile(const std::string& programPath) {
  const size_t slash = programPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  return folder + "/../docs/qolib.chm";
}

std::string CustomColourKey(int index) { return FormatC("custColor%d", index); }

CustomColour ParseCustomColour(const std::string& text) {
  GraphFieldReader fields(text);
  CustomColour c;
  c.red = fields.NextInt();
  c.green = fields.NextInt();
  c.blue = fields.NextInt();
  c.alpha = fields.NextInt();
  return c;
}

std::string FormatCustomColour(const CustomColour& c) {
  return FormatC("%d,%d,%d,%d", c.red, c.green, c.blue, c.alpha);
}
