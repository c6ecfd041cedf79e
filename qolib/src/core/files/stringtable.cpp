/*
 * Fills a map from label to text out of spreadsheet XML and answers lookups by expanding the
 * %-escapes of the stored text. AddFile reads and checks a file, unpacks it if need be and hands
 * the text to AddRows, which finds cells by substring search and not with an XML parser. Escapes
 * stay unexpanded in the map, so Lookup resolves references to other labels against the table as
 * it is at that moment.
 */
#include "core/files/stringtable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"
#include "core/base/settingsstore.h"
#include "core/files/tfile.h"
#include "core/files/txmlnode.h"
#include "core/files/zxml.h"

static const char* kMissingText = "#####";
// A string table is text for people; anything this large is not one.
static const i32 kMaxStringFileBytes = 64 << 20;

// The table is emptied before the file is tried, so a failed load leaves it empty.
bool TStringTable::Load(TStr file) {
  mStrings.clear();
  return AddFile(file);
}

// Rows go in only after every check has passed, so a failure leaves the earlier strings as they
// were.
bool TStringTable::AddFile(TStr file) {
  TFile* f = FileOpen(file.CStr(), 0);
  if (!f) {
    if (!GetOpenFailure().empty()) LogPrintf("String table %s cannot be read: %s", file.CStr(), GetOpenFailure().c_str());
    return false;
  }
  const i32 length = f->Length();
  // Tested before the buffer is made: a negative length would become a huge size_t.
  if (length < 0 || length > kMaxStringFileBytes) {
    LogPrintf("String table %s: size %d is out of range", file.CStr(), length);
    FileClose(f);
    return false;
  }
  std::string data((size_t)length, '\0');
  i32 got = FileRead(f, (u8*)data.data(), length);
  // Copied out while f is still open, since the log line needs it after the close.
  const std::string failure = f->GetFailure();
  FileClose(f);
  if (!failure.empty()) {
    LogPrintf("String table %s cannot be read: %s", file.CStr(), failure.c_str());
    return false;
  }
  if (got != length) {
    LogPrintf("String table %s: read %d of %d bytes", file.CStr(), got, length);
    return false;
  }
  if (IsZxml((const u8*)data.data(), length)) {
    std::string text;
    if (!UnpackZxml((const u8*)data.data(), length, &text)) {
      LogPrintf("String table %s: packed data is damaged", file.CStr());
      return false;
    }
    data.swap(text);
  }
  AddRows(data.data(), (i32)data.size());
  return true;
}

// Position of needle in text[from, end), or end.
static size_t FindIn(const std::string& text, const char* needle, size_t from, size_t end) {
  size_t at = text.find(needle, from);
  return (at == std::string::npos || at + strlen(needle) > end) ? end : at;
}

// The cell beginning at the "<Data" at pos: the bytes after the next ">" up to the next
// "<", entities decoded. next receives where the search for the following cell goes on.
static TStr CellText(const std::string& text, size_t pos, size_t end, size_t* next) {
  size_t open = text.find('>', pos);
  if (open == std::string::npos || open >= end) {
    *next = end;
    return TStr();
  }
  // The cell is cut before its entities are decoded, so an escaped "<" in the text does not end
  // it.
  size_t close = text.find('<', open + 1);
  if (close == std::string::npos || close > end) close = end;
  std::string cell = text.substr(open + 1, close - open - 1);
  XmlUnescape(cell, nullptr);
  *next = close;
  return TStr(cell.c_str());
}

