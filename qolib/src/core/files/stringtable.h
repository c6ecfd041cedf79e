// TStringTable: the game's localised texts, label -> text, read from spreadsheet XML
// ("strings.xml" and add-on files), with %-escapes for arguments and other labels.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/base/tstr.h"

class TStringTable {
 public:
  bool Load(TStr file);     // empties the table, then AddFile
  bool AddFile(TStr file);  // false when the file cannot be opened or unpacked
  // Adds the rows of a spreadsheet XML text (already unpacked).
  void AddRows(const char* text, i32 length);

  TStr GetString(TStr label, TStr a1 = TStr(), TStr a2 = TStr(), TStr a3 = TStr(),
                 TStr a4 = TStr(), TStr a5 = TStr());
  // "#####" (and a log line) when the label or anything it refers to is missing.
  TStr Lookup(TStr label, i32 count, const TStr* args);
  // Appends the labels that begin with "FLASH_", then those that "flash%2d_%2d" accepts.
  void SetFlashVariables(std::vector<TStr>& labels) const;

  i32 GetCount() const { return (i32)mStrings.size(); }
  bool Has(const TStr& label) const { return mStrings.count(label) != 0; }

 private:
  bool Expand(const TStr& label, const TStr& text, i32 count, const TStr* args, std::string& out);

  std::map<TStr, TStr> mStrings;
};
