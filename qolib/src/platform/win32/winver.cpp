/*
 * Answers version queries from a text record kept in a section of an ELF executable. The size call
 * and the data call each go through BlockOf, which reads the record from the file and lays it out
 * as a block, so nothing is cached between the two. VerQueryValueA never opens the file: it walks
 * the caller's copy of the block and hands out pointers into it, so that copy must outlive the
 * results.
 */
#include "platform/win32/winver.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/handleapi.h"

namespace {

// Sizes read from the file are checked against these before anything is allocated.
constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr size_t kMaxSectionCount = 65535;
constexpr size_t kMaxNameTableBytes = 4 * 1024 * 1024;
const char kRecordMagic[] = "QOVERSION 1\n";

// The block: the fixed record, then the record's "key=value" entries, each ending in a NUL,
// then one more NUL.
struct TBlockHeader {
  VS_FIXEDFILEINFO mFixed;
};

class TElfFile {
 public:
  explicit TElfFile(const char* path) : mFd(open(path, O_RDONLY | O_CLOEXEC)) {
    struct stat info;
    // Anything but a regular file keeps mSize at 0, which makes ReadAt refuse every non-empty
    // read; callers need no separate open check.
    if (mFd >= 0 && fstat(mFd, &info) == 0 && S_ISREG(info.st_mode)) mSize = static_cast<size_t>(info.st_size);
  }
  ~TElfFile() {
    if (mFd >= 0) close(mFd);
  }
  // The destructor closes the descriptor, so a copy would close it twice.
  TElfFile(const TElfFile&) = delete;
  TElfFile& operator=(const TElfFile&) = delete;

  // Reads exactly count bytes at offset, when they lie inside the file.
  bool ReadAt(size_t offset, size_t count, void* out) const {
    // Subtracting instead of adding avoids overflow with offsets taken from the file: with mSize
    // 100 and offset 90, a count of 20 exceeds the 10 left and is refused.
    if (mFd < 0 || offset > mSize || count > mSize - offset) return false;
    size_t done = 0;
    while (done < count) {
      const ssize_t n = pread(mFd, static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
      // pread may return fewer bytes than asked, hence the loop; 0 here means the file shrank
      // after fstat.
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int mFd;
  size_t mSize = 0;
};

// The record text of a 64-bit little-endian ELF file; empty when there is none.
std::string ReadRecordText(const char* path) {
  if (!path) return std::string();
  TElfFile file(path);
  Elf64_Ehdr header;
  if (!file.ReadAt(0, sizeof header, &header)) return std::string();
  // The section table is read straight into an Elf64_Shdr array, so class, byte order and entry
  // size must match exactly.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::string();
  const size_t count = header.e_shnum;
  if (count == 0 || count > kMaxSectionCount || header.e_shstrndx >= count) return std::string();
  std::vector<Elf64_Shdr> sections(count);
  if (!file.ReadAt(header.e_shoff, count * sizeof(Elf64_Shdr), sections.data())) return std::string();
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size == 0 || names.sh_size > kMaxNameTableBytes) return std::string();
  // The extra NUL ends a name that runs up to the table's last byte, so strcmp below stays inside
  // the buffer.
  std::vector<char> nameTable(names.sh_size + 1, '\0');
  if (!file.ReadAt(names.sh_offset, names.sh_size, nameTable.data())) return std::string();
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.sh_size || section.sh_type != SHT_PROGBITS) continue;
    if (std::strcmp(nameTable.data() + section.sh_name, QO_VERSION_SECTION) != 0) continue;
    if (section.sh_size == 0 || section.sh_size > kMaxRecordBytes) return std::string();
    std::string text(section.sh_size, '\0');
    if (!file.ReadAt(section.sh_offset, section.sh_size, text.data())) return std::string();
    // Drops the array's own NUL and whatever follows it in the section.
    text.resize(std::strlen(text.c_str()));
    if (text.rfind(kRecordMagic, 0) != 0) return std::string();
    // sizeof counts the literal's NUL, so 13 - 1 skips the 12 magic characters. A record with
    // nothing after the magic gives empty text, which BlockOf treats as no record.
    return text.substr(sizeof kRecordMagic - 1);
  }
  return std::string();
}

// "a.b.c.d" into the two version words; false unless four numbers 0..65535.
bool ParseVersion(const std::string& text, DWORD* ms, DWORD* ls) {
  unsigned parts[4];
  int used = 0;
  if (std::sscanf(text.c_str(), "%5u.%5u.%5u.%5u%n", &parts[0], &parts[1], &parts[2], &parts[3], &used) != 4 ||
      static_cast<size_t>(used) != text.size())
    return false;
  for (unsigned part : parts)
    if (part > 0xFFFF) return false;
  *ms = parts[0] << 16 | parts[1];
  *ls = parts[2] << 16 | parts[3];
  return true;
}

// The block for a record text: header, entries, final NUL.
std::vector<char> BuildBlock(const std::string& text) {
  TBlockHeader header{};
  header.mFixed.dwSignature = VS_FFI_SIGNATURE;
  header.mFixed.dwStrucVersion = 0x00010000;
  std::string entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (line.compare(0, eq, "FileVersion") == 0) {
      DWORD ms = 0, ls = 0;
      if (ParseVersion(line.substr(eq + 1), &ms, &ls)) {
        header.mFixed.dwFileVersionMS = header.mFixed.dwProductVersionMS = ms;
        header.mFixed.dwFileVersionLS = header.mFixed.dwProductVersionLS = ls;
      }
      // FileVersion lives only in the fixed record; a malformed one leaves the version fields 0
      // and the block is still built.
      continue;
    }
    entries += line;
    entries += '\0';
  }
  // This empty entry is what stops the walk in VerQueryValueA, also when there are no entries at
  // all.
  entries += '\0';
  std::vector<char> block(sizeof header + entries.size());
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, entries.data(), entries.size());
  return block;
}

std::vector<char> BlockOf(LPCSTR file) {
  const std::string text = ReadRecordText(file);
  if (text.empty()) return {};
  return BuildBlock(text);
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  const std::vector<char> block = BlockOf(file);
  if (block.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  const std::vector<char> block = BlockOf(file);
  if (block.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // The block was rebuilt from the file, so a record that grew since the size call ends up here.
  if (!data || size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return FALSE;
  auto* header = static_cast<const TBlockHeader*>(block);
  if (header->mFixed.dwSignature != VS_FFI_SIGNATURE) return FALSE;
  if (std::strcmp(subBlock, "\\") == 0) {
    *buffer = const_cast<VS_FIXEDFILEINFO*>(&header->mFixed);
    if (length) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  const size_t keyLength = std::strlen(subBlock);
  const char* entry = static_cast<const char*>(block) + sizeof(TBlockHeader);
  for (; *entry; entry += std::strlen(entry) + 1) {
    // The '=' check demands the whole key: asking for "Name" does not match "NameX=1". The
    // comparison is case-sensitive.
    if (std::strncmp(entry, subBlock, keyLength) == 0 && entry[keyLength] == '=') {
      const char* value = entry + keyLength + 1;
      *buffer = const_cast<char*>(value);
      if (length) *length = static_cast<UINT>(std::strlen(value) + 1);
      return TRUE;
    }
  }
  return FALSE;
}