// The first "<Data" of a row is the label, the second its text; further cells are ignored. A label
// without a second cell gets an empty text, and a repeated label takes the later text, so an
// add-on file can replace strings.
void TStringTable::AddRows(const char* data, i32 length) {
  std::string text(data, (size_t)length);
  size_t n = text.size();
  size_t row = FindIn(text, "<Row", 0, n);
  while (row < n) {
    // A row reaches to the next "<Row", which keeps a short row from taking its text from the row
    // below.
    size_t end = FindIn(text, "<Row", row + 4, n);
    size_t labelCell = FindIn(text, "<Data", row, end);
    if (labelCell < end) {
      size_t next;
      TStr label = CellText(text, labelCell, end, &next);
      size_t textCell = FindIn(text, "<Data", next, end);
      TStr value;
      if (textCell < end) value = CellText(text, textCell, end, &next);
      mStrings[label] = value;
    }
    row = end;
  }
}

TStr TStringTable::GetString(TStr label, TStr a1, TStr a2, TStr a3, TStr a4, TStr a5) {
  TStr args[5] = {a1, a2, a3, a4, a5};
  return Lookup(label, 5, args);
}

// True for an empty name as well; Expand deals with "%%" before it asks.
static bool IsNumericName(const std::string& name) {
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Appends text to out, replacing "%%" by a percent sign, "%2%" by args[1] and "%NAME%" by the text
// of label NAME. Inserted text is not expanded again, so labels that refer to each other cannot
// loop. On false, out may hold a partial result.
bool TStringTable::Expand(const TStr& label, const TStr& text, i32 count, const TStr* args,
                          std::string& out) {
  const char* p = text.CStr();
  size_t length = strlen(p);
  size_t i = 0;
  while (i < length) {
    if (p[i] != '%') {
      out += p[i++];
      continue;
    }
    const char* close = strchr(p + i + 1, '%');
    std::string name;
    size_t next;
    if (!close) {
      LogPrintf("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(), p);
      name.assign(p + i + 1);
      next = i + 1;  // the rest is copied as plain text too
    } else {
      name.assign(p + i + 1, (size_t)(close - (p + i + 1)));
      next = (size_t)(close - p) + 1;
    }
    if (name.empty()) {
      out += '%';
    } else if (IsNumericName(name)) {
      i32 index = atoi(name.c_str());
      if (index < 1 || index > count) return false;
      const TStr& arg = args[index - 1];
      i32 argLength = arg.Length();
      // An argument can itself name a label: "%NAME%" inserts that label's text and "%%" a percent
      // sign. Others that begin with "%" fail the whole string.
      if (arg.CharAt(0) != '%') {
        out += arg.CStr();
      } else if (strcmp(arg.CStr(), "%%") == 0) {
        out += '%';
      } else if (argLength > 2 && arg.CharAt(argLength - 1) == '%') {
        auto it = mStrings.find(arg.Substr(1, argLength - 2));
        if (it == mStrings.end()) return false;
        out += it->second.CStr();
      } else {
        return false;
      }
    } else {
      auto it = mStrings.find(TStr(name.c_str()));
      if (it == mStrings.end()) return false;
      out += it->second.CStr();
    }
    i = next;
  }
  return true;
}

TStr TStringTable::Lookup(TStr label, i32 count, const TStr* args) {
  auto it = mStrings.find(label);
  std::string out;
  if (it == mStrings.end() || !Expand(label, it->second, count, args, out)) {
    LogPrintf(" ##### : Missing string for label '%s'", label.CStr());
    return kMissingText;
  }
  // Test display: every byte but a space becomes "x", so "Hi Bob" shows as "xx xxx".
  if (IsEnabled("stringtest")) {
    for (char& c : out) {
      if (c != ' ') c = 'x';
    }
  }
  return TStr(out.data(), (i32)out.size());
}

void TStringTable::SetFlashVariables(std::vector<TStr>& labels) const {
  for (const auto& entry : mStrings) {
    if (strncmp(entry.first.CStr(), "FLASH_", 6) == 0) labels.push_back(entry.first);
  }
  for (const auto& entry : mStrings) {
    int a = 0, b = 0;
    if (sscanf(entry.first.CStr(), "flash%2d_%2d", &a, &b) != 0) labels.push_back(entry.first);
  }
}
