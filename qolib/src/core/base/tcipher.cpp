/*
 * Enciphers byte buffers and strings under a text key. The constructor turns the key into twelve
 * characters, decodes them and builds the TBlowfish that later calls share. Encrypt and Decrypt
 * work on a copy of the input and finish in Deliver, or in Fail on an error; both can return 0, so
 * GetLastError tells them apart. The string methods call twice, first for the size and then for
 * the data.
 */
#include "core/base/tcipher.h"

#include <cstring>
#include <vector>

#include "core/base/base64.h"
#include "core/base/tblowfish.h"

namespace {

// Fixed texts of key forming; data enciphered elsewhere must use the same ones.
// Base64 alphabet only, so that the key always decodes to nine bytes.
const char kKeyFiller[] = "Qo7kM2rXv9Lt";
const char kKeyTail[] = "Kx4";
constexpr u32 kKeyTextLength = 12;
constexpr u32 kKeyBytes = 9;

constexpr u32 kMaxResult = 0x7FFFFFFFu;

}  // namespace

TStr TCipher::FormKeyText(const TStr& key) {
  // Any other length: the key followed by the filler, cut to twelve characters.
  char text[kKeyTextLength];
  u32 fromKey = u32(key.Length()) < kKeyTextLength ? u32(key.Length()) : kKeyTextLength;
  std::memcpy(text, key.CStr(), fromKey);
  // Key "abc" is filled up to abcQo7kM2rXv, and the tail then makes it abcQo7kM2Kx4; key
  // characters after the ninth are overwritten.
  std::memcpy(text + fromKey, kKeyFiller, kKeyTextLength - fromKey);
  std::memcpy(text + kKeyTextLength - 3, kKeyTail, 3);
  return TStr(text, i32(kKeyTextLength));
}

TCipher::TCipher(TStr key) {
  TStr text = FormKeyText(key);
  u8 keyBytes[kKeyBytes + 3];
  u32 length = Base64Decode(keyBytes, text.CStr(), kKeyTextLength);
  mImpl = std::make_unique<TBlowfish>(keyBytes, length);
  mImpl->SetLastSize(0);
}

// Defined here because unique_ptr needs the complete TBlowfish to delete it, and the header only
// declares that class.
TCipher::~TCipher() = default;

u32 TCipher::GetLastSize() const { return mImpl->GetLastSize(); }

i32 TCipher::Fail(TCipherError error) {
  mLastError = error;
  mImpl->SetLastSize(0);
  return 0;
}

i32 TCipher::Deliver(const u8* result, u32 size, void* out, u32 outSize) {
  mLastError = kCipherOk;
  // A size query is no error, and the last size keeps its old value until a result is delivered.
  if (size > 0 && (out == nullptr || outSize < size)) return i32(size);
  if (size > 0) std::memcpy(out, result, size);
  mImpl->SetLastSize(size);
  return 0;
}

i32 TCipher::Encrypt(const u8* data, u32 size, void* out, u32 outSize, bool base64) {
  if (data == nullptr && size > 0) return Fail(kCipherBadArgument);
  // From 1 to 8: 13 bytes get 3, and 16 bytes get a whole extra block, so the last byte always
  // tells how much to strip.
  u32 padding = TBlowfish::kBlockSize - size % TBlowfish::kBlockSize;
  if (size > kMaxResult - padding) return Fail(kCipherTooLarge);
  u32 padded = size + padding;
  // Equality fails too, because the terminating zero adds one more byte.
  if (base64 && Base64EncodedLength(padded) >= kMaxResult) return Fail(kCipherTooLarge);

  // Prefilled with the padding value, so copying the data over the front leaves the padding in
  // place.
  std::vector<u8> buffer(padded, u8(padding));
  if (size > 0) std::memcpy(buffer.data(), data, size);
  mImpl->EncryptBuffer(buffer.data(), padded);
  if (!base64) return Deliver(buffer.data(), padded, out, outSize);

  std::vector<u8> text(Base64EncodedLength(padded) + 1);
  u32 written = Base64Encode(reinterpret_cast<char*>(text.data()), buffer.data(), padded);
  text[written] = 0;
  return Deliver(text.data(), written + 1, out, outSize);
}

i32 TCipher::Decrypt(const u8* data, u32 size, void* out, i32 outSize, bool base64) {
  if (data == nullptr && size > 0) return Fail(kCipherBadArgument);
  std::vector<u8> buffer;
  if (base64) {
    const char* text = reinterpret_cast<const char*>(data);
    u32 length = size > 0 ? u32(strnlen(text, size)) : 0;
    if (!Base64IsValid(text, length)) return Fail(kCipherBadBase64);
    // Sized for the decoder first, then cut to the count it returns.
    buffer.resize(Base64DecodedLength(length));
    buffer.resize(Base64Decode(buffer.data(), text, length));
  } else if (size > 0) {
    buffer.assign(data, data + size);
  }
  // Every enciphered buffer holds at least one padding byte, so it is never empty.
  if (buffer.empty() || buffer.size() % TBlowfish::kBlockSize != 0) return Fail(kCipherBadLength);
  u32 length = u32(buffer.size());
  mImpl->DecryptBuffer(buffer.data(), length);

  u8 padding = buffer[length - 1];
  if (padding < 1 || padding > TBlowfish::kBlockSize) return Fail(kCipherBadPadding);
  for (u32 i = length - padding; i < length; ++i)
    if (buffer[i] != padding) return Fail(kCipherBadPadding);
  return Deliver(buffer.data(), length - padding, out, outSize < 0 ? 0 : u32(outSize));
}

TStr TCipher::EncryptString(TStr text) {
  u32 size = u32(text.Length()) + 1;  // with the terminating zero
  const u8* data = reinterpret_cast<const u8*>(text.CStr());
  i32 needed = Encrypt(data, size, nullptr, 0, true);
  // Encrypt never delivers an empty result, so 0 here means failure.
  if (needed <= 0) return TStr();
  std::vector<char> out(static_cast<u32>(needed));
  if (Encrypt(data, size, out.data(), u32(needed), true) != 0) return TStr();
  return TStr(out.data(), needed - 1);
}

TStr TCipher::DecryptString(TStr text) {
  const u8* data = reinterpret_cast<const u8*>(text.CStr());
  u32 size = u32(text.Length());
  i32 needed = Decrypt(data, size, nullptr, 0, true);
  // 0 is either a failure or a result of no bytes; both give an empty string.
  if (needed <= 0) return TStr();
  std::vector<char> out(static_cast<u32>(needed));
  if (Decrypt(data, size, out.data(), needed, true) != 0) return TStr();
  return TStr(out.data(), i32(strnlen(out.data(), out.size())));
}
