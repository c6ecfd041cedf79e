// String library: substrings, case, bytes, dump, pattern matching, format.
#include "lua/lib/lstrlib.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "lua/lib/lctype.h"
#include "lua/lib/lnumtext.h"
#include "lua/lib/lstatestring.h"
#include "lua/lib/lualib.h"

namespace {

inline unsigned char uchar(char c) { return static_cast<unsigned char>(c); }

// Position relative to the string: negative counts from the end.
long str_posrelat(long pos, size_t len) {
  if (pos >= 0) return pos;
  if (static_cast<size_t>(-pos) > len) return 0;
  return static_cast<long>(len) + pos + 1;
}

int str_len(lua_State* L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushnumber(L, static_cast<lua_Number>(l));
  return 1;
}

int str_sub(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long start = str_posrelat(luaL_checklong(L, 2), l);
  long end = str_posrelat(luaL_optlong(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > static_cast<long>(l)) end = static_cast<long>(l);
  if (start <= end) {
    lua_chargebytes(L, static_cast<size_t>(end - start + 1));  // the copy
    lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  } else {
    lua_pushliteral(L, "");
  }
  return 1;
}

// Maps each byte through a case table of the process locale (the tables
// tolower and toupper read), a buffer block at a time.
int str_mapcase(lua_State* L, const int32_t* table) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (l > 0) {
    char* p = luaL_prepbuffer(&b);
    size_t n = l < LUAL_BUFFERSIZE ? l : LUAL_BUFFERSIZE;
    for (size_t i = 0; i < n; i++) p[i] = static_cast<char>(table[uchar(s[i])]);
    luaL_addsize(&b, n);
    s += n;
    l -= n;
  }
  luaL_pushresult(&b);
  return 1;
}

int str_lower(lua_State* L) { return str_mapcase(L, *__ctype_tolower_loc()); }

int str_upper(lua_State* L) { return str_mapcase(L, *__ctype_toupper_loc()); }

int str_rep(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  const int n = luaL_checkint(L, 2);
  // Counts at or below zero give the empty string.
  lua_pushrep(L, s, l, n > 0 ? static_cast<size_t>(n) : 0);
  return 1;
}

int str_byte(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long pos = str_posrelat(luaL_optlong(L, 2, 1), l);
  if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;
  lua_pushnumber(L, uchar(s[pos - 1]));
  return 1;
}

int str_char(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    luaL_argcheck(L, c >= 0 && c <= 255, i, "invalid value");
    luaL_putchar(&b, uchar(static_cast<char>(c)));
  }
  luaL_pushresult(&b);
  return 1;
}

int str_writer(lua_State*, const void* p, size_t size, void* ud) {
  luaL_addlstring(static_cast<luaL_Buffer*>(ud), static_cast<const char*>(p), size);
  return 1;
}

