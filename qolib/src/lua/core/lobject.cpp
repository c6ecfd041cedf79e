// Generic functions over values: number text, formatted messages, chunk ids.
#include "lua/core/lobject.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "lua/core/ldo.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/lvm.h"

const TObject luaO_nilobject = {LUA_TNIL, 0, {NULL}};

// converts an integer to a "floating point byte" (eeeeexxx), rounding up:
// the value is xxx * 2^eeeee
int luaO_int2fb(unsigned int x) {
  int e = 0;
  while (x >= 8) {
    x = (x + 1) >> 1;
    e++;
  }
  return (e << 3) | static_cast<int>(x);
}

int luaO_log2(unsigned int x) {
  static const lu_byte bitlen[256] = {
      0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
      7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
      7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
      8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
      8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
      8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
      8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  // floor(log2(x)) for x > 0; -1 for 0
  int l = -1;
  while (x >= 256) {
    l += 8;
    x >>= 8;
  }
  return l + bitlen[x];
}

int luaO_rawequalObj(const TObject* t1, const TObject* t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
}

static bool isspace_c(int c) { return c == ' ' || (c >= 9 && c <= 13); }
static bool isdigit_c(int c) { return c >= '0' && c <= '9'; }

// Decimal numeral: [sign] digits [. digits] [(e|E) [sign] digits]; at least
// one mantissa digit. Returns the end of the numeral, or NULL.
static const char* scandecimal(const char* s) {
  const char* p = s;
  if (*p == '+' || *p == '-') p++;
  int digits = 0;
  while (isdigit_c(*p)) p++, digits++;
  if (*p == '.') {
    p++;
    while (isdigit_c(*p)) p++, digits++;
  }
  if (digits == 0) return NULL;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') q++;
    if (isdigit_c(*q)) {
      while (isdigit_c(*q)) q++;
      p = q;
    }
  }
  return p;
}

// value of a numeral whose conversion is out of range: overflow or underflow,
// told apart by the numeral's decimal magnitude
static double outofrange(const char* s, const char* e) {
  bool neg = (*s == '-');
  const char* p = (*s == '+' || *s == '-') ? s + 1 : s;
  long intdigits = 0, leadzeros = 0;
  bool seen = false, point = false;
  for (; p < e && *p != 'e' && *p != 'E'; p++) {
    if (*p == '.') {
      point = true;
    } else if (!seen && *p == '0') {
      if (point) leadzeros++;
    } else {
      seen = true;
      if (!point) intdigits++;
    }
  }
  long ex = 0;
  if (p < e) {
    p++;  // skip the `e'
    bool eneg = (*p == '-');
    if (*p == '+' || *p == '-') p++;
    for (; p < e; p++)
      if (ex < 100000000) ex = ex * 10 + (*p - '0');
    if (eneg) ex = -ex;
  }
  long mag = (intdigits > 0 ? intdigits : -leadzeros) + ex;
  double r = (seen && mag > 0) ? HUGE_VAL : 0.0;
  return neg ? -r : r;
}

static int hexvalue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading run of characters a numeral and the space around it can hold: reading a
// text as a number looks at no more than that run and the character after it.
template <typename Char>
static size_t str2dreach(const Char* s) {
  size_t n = 0;
  for (;; n++) {
    const auto c = static_cast<std::make_unsigned_t<Char>>(s[n]);
    if (c >= 128 || !(isdigit_c(c) || isspace_c(c) || hexvalue(c) >= 0 || c == '.' || c == '+' || c == '-' ||
                      c == 'x' || c == 'X' || c == 'p' || c == 'P'))
      return n;
  }
}

size_t luaO_str2dreach(const char* s) { return str2dreach(s); }
size_t luaO_wstr2dreach(const lua_WChar* s) { return str2dreach(s); }

int luaO_str2d(const char* s, lua_Number* result) {
  while (isspace_c(static_cast<unsigned char>(*s))) s++;
  const char* e = scandecimal(s);
  if (e == NULL) return 0;
  const char* q = e;
  while (isspace_c(static_cast<unsigned char>(*q))) q++;
  if (*q != '\0') return 0;
  const char* b = (*s == '+') ? s + 1 : s;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
    v = outofrange(s, e);
  else if (r.ec != std::errc() || r.ptr != e)
    return 0;
  *result = v;
  return 1;
}

int luaO_wstr2d(const lua_WChar* s, lua_Number* result) {
  const lua_WChar* p = s;
  double ipart = 0, fpart = 0;
  int base = 10;
  bool neg = false, eneg = false;
  long ex = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
    int d;
    while ((d = hexvalue(*p)) >= 0) ipart = ipart * 16 + d, p++;
    if (*p == '.') {
      p++;
      double w = 1.0 / 16;
      while ((d = hexvalue(*p)) >= 0) fpart += d * w, w /= 16, p++;
      if (*p == 'p' || *p == 'P') {
        p++;
        if (*p == '+' || *p == '-') eneg = (*p == '-'), p++;
        while (isdigit_c(*p)) {
          if (ex < 100000) ex = ex * 10 + (*p - '0');
          p++;
        }
      }
    }
  } else {
    if (*p == '+' || *p == '-') neg = (*p == '-'), p++;
    while (isdigit_c(*p)) ipart = ipart * 10 + (*p - '0'), p++;
    if (*p == '.') {
      p++;
      double w = 0.1;
      while (isdigit_c(*p)) fpart += (*p - '0') * w, w /= 10, p++;
    }
    if (*p == 'e' || *p == 'E') {
      p++;
      if (*p == '+' || *p == '-') eneg = (*p == '-'), p++;
      while (isdigit_c(*p)) {
        if (ex < 100000) ex = ex * 10 + (*p - '0');
        p++;
      }
    }
  }
  if (p == s) return 0;
  double v = ipart + fpart;
  if (ex != 0) {
    // a hexadecimal numeral's exponent is binary
    double f = std::pow(base == 16 ? 2.0 : 10.0, static_cast<double>(ex));
    v = eneg ? v / f : v * f;
  }
  if (neg) v = -v;
  for (; *p != 0; p++)
    if (*p >= 256 || !isspace_c(*p & 0xFF)) return 0;
  *result = v;
  return 1;
}

