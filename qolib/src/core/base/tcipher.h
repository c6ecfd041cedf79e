// TCipher: enciphers buffers and texts with Blowfish in electronic-codebook mode,
// optionally as Base64 text. Every output is padded with p bytes of value p
// (p = 1..8), so it is always a whole number of blocks.
#pragma once

#include <memory>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TBlowfish;

// Why the last Encrypt or Decrypt produced nothing.
enum TCipherError : i32 {
  kCipherOk = 0,
  kCipherBadArgument,  // null data with a non-zero size
  kCipherTooLarge,     // the result would not fit the i32 result
  kCipherBadBase64,    // characters outside the alphabet or misplaced "="
  kCipherBadLength,    // not a whole number of blocks
  kCipherBadPadding,   // padding bytes do not match (damaged data or a wrong key)
};

class TCipher {
 public:
  // The key text is completed to 12 characters from a fixed filler, its last three
  // characters set to a fixed tail, and Base64-decoded into a 9-byte key.
  explicit TCipher(TStr key);
  ~TCipher();
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;

  // Both return 0 when the result was written to out (GetLastSize gives its size), or
  // the size out needs. Base64 output ends with a zero byte that the size counts.
  // A failure returns 0 with an empty result and sets GetLastError.
  i32 Encrypt(const u8* data, u32 size, void* out, u32 outSize, bool base64);
  // With base64, data is the text, ending at size or at its first zero byte.
  i32 Decrypt(const u8* data, u32 size, void* out, i32 outSize, bool base64);

  u32 GetLastSize() const;
  TCipherError GetLastError() const { return mLastError; }

  // The text with its terminating zero, enciphered, as Base64; empty on failure.
  TStr EncryptString(TStr text);
  // The deciphered Base64 text up to its first zero byte; empty on failure.
  TStr DecryptString(TStr text);

  // The 12-character key text that the constructor decodes (exposed for tests).
  static TStr FormKeyText(const TStr& key);

 private:
  i32 Deliver(const u8* result, u32 size, void* out, u32 outSize);
  i32 Fail(TCipherError error);

  std::unique_ptr<TBlowfish> mImpl;
  TCipherError mLastError = kCipherOk;
};
