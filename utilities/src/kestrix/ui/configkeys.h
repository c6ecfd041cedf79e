// The configuration store's integer keys as the editor's model reads and writes them.
#pragma once

#include <wx/config.h>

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
