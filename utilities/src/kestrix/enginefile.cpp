#include "enginefile.h"

#include "core/files/tfile.h"

bool ReadEngineFile(const std::string& name, std::string* text) {
  TFile file;
  if (!file.Open(name.c_str(), kFileReadBinary)) return false;
  text->resize(size_t(file.Length()));
  if (!text->empty()) text->resize(size_t(file.Read(reinterpret_cast<u8*>(text->data()), i32(text->size()))));
  return true;
}
