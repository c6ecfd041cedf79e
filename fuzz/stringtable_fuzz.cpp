// String tables: spreadsheet rows, cell text with references, and %-escape expansion.
#include "core/files/stringtable.h"
#include "fuzzsupport.h"

// Loads the input as table rows, then expands a fixed set of labels with arguments that themselves
// contain percent signs and references; the second seed has entries that refer to themselves, so
// expansion has to cope with cycles.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      "<Workbook><Row><Cell><Data ss:Type=\"String\">SCORE</Data></Cell><Cell><Data>Score: %1% caf&#xE9;s</Data>"
      "</Cell></Row><Row><Data>A</Data><Data>%SCORE% - %2%%% %9%</Data></Row></Workbook>",
      "<Row><Data>A</Data><Data>%A%</Data></Row><Row><Data>B</Data><Data>%B% %A% tail%</Data></Row>",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TStringTable table;
  table.AddRows(reinterpret_cast<const char*>(data), static_cast<i32>(size));
  // "%A%" is passed both as a label and as an argument.
  for (const char* label : {"A", "B", "SCORE", "%A%", ""}) table.GetString(label, "x", "%A%", "", "yy", "%");
  return 0;
}
