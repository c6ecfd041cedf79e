// Binary packing (string.pack, string.unpack) and run-time escape resolution
// (string.lualex).
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lua/lib/lnumtext.h"
#include "lua/lib/lstatestring.h"
#include "lua/lib/lstrlib.h"

namespace {

// Reads an optional decimal count (saturating); -1 when there is none.
int pack_readcount(const char*& p, const char* end) {
  // The -1 lets a caller tell a missing count from a written 0; the item codes then treat both as
  // 1, while a padding field treats both as 0.
  if (p >= end || *p < '0' || *p > '9') return -1;
  long long n = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    // Clamping on each digit keeps the next multiplication inside long long, and the loop still
    // consumes the whole number, so p ends on the first character after it.
    if (n > INT_MAX) n = INT_MAX;
  }
  return static_cast<int>(n);
}

// luaL_argerror raises an error and does not return, so the default case of a format switch never
// runs on into the item loop.
void pack_badcode(lua_State* L, char c) {
  char msg[32];
  snprintf(msg, sizeof msg, "bad code `%c'", c);
  luaL_argerror(L, 1, msg);
}

// Appends the low `size' bytes of v in the selected order.
void pack_int(LuaStateString& out, unsigned long long v, int size, bool big) {
  for (int i = 0; i < size; i++) {
    // For v = 0x01020304 and size 4, big order starts with shift 24 and gives 01 02 03 04; little
    // order starts with shift 0 and gives 04 03 02 01. The host's own byte order plays no part.
    int shift = 8 * (big ? size - 1 - i : i);
    out += static_cast<char>((v >> shift) & 0xFF);
  }
}

// Reverses pack_int. The result is zero-extended, so callers wanting a signed value cast it to the
// narrow signed type themselves. They must first check that size bytes remain.
unsigned long long unpack_int(const unsigned char* p, int size, bool big) {
  unsigned long long v = 0;
  for (int i = 0; i < size; i++) {
    int shift = 8 * (big ? size - 1 - i : i);
    // The byte is widened before the shift because an 8-byte item shifts by up to 56 bits, too far
    // for an int.
    v |= static_cast<unsigned long long>(p[i]) << shift;
  }
  return v;
}

// n counts two-byte units, not bytes, and each unit follows the selected byte order.
void pack_wide(LuaStateString& out, const lua_WChar* w, uint32_t n, bool big) {
  for (uint32_t i = 0; i < n; i++) pack_int(out, w[i], 2, big);
}

int prefix_size(char code) { return code == 'p' ? 1 : code == 'P' ? 2 : 4; }

// Values unpacked between two charges of the count hook.
constexpr int kItemsPerCharge = 256;

// Wide text read out of packed data, held in the state's memory.
using WideUnits = std::vector<lua_WChar, LuaStateAllocator<lua_WChar>>;

}  // namespace

