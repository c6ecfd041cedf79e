// Pack files: the directory, the mapping, and every entry read back through the file layer.
#include <vector>

#include "core/files/filemap.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"
#include "fuzzsupport.h"

namespace {

std::string Le32(u32 v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}

// A pack of named entries with their bytes after the directory.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& entries) {
  size_t offset = 8;
  for (const auto& e : entries) offset += 9 + e.first.size();
  std::string head = "QOPK" + Le32((u32)entries.size()), body;
  for (const auto& e : entries) {
    head += (char)e.first.size() + e.first + Le32((u32)(offset + body.size())) + Le32((u32)e.second.size());
    body += e.second;
  }
  return head + body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({Pack({{"a.txt", "hello"}, {"fx/b.lua", "x = 1\r\n"}}), Pack({}), Pack({{"empty", ""}})});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzFile("user/fuzz.qop", data, size);
  ClearFileMap();
  OpenPackFile(gFileMap, "::user/fuzz.qop");
  std::vector<u8> buffer;
  for (const auto& entry : gFileMap) {
    for (i32 mode : {kFileReadBinary, kFileReadText}) {
      TFile f;
      if (!f.Open(entry.first, mode)) continue;
      buffer.resize((size_t)f.Length() + 1);
      f.Read(buffer.data(), f.Length());
      while (f.GetByte() >= 0) {
      }
    }
  }
  ClearFileMap();
  return 0;
}
