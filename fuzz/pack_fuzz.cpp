// Pack files: the directory, the mapping, and every entry read back through the file layer,
// by a thread that takes signals and again while it blocks SIGBUS (off the mapping by
// copies): both must read the same.
#include <signal.h>

#include <cstdlib>
#include <string>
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
  // By its full path: a pack's path is taken as it is, from the current folder when relative.
  const std::string path = WriteFuzzFile("user/fuzz.qop", data, size);
  ClearFileMap();
  OpenPackFile(gFileMap, path.c_str());
  // The entry's bytes in a block, and again a byte at a time from a third of the way in.
  const auto read = [](const TStr& name, i32 mode) {
    std::string out;
    TFile f;
    if (!f.Open(name, mode)) return out;
    std::vector<u8> buffer((size_t)f.Length() + 1);
    const i32 n = f.Read(buffer.data(), f.Length());
    out.assign(reinterpret_cast<const char*>(buffer.data()), (size_t)(n > 0 ? n : 0));
    f.Seek(f.Length() / 3, kSeekStart);
    for (i32 c; (c = f.GetByte()) >= 0;) out += (char)c;
    return out + "|" + f.GetFailure();
  };
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  for (const auto& entry : gFileMap) {
    for (i32 mode : {kFileReadBinary, kFileReadText}) {
      const std::string taking = read(entry.first, mode);
      pthread_sigmask(SIG_BLOCK, &bus, nullptr);
      const std::string blocking = read(entry.first, mode);
      pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
      if (blocking != taking) abort();
    }
  }
  ClearFileMap();
  return 0;
}
