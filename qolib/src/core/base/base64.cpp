/*
 * Converts between bytes and Base64 text by passing each group of three bytes or four characters
 * through a 24-bit integer. The length functions size the caller's buffers, since neither
 * converter checks room. Decoding reports no errors, so a caller that must reject malformed text
 * runs the validity check first.
 */
#include "core/base/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of an alphabet character, -1 for anything else.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

u32 Base64EncodedLength(u32 size) {
  // Widened to 64 bits so that adding 2 cannot wrap for sizes near the u32 limit.
  u64 length = (u64(size) + 2) / 3 * 4;
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(length);
}

u32 Base64Encode(char* out, const u8* in, u32 size) {
  u32 written = 0;
  for (u32 at = 0; at < size; at += 3) {
    u32 left = size - at;
    // Missing input bytes stay zero bits: the single byte 0x4D gives sextets 19 and 16, hence
    // "TQ==".
    u32 group = u32(in[at]) << 16;
    if (left > 1) group |= u32(in[at + 1]) << 8;
    if (left > 2) group |= u32(in[at + 2]);
    out[written++] = kAlphabet[(group >> 18) & 63];
    out[written++] = kAlphabet[(group >> 12) & 63];
    out[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[written++] = left > 2 ? kAlphabet[group & 63] : '=';
  }
  return written;
}

// An upper bound: 5 characters reserve 6 bytes, and padding can make the decoded count smaller.
u32 Base64DecodedLength(u32 size) { return u32((u64(size) + 3) / 4 * 3); }

u32 Base64Decode(u8* out, const char* in, u32 size) {
  u32 written = 0;
  for (u32 at = 0; at < size; at += 4) {
    // Characters past the end stand for the "=" padding the text left off.
    char c[4];
    for (u32 k = 0; k < 4; ++k) c[k] = at + k < size ? in[at + k] : '=';
    u32 group = 0;
    for (char ch : c) {
      int v = SextetOf(ch);
      group = (group << 6) | u32(v < 0 ? 0 : v);
    }
    u32 produced = 3;
    if (c[3] == '=') {
      --produced;
      if (c[2] == '=') --produced;
    }
    out[written++] = u8(group >> 16);
    if (produced > 1) out[written++] = u8(group >> 8);
    if (produced > 2) out[written++] = u8(group);
  }
  return written;
}

bool Base64IsValid(const char* in, u32 size) {
  u32 data = size;
  while (data > 0 && in[data - 1] == '=') --data;
  for (u32 i = 0; i < data; ++i)
    if (SextetOf(in[i]) < 0) return false;
  u32 tail = data % 4;
  // One leftover character holds 6 bits, too few for a byte.
  if (tail == 1) return false;
  // The "=" present must not exceed what completes the last group.
  u32 padsNeeded = tail == 0 ? 0 : 4 - tail;
  // With "TQ" the tail is 2, so up to two "=" pass and "TQ===" fails.
  return size - data <= padsNeeded;
}
