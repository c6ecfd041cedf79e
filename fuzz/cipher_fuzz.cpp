// The cipher: deciphering any bytes or text with any key, and a round trip of the input.
#include <cstring>
#include <vector>

#include "core/base/tcipher.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({std::string("\x05key12", 6) + "plain text", std::string("\x00", 1) + "SGVsbG8gd29ybGQ=",
              std::string("\x0c", 1) + "c2VjcmV0IGtleWFiY2RlZmdoaWprbG1ub3A="});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  // The first byte is the key's length, then the key, then the data.
  size_t keyLength = std::min<size_t>(data[0], size - 1);
  std::string key(reinterpret_cast<const char*>(data) + 1, keyLength);
  const u8* body = data + 1 + keyLength;
  const u32 bodySize = static_cast<u32>(size - 1 - keyLength);
  TCipher cipher(key.c_str());
  std::vector<u8> out(bodySize * 2 + 64);
  for (bool base64 : {false, true}) {
    cipher.Decrypt(body, bodySize, out.data(), static_cast<i32>(out.size()), base64);
    if (cipher.Encrypt(body, bodySize, out.data(), static_cast<u32>(out.size()), base64) == 0) {
      std::vector<u8> enciphered(out.begin(), out.begin() + cipher.GetLastSize());
      std::vector<u8> back(bodySize + 16);
      if (cipher.Decrypt(enciphered.data(), static_cast<u32>(enciphered.size()), back.data(),
                         static_cast<i32>(back.size()), base64) != 0 ||
          cipher.GetLastSize() != bodySize || memcmp(back.data(), body, bodySize) != 0)
        __builtin_trap();  // what was enciphered must decipher to itself
    }
  }
  return 0;
}