int str_dump(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (!lua_dump(L, str_writer, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------------------
// pattern matching

constexpr int kMaxCaptures = 32;
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
constexpr char kEsc = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

// The matcher's work, counted toward the count hook: a pattern can backtrack for
// exponential time inside one call, and one scan can cross the whole subject, so every
// loop counts what it examines and a script's time limit stops it part way. A unit is
// one step of the matcher or one pattern byte tested against one subject character.
constexpr size_t kUnitsPerInstruction = 8;
// Units counted before they are charged, and the longest scan between two charges.
constexpr size_t kChargeUnits = 4096;
constexpr ptrdiff_t kScanPiece = 64 * 1024;

struct MatchState {
  const char* src_init;
  const char* src_end;
  lua_State* L;
  int level;
  size_t work = 0;  // units not charged yet
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

void match_charge(MatchState* ms) {
  lua_chargehook(ms->L, static_cast<int>(std::min<size_t>(ms->work / kUnitsPerInstruction, INT_MAX)));
  ms->work = 0;
}

// Counts `units` of work, charging them once a block has gathered.
inline void match_work(MatchState* ms, size_t units) {
  ms->work += units;
  if (ms->work >= kChargeUnits) match_charge(ms);
}

const char* match(MatchState* ms, const char* s, const char* p);

int match_checkcapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

int match_capturetoclose(MatchState* ms) {
  for (int level = ms->level - 1; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// End of the single-character class that starts at p.
const char* match_classend(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEsc:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with `%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {  // the first character may be a `]'
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing `]')");
        if (*(p++) == kEsc && *p != '\0') p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

// The classes a pattern letter after `%' stands for (either case); 0 for
// letters that are no class ('z', the zero byte, is handled apart).
constexpr std::array<uint8_t, 256> match_makeletters() {
  std::array<uint8_t, 256> t{};
  const struct {
    char letter;
    uint8_t classes;
  } letters[] = {{'a', kCharAlpha}, {'c', kCharCntrl}, {'d', kCharDigit},
                 {'l', kCharLower}, {'p', kCharPunct}, {'s', kCharSpace},
                 {'u', kCharUpper}, {'w', kCharAlpha | kCharDigit}, {'x', kCharXdigit}};
  for (const auto& l : letters) {
    t[static_cast<uint8_t>(l.letter)] = l.classes;
    t[static_cast<uint8_t>(l.letter - 'a' + 'A')] = l.classes;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kClassLetters = match_makeletters();

bool match_class(int c, int cl) {
  bool res;
  if (uint8_t classes = kClassLetters[static_cast<uint8_t>(cl)])
    res = luaC_is(c, classes);
  else if (cl == 'z' || cl == 'Z')
    res = (c == 0);
  else
    return cl == c;
  return (cl >= 'A' && cl <= 'Z') ? !res : res;  // upper case: the complement
}

// p is the `[' of a set, ec its closing `]'.
bool match_bracketclass(int c, const char* p, const char* ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (match_class(c, uchar(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
    } else if (uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool match_single(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEsc: return match_class(c, uchar(*(p + 1)));
    case '[': return match_bracketclass(c, p, ep - 1);
    default: return uchar(*p) == c;
  }
}

const char* match_balance(MatchState* ms, const char* s, const char* p) {
  if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return nullptr;
  int b = *p, e = *(p + 1), cont = 1;
  const char* start = s;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) {
        match_work(ms, static_cast<size_t>(s - start));
        return s + 1;
      }
    } else if (*s == b) {
      cont++;
    }
    if (s - start == kScanPiece) {  // a long scan is charged as it goes
      match_work(ms, static_cast<size_t>(kScanPiece));
      start = s;
    }
  }
  match_work(ms, static_cast<size_t>(s - start));
  return nullptr;
}

// The count of characters from s on that match the single-character item [p, ep).
ptrdiff_t match_run(MatchState* ms, const char* s, const char* p, const char* ep) {
  const size_t itemlen = static_cast<size_t>(ep - p);
  ptrdiff_t i = 0;
  for (;;) {
    const ptrdiff_t piece = std::min(ms->src_end - (s + i), kScanPiece);
    const ptrdiff_t stop = i + piece;
    while (i < stop && match_single(uchar(s[i]), p, ep)) i++;
    match_work(ms, static_cast<size_t>(piece - (stop - i) + 1) * itemlen);
    if (i < stop || piece == 0) return i;
  }
}

const char* match_maxexpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = match_run(ms, s, p, ep);
  while (i >= 0) {  // try the longest repetition first
    const char* res = match(ms, s + i, ep + 1);
    if (res) return res;
    i--;
  }
  return nullptr;
}

const char* match_minexpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = match(ms, s, ep + 1);
    if (res) return res;
    if (s < ms->src_end && match_single(uchar(*s), p, ep))
      s++;
    else
      return nullptr;
  }
}

const char* match_startcapture(MatchState* ms, const char* s, const char* p, int what) {
  int level = ms->level;
  if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->level--;
  return res;
}

const char* match_endcapture(MatchState* ms, const char* s, const char* p) {
  int l = match_capturetoclose(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->capture[l].len = kCapUnfinished;
  return res;
}

const char* match_capture(MatchState* ms, const char* s, int l) {
  l = match_checkcapture(ms, l);
  size_t len = static_cast<size_t>(ms->capture[l].len);
  match_work(ms, len / 8);  // a comparison of whole words
  if (static_cast<size_t>(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

const char* match(MatchState* ms, const char* s, const char* p) {
  lua_checkcstack(ms->L);  // each item that recurses matches one level deeper
  for (;;) {
    match_work(ms, 1);
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return match_startcapture(ms, s, p + 2, kCapPosition);
        return match_startcapture(ms, s, p + 1, kCapUnfinished);
      case ')':
        return match_endcapture(ms, s, p + 1);
      case '\0':
        return s;
      case kEsc:
        if (*(p + 1) == 'b') {
          s = match_balance(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          continue;
        }
        if (*(p + 1) == 'f') {
          p += 2;
          if (*p != '[') luaL_error(ms->L, "missing `[' after `%%f' in pattern");
          const char* ep = match_classend(ms, p);
          match_work(ms, static_cast<size_t>(ep - p));
          int previous = (s == ms->src_init) ? 0 : uchar(*(s - 1));
          int current = (s < ms->src_end) ? uchar(*s) : 0;
          if (match_bracketclass(previous, p, ep - 1) || !match_bracketclass(current, p, ep - 1))
            return nullptr;
          p = ep;
          continue;
        }
        if (luaC_isdigit(*(p + 1))) {
          s = match_capture(ms, s, uchar(*(p + 1)));
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;  // an escaped character class
      case '$':
        if (*(p + 1) == '\0') return (s == ms->src_end) ? s : nullptr;
        break;
      default:
        break;
    }
    const char* ep = match_classend(ms, p);
    if (*p == '[') match_work(ms, static_cast<size_t>(ep - p));  // a set is read through for each test
    bool m = s < ms->src_end && match_single(uchar(*s), p, ep);
    switch (*ep) {
      case '?': {
        const char* res;
        if (m && (res = match(ms, s + 1, ep + 1)) != nullptr) return res;
        p = ep + 1;
        continue;
      }
      case '*':
        return match_maxexpand(ms, s, p, ep);
      case '+':
        return m ? match_maxexpand(ms, s + 1, p, ep) : nullptr;
      case '-':
        return match_minexpand(ms, s, p, ep);
      default:
        if (!m) return nullptr;
        s++;
        p = ep;
        continue;
    }
  }
}

// The first item of a pattern when every match must begin with one
// character of it (the item is neither optional nor special); a search can
// then pass over subject bytes outside it without trying a match there.
// Called only after a match attempt at the pattern's start, which has
// checked that item.
struct FirstItem {
  const char* p = nullptr;  // the item, null when there is none
  const char* ep = nullptr;  // its end
  int literal = -1;  // the byte a literal item stands for
};

FirstItem match_firstitem(MatchState* ms, const char* p) {
  FirstItem f;
  while (*p == '(') p += (p[1] == ')') ? 2 : 1;  // captures consume nothing
  switch (*p) {
    case '\0':
    case ')':
      return f;
    case kEsc:
      if (p[1] == 'b' || p[1] == 'f' || luaC_isdigit(p[1])) return f;
      break;
    case '$':
      if (p[1] == '\0') return f;
      break;
    default:
      break;
  }
  const char* ep = match_classend(ms, p);
  if (*ep == '*' || *ep == '?' || *ep == '-') return f;
  f.p = p;
  f.ep = ep;
  if (ep == p + 1 && *p != '.' && *p != '[') f.literal = uchar(*p);
  return f;
}

// The first position from s on where a match can begin (src_end if none).
const char* match_nextstart(MatchState* ms, const FirstItem& f, const char* s) {
  if (f.literal >= 0) {
    const void* hit = memchr(s, f.literal, static_cast<size_t>(ms->src_end - s));
    const char* next = hit ? static_cast<const char*>(hit) : ms->src_end;
    match_work(ms, static_cast<size_t>(next - s) / 64);  // memchr tests whole words at once
    return next;
  }
  const size_t itemlen = static_cast<size_t>(f.ep - f.p);
  for (;;) {
    const char* stop = s + std::min(ms->src_end - s, kScanPiece);
    const char* from = s;
    while (s < stop && !match_single(uchar(*s), f.p, f.ep)) s++;
    match_work(ms, static_cast<size_t>(s - from + 1) * itemlen);
    if (s < stop || stop == ms->src_end) return s;
  }
}

// Needles at least this long are searched by Knuth-Morris-Pratt, which stays linear
// where retrying at every candidate would be quadratic (a long needle that nearly matches
// all over the subject); shorter ones by memchr and memcmp, fast on game-sized text.
constexpr size_t kLongNeedle = 32;

// The first place among the `starts` candidate places from s1 where s2 (l2 bytes)
// begins, by memchr and memcmp.
const char* str_shortfind(const char* s1, size_t starts, const char* s2, size_t l2) {
  for (size_t i = 0; i < starts; i++) {
    const char* hit = static_cast<const char*>(memchr(s1 + i, *s2, starts - i));
    if (hit == nullptr) return nullptr;
    i = static_cast<size_t>(hit - s1);
    if (memcmp(hit + 1, s2 + 1, l2 - 1) == 0) return hit;
  }
  return nullptr;
}

// The search table: taken from the state's memory, so the state's ceiling holds it, and
// left unfilled (each entry is written before it is read), so its pages are first
// touched in the charged build rather than all at once before it.
class SearchTable {
 public:
  SearchTable(lua_State* L, size_t n) : mAlloc(L), mSize(n), mAt(mAlloc.allocate(n)) {}
  ~SearchTable() { mAlloc.deallocate(mAt, mSize); }
  SearchTable(const SearchTable&) = delete;
  SearchTable& operator=(const SearchTable&) = delete;
  uint32_t& operator[](size_t i) { return mAt[i]; }

 private:
  LuaStateAllocator<uint32_t> mAlloc;
  size_t mSize;
  uint32_t* mAt;
};

// Knuth-Morris-Pratt over the whole subject. Its table takes four bytes a needle byte;
// building it and searching are charged a piece at a time.
const char* str_longfind(lua_State* L, const char* s1, size_t l1, const char* s2, size_t l2) {
  // border[i]: the length of the longest proper prefix of s2[0..i] that also ends it
  SearchTable border(L, l2);
  border[0] = 0;
  for (size_t at = 1, k = 0; at < l2; at += LUA_CHARGEPIECE) {
    const size_t end = l2 - at < LUA_CHARGEPIECE ? l2 : at + LUA_CHARGEPIECE;
    lua_chargebytes(L, (end - at) * sizeof(uint32_t));
    for (size_t i = at; i < end; i++) {
      while (k > 0 && s2[i] != s2[k]) k = border[k - 1];
      if (s2[i] == s2[k]) k++;
      border[i] = static_cast<uint32_t>(k);
    }
  }
  size_t k = 0;  // bytes of s2 matched so far
  for (size_t at = 0; at < l1; at += LUA_CHARGEPIECE) {
    const size_t end = l1 - at < LUA_CHARGEPIECE ? l1 : at + LUA_CHARGEPIECE;
    lua_chargebytes(L, end - at);
    for (size_t i = at; i < end; i++) {
      while (k > 0 && s1[i] != s2[k]) k = border[k - 1];
      if (s1[i] == s2[k] && ++k == l2) return s1 + i + 1 - l2;
    }
  }
  return nullptr;
}

// Plain search of s2 in s1, charged to the count hook as it goes, so a time limit stops
// a long search part way.
const char* str_memfind(lua_State* L, const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  if (l2 >= kLongNeedle) return str_longfind(L, s1, l1, s2, l2);
  const size_t starts = l1 - l2 + 1;
  for (size_t at = 0; at < starts; at += LUA_CHARGEPIECE) {
    size_t n = starts - at < LUA_CHARGEPIECE ? starts - at : LUA_CHARGEPIECE;
    lua_chargebytes(L, n * l2);
    if (const char* hit = str_shortfind(s1 + at, n, s2, l2)) return hit;
  }
  return nullptr;
}

void match_pushonecapture(MatchState* ms, int i) {
  ptrdiff_t l = ms->capture[i].len;
  if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapPosition)
    lua_pushnumber(ms->L, static_cast<lua_Number>(ms->capture[i].init - ms->src_init + 1));
  else
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

// Adds capture i to a buffer: a text capture's bytes straight from the
// subject, a position capture as its number's text.
void match_addcapture(MatchState* ms, luaL_Buffer* b, int i) {
  ptrdiff_t l = ms->capture[i].len;
  if (l < 0) {
    match_pushonecapture(ms, i);
    luaL_addvalue(b);
    return;
  }
  luaL_addlstring(b, ms->capture[i].init, static_cast<size_t>(l));
}

// Pushes the captures, or the whole match [s, e) when there are none.
int match_pushcaptures(MatchState* ms, const char* s, const char* e) {
  luaL_checkstack(ms->L, ms->level, "too many captures");
  if (ms->level == 0 && s) {
    lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
    return 1;
  }
  for (int i = 0; i < ms->level; i++) match_pushonecapture(ms, i);
  return ms->level;
}

int str_find(lua_State* L) {
  size_t l1, l2;
  const char* s = luaL_checklstring(L, 1, &l1);
  const char* p = luaL_checklstring(L, 2, &l2);
  long init = str_posrelat(luaL_optlong(L, 3, 1), l1) - 1;
  if (init < 0) init = 0;
  else if (static_cast<size_t>(init) > l1) init = static_cast<long>(l1);
  if (lua_toboolean(L, 4) || strpbrk(p, kSpecials) == nullptr) {
    const char* s2 = str_memfind(L, s + init, l1 - static_cast<size_t>(init), p, l2);
    if (s2) {
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + 1));
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + static_cast<ptrdiff_t>(l2)));
      return 2;
    }
  } else {
    MatchState ms;
    ms.L = L;
    ms.src_init = s;
    ms.src_end = s + l1;
    bool anchor = (*p == '^');
    if (anchor) p++;
    const char* s1 = s + init;
    FirstItem first;
    bool tried = false;
    do {
      if (tried && first.p) {
        s1 = match_nextstart(&ms, first, s1);
        if (s1 == ms.src_end) break;  // no match can begin at the end
      }
      ms.level = 0;
      const char* res = match(&ms, s1, p);
      if (res) {
        lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));
        lua_pushnumber(L, static_cast<lua_Number>(res - s));
        return match_pushcaptures(&ms, nullptr, nullptr) + 2;
      }
      if (!tried) {
        tried = true;
        first = match_firstitem(&ms, p);
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

int str_gfindaux(lua_State* L) {
  const char* s = lua_tostring(L, lua_upvalueindex(1));
  size_t ls = lua_strlen(L, lua_upvalueindex(1));
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  MatchState ms;
  ms.L = L;
  ms.src_init = s;
  ms.src_end = s + ls;
  for (const char* src = s + static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3)));
       src <= ms.src_end; src++) {
    ms.level = 0;
    const char* e = match(&ms, src, p);
    if (e) {
      ptrdiff_t newstart = e - s;
      if (e == src) newstart++;  // an empty match moves on by one
      lua_pushnumber(L, static_cast<lua_Number>(newstart));
      lua_replace(L, lua_upvalueindex(3));
      return match_pushcaptures(&ms, src, e);
    }
  }
  return 0;
}

int str_gfind(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, str_gfindaux, 3);
  return 1;
}

void gsub_add(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  if (lua_isstring(L, 3)) {
    size_t l = lua_strlen(L, 3);
    const char* news = lua_tostring(L, 3);
    for (size_t i = 0; i < l; i++) {
      if (news[i] != kEsc) {
        luaL_putchar(b, news[i]);
        continue;
      }
      i++;  // skip the escape; at the end this reads the terminator
      if (!luaC_isdigit(news[i])) {
        luaL_putchar(b, news[i]);
      } else {
        match_addcapture(ms, b, match_checkcapture(ms, uchar(news[i])));
      }
    }
  } else {
    lua_pushvalue(L, 3);
    int n = match_pushcaptures(ms, s, e);
    lua_call(L, n, 1);
    int t = lua_type(L, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
      luaL_addvalue(b);
    } else if (t == LUA_TWSTRING) {
      luaL_error(L, "invalid replacement value (a wstring)");
    } else {
      lua_pop(L, 1);  // not a string: the match is replaced by nothing
    }
  }
}

int str_gsub(lua_State* L) {
  size_t srcl;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  int max_s = luaL_optint(L, 4, static_cast<int>(srcl) + 1);
  bool anchor = (*p == '^');
  if (anchor) p++;
  int t3 = lua_type(L, 3);
  // A wide replacement has no narrow text to copy.
  luaL_argcheck(L, t3 == LUA_TSTRING || t3 == LUA_TNUMBER || t3 == LUA_TFUNCTION, 3,
                "string or function expected");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  MatchState ms;
  ms.L = L;
  ms.src_init = src;
  ms.src_end = src + srcl;
  int n = 0;
  FirstItem first;
  bool tried = false;
  while (n < max_s) {
    if (tried && first.p && !anchor) {
      // bytes where no match can begin are copied as they are
      const char* next = match_nextstart(&ms, first, src);
      luaL_addlstring(&b, src, static_cast<size_t>(next - src));
      src = next;
      if (src == ms.src_end) break;
    }
    ms.level = 0;
    const char* e = match(&ms, src, p);
    if (e) {
      n++;
      gsub_add(&ms, &b, src, e);
    } else if (!tried) {
      tried = true;
      first = match_firstitem(&ms, p);
    }
    if (e && e > src)
      src = e;
    else if (src < ms.src_end)
      luaL_putchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushnumber(L, n);
  return 2;
}

// ---------------------------------------------------------------------------
// format

constexpr int kMaxItem = 512;
constexpr int kMaxFormat = 20;
constexpr const char* kFormatFlags = "-+ #0";

void fmt_addquoted(lua_State* L, luaL_Buffer* b, int arg) {
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  for (size_t i = 0; i < l; i++) {
    switch (s[i]) {
      case '"':
      case '\\':
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, s[i]);
        break;
      case '\0':
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_putchar(b, s[i]);
    }
  }
  luaL_putchar(b, '"');
}

// Adds one code (byte or unit) quoted for script source.
void fmt_addscriptcode(luaL_Buffer* b, unsigned code, bool wide) {
  static const char kLetters[] = "abtnvfr";  // codes 7 to 13
  if (code >= 7 && code <= 13) {
    luaL_putchar(b, '\\');
    luaL_putchar(b, kLetters[code - 7]);
  } else if (code == '"' || code == '\\') {
    luaL_putchar(b, '\\');
    luaL_putchar(b, static_cast<char>(code));
  } else if (code >= 32 && code <= 126) {
    luaL_putchar(b, static_cast<char>(code));
  } else {
    char buff[16];
    snprintf(buff, sizeof buff, wide ? "\\x%04x" : "\\x%02x", code);
    luaL_addstring(b, buff);
  }
}

void fmt_addscriptquoted(lua_State* L, luaL_Buffer* b, int arg) {
  if (lua_type(L, arg) == LUA_TWSTRING) {
    uint32_t n = lua_strlen(L, arg);
    const lua_WChar* w = lua_towstring(L, arg);
    luaL_addlstring(b, "L\"", 2);
    for (uint32_t i = 0; i < n; i++) fmt_addscriptcode(b, w[i], true);
  } else {
    size_t n;
    const char* s = luaL_checklstring(L, arg, &n);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < n; i++) fmt_addscriptcode(b, uchar(s[i]), false);
  }
  luaL_putchar(b, '"');
}

void fmt_addraw(luaL_Buffer* b, const void* p, size_t n) {
  // Raw values go out in this machine's (little-endian) order.
  luaL_addlstring(b, static_cast<const char*>(p), n);
}

// Adds an integer in base 10 or 16: what %d, %i, %u, %x and %X print
// without flags, width or precision, without a trip through snprintf.
void fmt_addinteger(luaL_Buffer* b, long long v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buff[24];
  char* end = buff + sizeof buff;
  char* p = end;
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    *--p = digits[u % base];
    u /= base;
  } while (u != 0);
  if (v < 0) *--p = '-';
  luaL_addlstring(b, p, static_cast<size_t>(end - p));
}

const char* fmt_scan(lua_State* L, const char* strfrmt, char* form, bool* hasprecision) {
  const char* p = strfrmt;
  while (*p != '\0' && strchr(kFormatFlags, *p)) p++;
  if (luaC_isdigit(*p)) p++;  // width: two digits at most
  if (luaC_isdigit(*p)) p++;
  if (*p == '.') {
    p++;
    *hasprecision = true;
    if (luaC_isdigit(*p)) p++;  // precision: two digits at most
    if (luaC_isdigit(*p)) p++;
  }
  if (luaC_isdigit(*p)) luaL_error(L, "invalid format (width or precision too long)");
  if (p - strfrmt + 2 > kMaxFormat) luaL_error(L, "invalid format (too long)");
  form[0] = '%';
  size_t n = static_cast<size_t>(p - strfrmt + 1);
  memcpy(form + 1, strfrmt, n);
  form[n + 1] = '\0';
  return p;
}

}  // namespace

namespace {

// A conversion whose argument was not given fails as its check of a missing argument does,
// without reading the slot, which may hold a piece of the buffer.
void fmt_checkgiven(lua_State* L, int arg, const char* conv, const char* end) {
  if (*conv == '\0') return;  // an invalid option, said as such
  const bool raw = *conv == 'b' && conv + 1 < end && conv[1] != '\0' && strchr("Ffdwb", conv[1]);
  const char* expected = nullptr;
  if (*conv == 'q' || *conv == 'Q' || *conv == 's')
    expected = "string";
  else if (*conv == 'B')
    expected = "boolean";
  else if (raw || (*conv != 'b' && strchr("cdiouxXeEfgG", *conv)))
    expected = "number";
  if (expected) luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", expected));
}

}  // namespace

int luaL_formatcore(luaL_Buffer* b, lua_State* L, int arg) {
  size_t sfl;
  const char* strfrmt = luaL_checklstring(L, arg, &sfl);
  const char* strfrmt_end = strfrmt + sfl;
  // The buffer keeps its pieces on the stack above the arguments: a format asking for more
  // arguments than were given would read (and outlive) those pieces.
  const int top = lua_gettop(L) - b->lvl;
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != '%') {
      luaL_putchar(b, *strfrmt++);
      continue;
    }
    if (*++strfrmt == '%') {
      luaL_putchar(b, *strfrmt++);
      continue;
    }
    char form[kMaxFormat + 1];
    char buff[kMaxItem];
    bool hasprecision = false;
    if (luaC_isdigit(*strfrmt) && *(strfrmt + 1) == '$')
      return luaL_error(L, "obsolete option (d$) to `format'");
    arg++;
    const char* spec = strfrmt;
    strfrmt = fmt_scan(L, strfrmt, form, &hasprecision);
    if (strfrmt >= strfrmt_end) return luaL_error(L, "invalid option to `format'");
    bool plain = (strfrmt == spec);  // no flags, width or precision
    if (arg > top) fmt_checkgiven(L, arg, strfrmt, strfrmt_end);
    int n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    switch (char conv = *strfrmt++) {
      case 'c':
        snprintf(buff, sizeof buff, form, luaL_checkint(L, arg));
        n = static_cast<int>(strlen(buff));
        break;
      case 'd':
      case 'i':
        if (plain) {
          fmt_addinteger(b, luaL_checkint(L, arg), 10, false);
          continue;
        }
        n = snprintf(buff, sizeof buff, form, luaL_checkint(L, arg));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (plain && conv != 'o') {
          fmt_addinteger(b, luaN_tobits32(luaL_checknumber(L, arg)), conv == 'u' ? 10 : 16, conv == 'X');
          continue;
        }
        n = snprintf(buff, sizeof buff, form, luaN_tobits32(luaL_checknumber(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        n = luaN_formatnumber(buff, sizeof buff, form, luaL_checknumber(L, arg));
        break;
      case 'q':
        fmt_addquoted(L, b, arg);
        continue;
      case 'Q':
        fmt_addscriptquoted(L, b, arg);
        continue;
      case 'B': {
        int t = lua_type(L, arg);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) luaL_typerror(L, arg, "boolean");
        luaL_addstring(b, lua_toboolean(L, arg) ? "true" : "false");
        continue;
      }
      case 'b': {
        // The character after b picks a raw binary form.
        if (strfrmt >= strfrmt_end) return luaL_error(L, "invalid option to `format'");
        switch (*strfrmt++) {
          case 'F': {
            double v = luaL_checknumber(L, arg);
            fmt_addraw(b, &v, 8);
            break;
          }
          case 'f': {
            float v = static_cast<float>(luaL_checknumber(L, arg));
            fmt_addraw(b, &v, 4);
            break;
          }
          case 'd': {
            uint32_t v = luaN_tobits32(luaL_checknumber(L, arg));
            fmt_addraw(b, &v, 4);
            break;
          }
          case 'w': {
            uint16_t v = static_cast<uint16_t>(luaN_toint32(luaL_checknumber(L, arg)));
            fmt_addraw(b, &v, 2);
            break;
          }
          case 'b': {
            uint8_t v = static_cast<uint8_t>(luaN_toint32(luaL_checknumber(L, arg)));
            fmt_addraw(b, &v, 1);
            break;
          }
          default:
            break;  // consumed with its argument slot, writes nothing
        }
        continue;
      }
      case 's': {
        size_t l;
        const char* s = luaL_checklstring(L, arg, &l);
        if (!hasprecision && l >= 100) {
          // Too long to format: copied whole.
          lua_pushvalue(L, arg);
          luaL_addvalue(b);
          continue;
        }
        if (plain) {  // as %s prints it: up to the first zero byte
          luaL_addlstring(b, s, strnlen(s, l));
          continue;
        }
        n = snprintf(buff, sizeof buff, form, s);
        break;
      }
      default:
        return luaL_error(L, "invalid option to `format'");
    }
#pragma GCC diagnostic pop
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof buff)) n = static_cast<int>(sizeof buff) - 1;
    luaL_addlstring(b, buff, static_cast<size_t>(n));
  }
  return 1;
}

namespace {

int str_format(lua_State* L) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_formatcore(&b, L, 1);
  luaL_pushresult(&b);
  return 1;
}

const luaL_reg kStrFuncs[] = {
    {"len", str_len},     {"sub", str_sub},       {"lower", str_lower},   {"upper", str_upper},
    {"char", str_char},   {"rep", str_rep},       {"byte", str_byte},     {"format", str_format},
    {"dump", str_dump},   {"find", str_find},     {"gfind", str_gfind},   {"gsub", str_gsub},
    {"lualex", str_lualex}, {nullptr, nullptr},
};

const luaL_reg kStrPackFuncs[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_string(lua_State* L) {
  luaL_openlib(L, LUA_STRLIBNAME, kStrFuncs, 0);
  lua_pushvalue(L, -1);
  lua_settypetable(L, LUA_TSTRING);
  luaL_openlib(L, nullptr, kStrPackFuncs, 0);
  return 1;
}