int luaO_num2str(lua_Number n, char* buff) {
  // integral values below 10^14 in magnitude are their digits under "%.14g"
  // (the common case of a number turned into text); -0 keeps its sign there
  if (n > -1e14 && n < 1e14) {
    long long i = static_cast<long long>(n);
    if (static_cast<lua_Number>(i) == n && (i != 0 || !std::signbit(n))) {
      char digits[16];
      char* p = digits + sizeof digits;
      unsigned long long u = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
      do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u != 0);
      int len = 0;
      if (i < 0) buff[len++] = '-';
      size_t nd = static_cast<size_t>(digits + sizeof digits - p);
      memcpy(buff + len, p, nd);
      len += static_cast<int>(nd);
      buff[len] = '\0';
      return len;
    }
  }
  // 32 bytes are enough for "%.14g"
  auto r = std::to_chars(buff, buff + 31, n, std::chars_format::general, 14);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - buff);
}

int32_t luaO_num2int(lua_Number n) {
  if (!(n == n)) return 0;
  if (n >= 2147483647.0) return INT32_MAX;
  if (n <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(n);
}

uint32_t luaO_num2bits(lua_Number n) {
  // truncate to 64 bits; out of range and NaN give 0x8000000000000000
  if (n >= -9223372036854775808.0 && n < 9223372036854775808.0)
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(n)));
  return 0;
}

static void pushstr(lua_State* L, const char* str) {
  setsvalue2s(L->top, luaS_new(L, str));
  incr_top(L);
}

// this function handles only `%d', `%c', %f, `%s', and `%%' formats
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  int n = 1;
  pushstr(L, "");
  for (;;) {
    const char* e = strchr(fmt, '%');
    if (e == NULL) break;
    setsvalue2s(L->top, luaS_newlstr(L, fmt, static_cast<size_t>(e - fmt)));
    incr_top(L);
    switch (*(e + 1)) {
      case 's': {
        const char* s = va_arg(argp, char*);
        pushstr(L, s ? s : "(null)");
        break;
      }
      case 'c': {
        char buff[2];
        buff[0] = static_cast<char>(va_arg(argp, int));
        buff[1] = '\0';
        pushstr(L, buff);
        break;
      }
      case 'd':
        setnvalue(L->top, va_arg(argp, int));
        incr_top(L);
        break;
      case 'f':
        setnvalue(L->top, va_arg(argp, double));
        incr_top(L);
        break;
      case '%':
        pushstr(L, "%");
        break;
      default: {
        char buff[3] = {'%', *(e + 1), '\0'};
        pushstr(L, buff);
        if (*(e + 1) == '\0') {  // a lone `%' at the end
          n += 2;
          fmt = e + 1;
          goto done;
        }
      }
    }
    n += 2;
    fmt = e + 2;
  }
done:
  pushstr(L, fmt);
  luaV_concat(L, n + 1, static_cast<int>(L->top - L->base) - 1);
  L->top -= n;
  return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

void luaO_chunkid(char* out, const char* source, int textsize) {
  if (*source == '=') {
    strncpy(out, source + 1, LUA_IDSIZE);  // remove first char
    out[LUA_IDSIZE - 1] = '\0';  // ensures null termination
  } else if (*source == '@') {
    source++;  // skip the `@'
    int l = static_cast<int>(strlen(source));
    const int room = LUA_IDSIZE - static_cast<int>(sizeof(" `...' "));
    if (l > room) {
      source += (l - room);  // get last part of file name
      strcpy(out, "...");
      strcat(out, source);
    } else {
      strcpy(out, source);
    }
  } else {
    // a source shows at most textsize bytes of its first line: nothing past them is read,
    // so an error in a chunk named by a long source costs no more than in any other
    const int room = textsize - static_cast<int>(sizeof(" [string \"...\"] "));
    const size_t seen = strnlen(source, static_cast<size_t>(room) + 1);
    const char* nl = static_cast<const char*>(memchr(source, '\n', seen));
    int len = nl ? static_cast<int>(nl - source) : static_cast<int>(seen);
    bool cut = false;
    if (len > room) len = room, cut = true;
    if (nl) cut = true;
    strcpy(out, "[string \"");
    if (source[len] != '\0' || cut) {
      strncat(out, source, static_cast<size_t>(len));
      strcat(out, "...");
    } else {
      strcat(out, source);
    }
    strcat(out, "\"]");
  }
}