namespace {

// Walks the format once, taking arguments from stack index 2 upward. Byte order persists from code
// to code, while the w prefix is reset for each one. std::bad_alloc is left for str_pack to catch.
int pack_run(lua_State* L) {
  size_t flen;
  const char* fmt = luaL_checklstring(L, 1, &flen);
  const char* end = fmt + flen;
  LuaStateString out{LuaStateAllocator<char>(L)};
  bool big = false;
  int arg = 2;
  // One padding field per call: -1 none yet, else its start; closed after.
  long long fieldStart = -1;
  int fieldSize = 0, fieldFill = 0;
  bool fieldClosed = false;
  const char* p = fmt;
  while (p < end) {
    bool wide = false;
    // The prefix must stand directly before its code, with the count after the code, as in wa3. A
    // w that ends the format is ignored.
    if (*p == 'w') {
      wide = true;
      if (++p >= end) break;
    }
    char code = *p++;
    if (code == '@') {
      // Only the opening mark reads a size and fill. Marks after the closing one have no effect.
      if (fieldClosed) continue;
      if (fieldStart < 0) {
        int n = pack_readcount(p, end);
        fieldSize = n < 0 ? 0 : n;
        fieldFill = 0;
        if (p < end && *p == ':') {
          p++;
          int f = pack_readcount(p, end);
          // The fill is reduced to one byte, so 255 stays 255 and 256 becomes 0.
          fieldFill = f < 0 ? 0 : f % 256;
        }
        fieldStart = static_cast<long long>(out.size());
      } else {
        // Pads up to the size but never cuts: "@8 i @" writes 4 bytes of integer and then 4 fill
        // bytes, while contents of 8 bytes or more stay as they are. A field that is never closed
        // gets no padding.
        long long written = static_cast<long long>(out.size()) - fieldStart;
        if (written < fieldSize) {
          lua_chargebytes(L, static_cast<size_t>(fieldSize - written));
          out.append(static_cast<size_t>(fieldSize - written), static_cast<char>(fieldFill));
        }
        fieldClosed = true;
      }
      continue;
    }
    // Read before the switch so that digits after an order mark or separator are consumed too,
    // although they have no effect there.
    int count = pack_readcount(p, end);
    if (count <= 0) count = 1;
    switch (code) {
      case '<':
      case '=':
        big = false;
        // Inside the switch, continue goes on to the next format code and skips the item loop, so
        // no argument is used up.
        continue;
      case '>':
        big = true;
        continue;
      case ' ':
      case ',':
        continue;
      case 'b': case 'c': case 'B': case 'h': case 'H': case 'i': case 'l':
      case 'I': case 'L': case 'f': case 'd': case 'n': case 'z': case 'A':
      case 'p': case 'P': case 'a':
        break;
      default:
        pack_badcode(L, code);
    }
    // Each repetition takes one argument, so i3 packs three numbers. This holds for A as well: A3
    // writes three whole strings here, whereas in str_unpack it reads one string of three
    // characters.
    for (int rep = 0; rep < count; rep++, arg++) {
      switch (code) {
        case 'b':
        case 'c':
          // Only the low byte is kept, so 300 is stored as 44. b and c write the same byte and
          // differ only when unpacked, as h differs from H.
          pack_int(out, static_cast<unsigned>(luaN_toint32(luaL_checknumber(L, arg))), 1, big);
          break;
        case 'h':
        case 'H':
          pack_int(out, static_cast<unsigned>(luaN_toint32(luaL_checknumber(L, arg))), 2, big);
          break;
        case 'i':
        case 'l':
          pack_int(out, static_cast<unsigned>(luaN_toint32(luaL_checknumber(L, arg))), 4, big);
          break;
        case 'I':
        case 'L':
          pack_int(out, luaN_tobits32(luaL_checknumber(L, arg)), 4, big);
          break;
        case 'B':
          // There is no truthiness conversion: nil, a number or a missing argument raises an
          // error.
          if (lua_type(L, arg) != LUA_TBOOLEAN) luaL_argerror(L, arg, "expected a boolean");
          out += static_cast<char>(lua_toboolean(L, arg) ? 1 : 0);
          break;
        case 'f': {
          float v = static_cast<float>(luaL_checknumber(L, arg));
          uint32_t bits;
          // Copying the bits lets pack_int put the float in the selected order. Narrowing to float
          // has already dropped precision, so 0.1 does not read back exactly.
          memcpy(&bits, &v, 4);
          pack_int(out, bits, 4, big);
          break;
        }
        case 'd':
        case 'n': {
          double v = luaL_checknumber(L, arg);
          unsigned long long bits;
          memcpy(&bits, &v, 8);
          pack_int(out, bits, 8, big);
          break;
        }
        case 'z':
        case 'A':
        case 'p':
        case 'P':
        case 'a': {
          // Holds bytes for plain text and two-byte units for wide text. The length prefix stores
          // this same count, and str_unpack doubles it again for wide text.
          size_t len;
          const char* s = nullptr;
          const lua_WChar* w = nullptr;
          if (wide) {
            uint32_t n;
            w = luaL_checklwstring(L, arg, &n);
            len = n;
          } else {
            s = luaL_checklstring(L, arg, &len);
          }
          if (code == 'p' || code == 'P' || code == 'a') {
            // The longest text is 255 for p and 65535 for P, counted in units when wide.
            int size = prefix_size(code);
            // The prefix must hold the length: a longer string would not read back.
            if (size < 4 ? len >= (1ull << (8 * size)) : len > 0xFFFFFFFFull)
              luaL_argerror(L, arg, "string too long for its length prefix");
            pack_int(out, len, size, big);
          }
          lua_chargebytes(L, wide ? 2 * len : len);
          if (wide)
            pack_wide(out, w, static_cast<uint32_t>(len), big);
          else
            out.append(s, len);
          // Only z adds a terminator, two bytes when wide. A writes the bare text, so its reader
          // has to know the length.
          if (code == 'z') {
            if (wide)
              pack_int(out, 0, 2, big);
            else
              out += '\0';
          }
          break;
        }
      }
    }
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

}  // namespace

int str_pack(lua_State* L) {
  // The output buffer lives in pack_run, so unwinding has already destroyed it when the handler
  // raises the Lua error.
  try {
    return pack_run(L);
  } catch (const std::bad_alloc&) {
    // A padding field or repeat count too large for memory.
    return luaL_error(L, "not enough memory");
  }
}

// Returns the next position first, then the values. An item that does not fit ends the reading
// without an error: five bytes read with "i2" give position 5 and one integer, and the fifth byte
// stays unread.
int str_unpack(lua_State* L) {
  size_t dlen, flen;
  const char* data = luaL_checklstring(L, 1, &dlen);
  const char* fmt = luaL_checklstring(L, 2, &flen);
  long init = luaL_optlong(L, 3, 1);
  // Positions below 1 start at the first byte; past the end nothing is read.
  size_t pos = init < 1 ? 0 : static_cast<size_t>(init - 1);
  // Keeps pos <= dlen, which each later dlen - pos relies on to avoid unsigned wraparound. Every
  // item checks the remaining length before advancing, so the rule holds throughout.
  if (pos > dlen) pos = dlen;
  const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
  const char* end = fmt + flen;
  bool big = false;
  int nres = 0;
  // The position is known only after the values have been pushed above it, so a placeholder
  // reserves the first result and lua_replace fills it at the end.
  lua_pushnil(L);  // slot for the final position
  int posslot = lua_gettop(L);
  const char* p = fmt;
  bool stop = false;
  int items = 0;
  while (p < end && !stop) {
    bool wide = false;
    if (*p == 'w') {
      wide = true;
      if (++p >= end) break;
    }
    char code = *p++;
    int count = pack_readcount(p, end);
    if (count <= 0) count = 1;
    switch (code) {
      case '<':
      case '=':
        big = false;
        continue;
      case '>':
        big = true;
        continue;
      case ' ':
      case ',':
        continue;
      // The count is a length here rather than a repetition, so this case pushes one string and
      // continues past the item loop.
      case 'A': {
        size_t unit = wide ? 2 : 1;
        size_t need = static_cast<size_t>(count) * unit;
        // Checked before anything is allocated, so a huge count in the format cannot request more
        // memory than the data justifies. The break leaves just the switch; stop then keeps the
        // item loop from running and ends the outer loop.
        if (dlen - pos < need) {
          stop = true;
          break;
        }
        if (wide) {
          lua_chargebytes(L, need);
          WideUnits w(static_cast<size_t>(count), 0, LuaStateAllocator<lua_WChar>(L));
          for (int i = 0; i < count; i++)
            w[static_cast<size_t>(i)] = static_cast<lua_WChar>(unpack_int(d + pos + 2 * static_cast<size_t>(i), 2, big));
          lua_pushlwstring(L, w.data(), static_cast<uint32_t>(count));
        } else {
          lua_chargebytes(L, need);
          lua_pushlstring(L, data + pos, need);
        }
        pos += need;
        nres++;
        continue;
      }
      case 'b': case 'c': case 'B': case 'h': case 'H': case 'i': case 'l':
      case 'I': case 'L': case 'f': case 'd': case 'n': case 'z':
      case 'p': case 'P': case 'a':
        break;
      default:
        pack_badcode(L, code);
    }
    for (int rep = 0; rep < count && !stop; rep++) {
      // items runs across the whole call, so many single codes are charged like one code with a
      // large count.
      if (++items % kItemsPerCharge == 0) lua_chargehook(L, kItemsPerCharge);  // a value costs about an instruction
      size_t left = dlen - pos;
      switch (code) {
        case 'b': case 'c': case 'B':
          // pos is left alone on a short read, so the returned position points at the item that
          // did not fit.
          if (left < 1) { stop = true; break; }
          // The byte 0xFF reads as 255 with b, as -1 with c and as true with B.
          if (code == 'b') lua_pushnumber(L, d[pos]);
          else if (code == 'c') lua_pushnumber(L, static_cast<signed char>(d[pos]));
          else lua_pushboolean(L, d[pos] != 0);
          pos += 1;
          nres++;
          break;
        case 'h': case 'H': {
          if (left < 2) { stop = true; break; }
          unsigned v = static_cast<unsigned>(unpack_int(d + pos, 2, big));
          // The bytes FF FF give -1 with h and 65535 with H.
          lua_pushnumber(L, code == 'h' ? static_cast<int16_t>(v) : static_cast<double>(v));
          pos += 2;
          nres++;
          break;
        }
        case 'i': case 'l': case 'I': case 'L': {
          if (left < 4) { stop = true; break; }
          uint32_t v = static_cast<uint32_t>(unpack_int(d + pos, 4, big));
          // Both branches are cast to double first. Mixing int32_t and uint32_t in one conditional
          // would convert to unsigned and turn -1 into 4294967295.
          lua_pushnumber(L, (code == 'i' || code == 'l') ? static_cast<double>(static_cast<int32_t>(v))
                                                         : static_cast<double>(v));
          pos += 4;
          nres++;
          break;
        }
        case 'f': {
          if (left < 4) { stop = true; break; }
          uint32_t bits = static_cast<uint32_t>(unpack_int(d + pos, 4, big));
          float v;
          memcpy(&v, &bits, 4);
          lua_pushnumber(L, v);
          pos += 4;
          nres++;
          break;
        }
        case 'd': case 'n': {
          if (left < 8) { stop = true; break; }
          unsigned long long bits = unpack_int(d + pos, 8, big);
          double v;
          memcpy(&v, &bits, 8);
          lua_pushnumber(L, v);
          pos += 8;
          nres++;
          break;
        }
        case 'z': {
          // At the end of the data z stops without a value; an empty string needs a terminator to
          // be present.
          if (left < 1) { stop = true; break; }
          if (wide) {
            // Up to a zero unit, or the last whole unit of the data.
            WideUnits w{LuaStateAllocator<lua_WChar>(L)};
            size_t q = pos;
            bool terminated = false;
            // Only whole units are read: five bytes with no zero unit give two units, and pos
            // moves by 4, leaving the odd byte.
            while (dlen - q >= 2) {
              lua_WChar u = static_cast<lua_WChar>(unpack_int(d + q, 2, big));
              q += 2;
              if (u == 0) { terminated = true; break; }
              w.push_back(u);
            }
            if (!terminated) q = pos + 2 * w.size();
            lua_chargebytes(L, q - pos);
            lua_pushlwstring(L, w.data(), static_cast<uint32_t>(w.size()));
            pos = q;
          } else {
            const void* z = memchr(d + pos, 0, left);
            // The terminator is skipped but not returned: "ab", a zero and "c" give "ab" and move
            // pos by 3. Without a zero the rest of the data is the string.
            size_t n = z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - (d + pos)) : left;
            lua_chargebytes(L, n);
            lua_pushlstring(L, data + pos, n);
            pos += z ? n + 1 : n;
          }
          nres++;
          break;
        }
        case 'p': case 'P': case 'a': {
          int size = prefix_size(code);
          if (left < static_cast<size_t>(size)) { stop = true; break; }
          unsigned long long n = unpack_int(d + pos, size, big);
          unsigned long long bytes = wide ? n * 2 : n;
          // left already covers the prefix, so the subtraction cannot wrap, and doubling a 32-bit
          // count fits in 64 bits. pos moves only after this test, so a truncated string leaves it
          // at the prefix: a p length of 3 followed by two bytes stops there.
          if (left - static_cast<size_t>(size) < bytes) { stop = true; break; }
          pos += static_cast<size_t>(size);
          lua_chargebytes(L, static_cast<size_t>(bytes));
          if (wide) {
            WideUnits w(static_cast<size_t>(n), 0, LuaStateAllocator<lua_WChar>(L));
            for (size_t i = 0; i < n; i++) w[i] = static_cast<lua_WChar>(unpack_int(d + pos + 2 * i, 2, big));
            lua_pushlwstring(L, w.data(), static_cast<uint32_t>(n));
          } else {
            lua_pushlstring(L, data + pos, static_cast<size_t>(n));
          }
          pos += static_cast<size_t>(bytes);
          nres++;
          break;
        }
      }
    }
  }
  // Positions are 1-based, so this value can be passed as the third argument of the next call. It
  // is one past the length once all data is read.
  lua_pushnumber(L, static_cast<double>(pos + 1));
  lua_replace(L, posslot);
  return nres + 1;
}

// ---------------------------------------------------------------------------
// lualex

namespace {

int lex_hexdigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The -1 for other characters sends the caller on to its hex, decimal and literal cases.
int lex_escapeletter(int c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
  }
}

}  // namespace

