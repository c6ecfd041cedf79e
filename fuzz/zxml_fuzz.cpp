// Packed XML ("ZXML" header and a zlib stream): unpacking and the document inside.
#include <zlib.h>

#include "core/files/txmlnode.h"
#include "core/files/zxml.h"
#include "fuzzsupport.h"

namespace {

std::string Le32(u32 v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}

// The result is "ZXML", the packed length, the plain length, then the zlib stream.
std::string Pack(const std::string& text) {
  // compressBound gives the worst case; compress then overwrites length with the real size, which
  // the resize and the header need.
  uLongf length = compressBound(text.size());
  std::string packed(length, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()), text.size());
  packed.resize(length);
  return "ZXML" + Le32((u32)length) + Le32((u32)text.size()) + packed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({Pack("<r a=\"1\"><c>text</c></r>"), Pack(""), Pack("<Workbook><Row><Data>A</Data><Data>B</Data></Row>")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 1048576 bytes also keeps both casts to i32 lossless.
  if (size > (1u << 20)) return 0;
  std::string out;
  UnpackZxml(data, static_cast<i32>(size), &out);
  // The loader gets the raw input, not the unpacked text, whatever UnpackZxml made of it.
  TXmlNode root;
  root.LoadBuffer(reinterpret_cast<const char*>(data), static_cast<i32>(size));
  return 0;
}
