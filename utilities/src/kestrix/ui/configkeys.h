// The configuration store's keys as the editor reads and writes them.
#pragma once

#include <wx/config.h>

#include "openfolder.h"
#include "scripttext.h"
#include "startup.h"

class TConfigKeyStore : public TIntKeyStore {
 public:
  bool ReadInt(const std::string& key, int* value) override {
    long v = 0;
    if (!wxConfigBase::Get()->Read(ToWx(key), &v)) return false;
    *value = int(v);
    return true;
  }
  void WriteInt(const std::string& key, int value) override { wxConfigBase::Get()->Write(ToWx(key), long(value)); }
  void Flush() override { wxConfigBase::Get()->Flush(); }
};

// The folder the file selectors start in ("OpenPath"); `fallback` when none is stored.
inline wxString ReadOpenFolder(const wxString& fallback = wxEmptyString) {
  return ToWx(OpenFolderOf(FromWx(wxConfigBase::Get()->Read("OpenPath", fallback))));
}

// Remembers the folder of a file the user chose, for the next file selector.
inline void RememberOpenFolder(const wxString& file) {
  wxConfigBase::Get()->Write("OpenPath", ToWx(OpenFolderOf(FromWx(file))));
  wxConfigBase::Get()->Flush();
}