// Resolves the escapes of a script string literal at run time. In wide mode
// the result holds the UTF-16LE bytes of the text, with up to four digits in
// a \x escape, as a wide literal reads.
int str_lualex(lua_State* L) {
  size_t l;
  // Reading as unsigned keeps bytes above 127 positive. In wide mode each plain input byte becomes
  // one unit with a zero high byte, so E9 turns into E9 00.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &l));
  bool wide = luaL_checknumber(L, 2) != 0;
  // The result never outgrows one output character per input byte: reserved once from
  // the state's memory, so its ceiling holds the buffer too.
  LuaStateString out{LuaStateAllocator<char>(L)};
  out.reserve(wide ? 2 * l : l);
  // Wide units are written low byte first on any host: 0x20AC becomes AC 20.
  auto put = [&](unsigned code) {
    if (wide) {
      out += static_cast<char>(code & 0xFF);
      out += static_cast<char>((code >> 8) & 0xFF);
    } else {
      out += static_cast<char>(code & 0xFF);
    }
  };
  size_t i = 0;
  size_t charged = 0;
  while (i < l) {
    // One turn can consume several bytes of an escape, so the actual distance is charged rather
    // than a fixed piece.
    if (i - charged >= LUA_CHARGEPIECE) {  // a long text is charged as it goes
      lua_chargebytes(L, i - charged);
      charged = i;
    }
    unsigned c = s[i++];
    if (c != '\\') {
      put(c);
      continue;
    }
    if (i >= l) {  // a backslash at the very end
      put(0);
      break;
    }
    // The character is only looked at here; each branch below moves i itself.
    c = s[i];
    int letter = lex_escapeletter(static_cast<int>(c));
    if (letter >= 0) {
      put(static_cast<unsigned>(letter));
      i++;
    } else if (c == 'x') {
      i++;
      // Without a hex digit the escape stands for a plain x, and the next character is handled on
      // its own turn: \xg gives xg.
      if (i < l && lex_hexdigit(s[i]) >= 0) {
        unsigned v = 0;
        // Digits are taken greedily up to this limit: \x414 gives A and then 4 in narrow mode, but
        // the single unit 0x0414 in wide mode.
        int maxdigits = wide ? 4 : 2;
        for (int k = 0; k < maxdigits && i < l && lex_hexdigit(s[i]) >= 0; k++)
          v = v * 16 + static_cast<unsigned>(lex_hexdigit(s[i++]));
        put(v);
      } else {
        put('x');
      }
    } else if (c >= '0' && c <= '9') {
      unsigned v = 0;
      // At most three digits belong to the escape, so \0651 gives A followed by 1.
      for (int k = 0; k < 3 && i < l && s[i] >= '0' && s[i] <= '9'; k++) v = v * 10 + (s[i++] - '0');
      // Larger values wrap in both modes: \999 gives 231.
      put(v % 256);
    } else {
      // Any other character stands for itself, which is how an escaped backslash or quote comes
      // out.
      put(c);
      i++;
    }
  }
  lua_chargebytes(L, l - charged + out.size());  // the rest, and the result's copy
  // The explicit length keeps zero bytes, which \0 and wide text both produce.
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}
