// Lexical analyser: narrow (byte) and wide (UTF-16) source.
#include "lua/core/llex.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "lua/core/ldo.h"
#include "lua/core/lobject.h"
#include "lua/core/lparser.h"
#include "lua/core/lstate.h"
#include "lua/core/lstring.h"
#include "lua/core/lzio.h"

// ORDER RESERVED
static const char* const token2string[] = {
    "and",   "break", "continue", "do",    "else",    "elseif",  "end",     "false",
    "for",   "function", "if",    "in",    "local",   "nil",     "not",     "or",
    "repeat", "return", "then",   "true",  "until",   "while",   "*name",   "..",
    "...",   "==",    ">=",       "<=",    "~=",      "*number", "*string", "*wstring",
    "<<",    ">>",    "<eof>"};

// The character tests cover ASCII only and ignore the locale. EOZ and wide units above 127 match
// none of them, so loops that run while a test holds also stop at the end of the input.
static bool l_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool l_isdigit(int c) { return c >= '0' && c <= '9'; }
static bool l_isalnum(int c) { return l_isalpha(c) || l_isdigit(c); }
// Codes 9 to 13 include the newline, but luaX_lex takes '\n' in a case of its own first, so a
// newline is counted as a line and not skipped as plain space.
static bool l_isspace(int c) { return c == ' ' || (c >= 9 && c <= 13); }
static bool l_isxdigit(int c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return l_isdigit(c) || (c >= 'a' && c <= 'f');
}
// Valid only for characters that pass l_isxdigit: 'F' is lowered to 'f' and gives 15, while other
// letters would give values above 15.
static int hexval(int c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return l_isdigit(c) ? c - '0' : c - 'a' + 10;
}

// Marks each reserved word on its own string object, so luaX_lex can tell a keyword from a name by
// reading one field instead of searching a table.
void luaX_init(lua_State* L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString* ts = luaS_new(L, token2string[i]);
    luaS_fix(ts);  // reserved words are never collected
    // Zero is left to mean "not reserved", hence the + 1: "and" stores 1, and luaX_lex takes the 1
    // off again to return FIRST_RESERVED + 0. The order of token2string must therefore match the
    // token codes.
    ts->tsv.reserved = cast(lu_byte, i + 1);  // reserved word
  }
}

// A value equal to the limit still passes. Beyond it a syntax error is raised and the call does
// not return.
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg) {
  if (val > limit) {
    msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
    luaX_syntaxerror(ls, msg);
  }
}

// Builds "chunk:line: message near `token'", leaves it on the Lua stack as the error value and
// throws. The line is a parameter so that a caller can name another one than the line being read.
void luaX_errorline(LexState* ls, const char* s, const char* token, int line) {
  lua_State* L = ls->L;
  char buff[LUA_IDSIZE];
  luaO_chunkid(buff, getstr(ls->source), LUA_SYNTAXIDSIZE);
  luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
  luaD_throw(L, LUA_ERRSYNTAX);
}

[[noreturn]] static void luaX_error(LexState* ls, const char* s, const char* token) {
  luaX_errorline(ls, s, token, ls->linenumber);
}

// the token buffer holds bytes; it is kept zero-terminated for messages
static const char* buffertext(LexState* ls) {
  // The terminator goes past bufflen without being counted, so the token's length is unchanged and
  // a later save overwrites it.
  luaZ_openspace(ls->L, ls->buff, ls->bufflen + 1);
  luaZ_buffer(ls->buff)[ls->bufflen] = '\0';
  return luaZ_buffer(ls->buff);
}

// Reports the parser's current token. Names come from their string object, strings and numbers
// from the text still in the token buffer, and the rest from the token table.
void luaX_syntaxerror(LexState* ls, const char* msg) {
  const char* lasttoken;
  switch (ls->t.token) {
    case TK_NAME:
      lasttoken = getstr(ls->t.seminfo.ts);
      break;
    case TK_STRING:
    case TK_NUMBER:
      lasttoken = buffertext(ls);
      break;
    default:
      lasttoken = luaX_token2str(ls, ls->t.token);
      break;
  }
  luaX_error(ls, msg, lasttoken);
}

const char* luaX_token2str(LexState* ls, int token) {
  // A single-character token is its own character code, so its text is made on the Lua stack.
  // Codes from FIRST_RESERVED up return static text.
  if (token < FIRST_RESERVED) return luaO_pushfstring(ls->L, "%c", token);
  return token2string[token - FIRST_RESERVED];
}

// Never returns, and the scanning switches rely on that: their EOZ cases have no break after the
// call. The token argument only selects what text is shown as the place of the error.
[[noreturn]] static void luaX_lexerror(LexState* ls, const char* s, int token) {
  if (token == TK_EOS) luaX_error(ls, s, luaX_token2str(ls, token));
  if (token == TK_WSTRING) {
    // the buffer holds 16-bit units: show their low bytes
    size_t n = ls->bufflen / sizeof(lua_WChar);
    char* b = luaZ_buffer(ls->buff);
    for (size_t i = 0; i < n; i++) {
      lua_WChar u;
      memcpy(&u, b + i * sizeof(u), sizeof(u));
      // Narrowing in place is sound because unit i is read from bytes 2i and 2i + 1 before byte i
      // is written, so no unread unit is overwritten.
      b[i] = static_cast<char>(u & 0xFF);
    }
    ls->bufflen = n;
  }
  luaX_error(ls, s, buffertext(ls));
}

// Characters read between two charges of the count hook: compiling a long source is
// stopped part way by a time limit, at about an instruction per character.
constexpr int kChargePiece = 4096;

static void chargepiece(LexState* ls) {
  // The counter restarts before the charge, so it is valid again even when the charge raises an
  // error.
  ls->tocharge = kChargePiece;
  luaD_chargeload(ls->L, kChargePiece);
}

// Every character is read through here, which keeps the charge count right. It replaces
// ls->current, so a character that is needed must be saved first.
static void next(LexState* ls) {
  if (--ls->tocharge == 0) chargepiece(ls);
  ZIO* z = ls->z;
  if (!z->wide) {
    ls->current = zgetc(z);
    return;
  }
  int lo = zgetc(z);
  if (lo == EOZ) {
    ls->current = EOZ;
    return;
  }
  int hi = zgetc(z);
  // Wide source is read low byte first: bytes 0x42 0x01 give 0x0142. An odd byte at the end has no
  // partner and counts as the end of the input.
  ls->current = (hi == EOZ) ? EOZ : (lo | (hi << 8));
}

// Call only with '\n' as the current character. Every path that consumes a newline must come
// through here, or the line numbers in messages and in the compiled code drift.
static void inclinenumber(LexState* LS) {
  next(LS);  // skip `\n'
  ++LS->linenumber;
  luaX_checklimit(LS, LS->linenumber, MAX_INT, "lines in a chunk");
}

// Prepares the state and reads the first character, since the scanner expects ls->current to be
// loaded already. The token buffer, ls->buff, is not set here and must come from the caller.
void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source) {
  LS->L = L;
  LS->lookahead.token = TK_EOS;  // no look-ahead token
  LS->z = z;
  LS->fs = NULL;
  LS->linenumber = 1;
  LS->lastline = 1;
  LS->source = source;
  LS->bufflen = 0;
  LS->nestlevel = 0;
  LS->tocharge = kChargePiece;
  // Needs z and tocharge, which next uses, to be set by now.
  next(LS);  // read first char
  // Skips a first line such as "#!..." but stops on its newline without consuming it, so luaX_lex
  // counts it and the following line is number 2.
  if (LS->current == '#') {
    do {  // skip first line
      next(LS);
    } while (LS->current != '\n' && LS->current != EOZ);
  }
}

// ======================================================================
// token buffer
// ======================================================================

static void checkbuffer(LexState* ls, size_t extra) {
  // Keeps a few bytes spare beyond what is asked for, and grows with a margin of 32 so that short
  // tokens do not resize the buffer at each character.
  if (ls->bufflen + extra + 5 > luaZ_sizebuffer(ls->buff))
    luaZ_openspace(ls->L, ls->buff, ls->bufflen + extra + 32);
}

// saves one byte: in wide mode only the low-order byte of the unit
static void save(LexState* ls, int c) {
  // A unit such as 0x0142 from wide source is stored as 0x42, so a narrow literal loses the high
  // byte.
  checkbuffer(ls, 1);
  luaZ_buffer(ls->buff)[ls->bufflen++] = static_cast<char>(c & 0xFF);
}

// saves one 16-bit unit (wide literals)
static void savewide(LexState* ls, int c) {
  checkbuffer(ls, 2);
  lua_WChar u = static_cast<lua_WChar>(c);
  // Copied as bytes in the machine's own order, the same layout in which read_string later hands
  // the buffer over as lua_WChar units.
  memcpy(luaZ_buffer(ls->buff) + ls->bufflen, &u, sizeof(u));
  ls->bufflen += sizeof(u);
}

// The token's bytes; a token that saved none has no buffer yet, and gets an empty text
// rather than a null pointer.
static const char* savedbytes(LexState* ls) { return ls->bufflen ? luaZ_buffer(ls->buff) : ""; }

static void save_and_next(LexState* ls) {
  save(ls, ls->current);
  next(ls);
}

// ======================================================================
// numbers
// ======================================================================

static void read_hex(LexState* ls, SemInfo* seminfo) {
  // current is the `x' after a `0'
  save_and_next(ls);
  // At least one digit must follow the `x', so "0x" alone is an error.
  if (!l_isxdigit(ls->current)) luaX_lexerror(ls, "malformed number", TK_NUMBER);
  uint32_t v = 0;
  // Eight digits fill the 32 bits exactly, so v cannot overflow. "0x1F" gives 1 * 16 + 15 = 31; a
  // ninth digit is left for the next token.
  for (int n = 0; n < 8 && l_isxdigit(ls->current); n++) {
    v = v * 16 + static_cast<uint32_t>(hexval(ls->current));
    save_and_next(ls);
  }
  seminfo->r = static_cast<lua_Number>(v);
}

// With comma set, the caller has already consumed a leading point and the current character is a
// digit. The text is collected in the buffer and converted at the end; hexadecimal goes to
// read_hex instead.
static void read_numeral(LexState* ls, int comma, SemInfo* seminfo) {
  ls->bufflen = 0;
  bool fraction = false;
  if (comma) {
    if (ls->current == '0') {
      // ".0x..." reads as a hexadecimal numeral; the point is dropped
      save_and_next(ls);
      if (ls->current == 'x') {
        read_hex(ls, seminfo);
        return;
      }
      // Not hexadecimal after all: the buffer restarts as ".0", putting back the point that was
      // held out while the `x' was looked for.
      ls->bufflen = 0;
      save(ls, '.');
      save(ls, '0');
    } else {
      save(ls, '.');
    }
    fraction = true;
  } else if (ls->current == '0') {
    save_and_next(ls);
    if (ls->current == 'x') {
      read_hex(ls, seminfo);
      return;
    }
  }
  while (l_isdigit(ls->current)) save_and_next(ls);
  // A numeral takes one point at most: with comma set it has had its point, so a further one is
  // left for the next token.
  if (ls->current == '.' && !comma) {
    fraction = true;
    save_and_next(ls);
    // "3..2" could be a number followed by a concatenation, so it is refused; a space, as in "3
    // ..2", makes it clear.
    if (ls->current == '.') {
      save_and_next(ls);
      luaX_lexerror(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (l_isdigit(ls->current)) save_and_next(ls);
  if (ls->current == 'e' || ls->current == 'E') {
    fraction = true;
    save_and_next(ls);  // read `E'
    if (ls->current == '+' || ls->current == '-') save_and_next(ls);  // optional exponent sign
    while (l_isdigit(ls->current)) save_and_next(ls);
  }
  // The scan above is loose and the conversion decides: "3e" is collected whole, then refused
  // because no exponent digits follow the `e'. buffertext supplies the terminator that luaO_str2d
  // stops at.
  if (!luaO_str2d(buffertext(ls), &seminfo->r))
    luaX_lexerror(ls, fraction ? "malformed number" : "malformed integer", TK_NUMBER);
}

// ======================================================================
// strings
// ======================================================================

static void read_long_string(LexState* ls, SemInfo* seminfo) {
  // Counts the inner "[[" pairs still open. Entered with the second `[' current; a null seminfo
  // means a comment, whose text is discarded. "[[a[[b]]c]]" yields "a[[b]]c", as the first "]]"
  // only closes the inner pair.
  int cont = 0;
  ls->bufflen = 0;
  next(ls);  // skip 2nd `['
  if (ls->current == '\n') inclinenumber(ls);  // string starts with a newline? skip it
  for (;;) {
    switch (ls->current) {
      case EOZ:
        luaX_lexerror(ls, (seminfo) ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        save_and_next(ls);
        if (ls->current == '[') {
          cont++;
          save_and_next(ls);
        }
        continue;
      case ']':
        // The first `]' is held back until the next character is known, because the closing pair
        // must not become part of the text.
        next(ls);
        if (ls->current == ']') {
          if (cont == 0) {
            next(ls);
            goto endloop;
          }
          cont--;
          save(ls, ']');
          save_and_next(ls);
        } else {
          // The character after a lone `]' is not consumed, so the loop handles it in full,
          // including a newline that has to be counted.
          save(ls, ']');
        }
        continue;
      case '\n':
        save(ls, '\n');
        inclinenumber(ls);
        if (!seminfo) ls->bufflen = 0;  // reset buffer to avoid wasting space
        continue;
      default:
        if (seminfo)
          save_and_next(ls);
        else
          next(ls);
    }
  }
endloop:
  if (seminfo) seminfo->ts = luaS_newlstr(ls->L, savedbytes(ls), ls->bufflen);
}

// Reads a quoted literal up to the same quote that opened it; the other kind of quote is an
// ordinary character. The put helper stores each decoded character as one byte or, for L"...", as
// one 16-bit unit.
static void read_string(LexState* ls, int del, SemInfo* seminfo, bool wide) {
  ls->bufflen = 0;
  auto put = [&](int c) {
    if (wide)
      savewide(ls, c);
    else
      save(ls, c);
  };
  // narrow literals keep their quotes in the buffer (messages show them)
  if (wide)
    next(ls);
  else
    save_and_next(ls);
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
        luaX_lexerror(ls, "unfinished string", TK_EOS);
      // A bare newline ends the line before the string was closed. Only a newline after a
      // backslash may be part of the text.
      case '\n':
        luaX_lexerror(ls, "unfinished string", wide ? TK_WSTRING : TK_STRING);
      case '\\': {
        next(ls);  // do not save the `\'
        switch (ls->current) {
          case 'a':
            put('\a');
            next(ls);
            break;
          case 'b':
            put('\b');
            next(ls);
            break;
          case 'f':
            put('\f');
            next(ls);
            break;
          case 'n':
            put('\n');
            next(ls);
            break;
          case 'r':
            put('\r');
            next(ls);
            break;
          case 't':
            put('\t');
            next(ls);
            break;
          case 'v':
            put('\v');
            next(ls);
            break;
          case '\n':
            put('\n');
            // The escaped newline is stored as '\n' and must also be counted as a source line.
            inclinenumber(ls);
            break;
          case EOZ:
            break;  // will raise an error next loop
          case 'x': {
            next(ls);
            if (!l_isxdigit(ls->current)) {
              put('x');  // not an escape: the letter itself
              break;
            }
            // Two digits fill a byte and four a 16-bit unit. "\x414" is thus 0x41 followed by the
            // character '4' in a narrow literal, but the single unit 0x0414 in a wide one.
            int maxdigits = wide ? 4 : 2;
            int c = 0;
            for (int n = 0; n < maxdigits && l_isxdigit(ls->current); n++) {
              c = c * 16 + hexval(ls->current);
              next(ls);
            }
            put(c);
            break;
          }
          default: {
            if (!l_isdigit(ls->current)) {
              put(ls->current);
              next(ls);  // handles \\, \", \', and \?
            } else {  // \xxx
              int c = 0;
              int i = 0;
              // Takes one to three decimal digits: "\065" is 65, and "\1234" is 123 followed by
              // the character '4'.
              do {
                c = 10 * c + (ls->current - '0');
                next(ls);
              } while (++i < 3 && l_isdigit(ls->current));
              // Three digits can reach 999, so "\300" is refused. The limit is 255 for wide
              // literals as well; larger units need the \x form.
              if (c > UCHAR_MAX) {
                put(c);
                luaX_lexerror(ls, "escape sequence too large", wide ? TK_WSTRING : TK_STRING);
              }
              put(c);
            }
          }
        }
        break;
      }
      default:
        put(ls->current);
        next(ls);
    }
  }
  if (wide)
    next(ls);  // skip delimiter
  else
    save_and_next(ls);
  if (wide) {
    size_t n = ls->bufflen / sizeof(lua_WChar);
    // An empty wide literal has saved nothing, as its quotes are not kept, so there may be no
    // buffer to point at.
    static const lua_WChar kNoUnits[1] = {0};
    const lua_WChar* units = n ? reinterpret_cast<const lua_WChar*>(luaZ_buffer(ls->buff)) : kNoUnits;
    seminfo->ts = luaS_newlwstr(ls->L, units, n);
  } else {
    // Drops the two quotes: "ab" with its quotes is 4 bytes in the buffer and gives 2 from offset
    // 1. The explicit length lets a string contain zero bytes.
    seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 1, ls->bufflen - 2);
  }
}

// ======================================================================
// the main loop
// ======================================================================

int luaX_lex(LexState* ls, SemInfo* seminfo) {
  // Each return leaves ls->current on the first character after the token, which the next call
  // starts from. Spaces, newlines and comments go round the loop again. seminfo is filled only for
  // names, strings and numbers.
  for (;;) {
    switch (ls->current) {
      case '\n': {
        inclinenumber(ls);
        continue;
      }
      case '-': {
        next(ls);
        if (ls->current != '-') return '-';
        // else is a comment
        next(ls);
        // Only "--[[" opens a long comment; "--[x" falls through to the line comment below.
        if (ls->current == '[') {
          next(ls);
          if (ls->current == '[') {
            read_long_string(ls, NULL);  // long comment
            continue;
          }
        }
        while (ls->current != '\n' && ls->current != EOZ) next(ls);
        // The newline stays current, so the next round counts it.
        continue;
      }
      case '[': {
        next(ls);
        // Two brackets together always open a long string, so "a[[x]]" reads as a name followed by
        // a string, not as nested indexing.
        if (ls->current != '[') return '[';
        read_long_string(ls, seminfo);
        return TK_STRING;
      }
      case '=': {
        next(ls);
        if (ls->current != '=') return '=';
        next(ls);
        return TK_EQ;
      }
      case '<': {
        next(ls);
        if (ls->current == '<') {
          next(ls);
          return TK_SHL;
        }
        if (ls->current != '=') return '<';
        next(ls);
        return TK_LE;
      }
      case '>': {
        next(ls);
        if (ls->current == '>') {
          next(ls);
          return TK_SHR;
        }
        if (ls->current != '=') return '>';
        next(ls);
        return TK_GE;
      }
      case '~': {
        next(ls);
        if (ls->current != '=') return '~';
        next(ls);
        return TK_NE;
      }
      case '"':
      case '\'': {
        read_string(ls, ls->current, seminfo, false);
        return TK_STRING;
      }
      case '.': {
        next(ls);
        if (ls->current == '.') {
          next(ls);
          if (ls->current == '.') {
            next(ls);
            return TK_DOTS;  // ...
          }
          return TK_CONCAT;  // ..
        }
        // The point is already consumed here, which is why read_numeral is told of it through its
        // comma argument.
        if (!l_isdigit(ls->current)) return '.';
        read_numeral(ls, 1, seminfo);
        return TK_NUMBER;
      }
      case EOZ: {
        return TK_EOS;
      }
      default: {
        if (l_isspace(ls->current)) {
          next(ls);
          continue;
        }
        if (l_isdigit(ls->current)) {
          read_numeral(ls, 0, seminfo);
          return TK_NUMBER;
        }
        if (l_isalpha(ls->current) || ls->current == '_') {
          ls->bufflen = 0;
          // An `L' may start a wide literal or a name, and only the next character tells. If no
          // double quote follows, the `L' is put in the buffer and the name continues, as in
          // "Lua".
          if (ls->current == 'L') {
            next(ls);
            if (ls->current == '"') {
              read_string(ls, '"', seminfo, true);
              return TK_WSTRING;
            }
            save(ls, 'L');
          }
          // identifier or reserved word
          while (l_isalnum(ls->current) || ls->current == '_') save_and_next(ls);
          // This relies on equal text giving the same string object, the one luaX_init marked if
          // it is a reserved word.
          TString* ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff), ls->bufflen);
          if (ts->tsv.reserved > 0)  // reserved word?
            return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        int c = ls->current;
        // Newlines and spaces were handled above, so a control character here is an error. Codes
        // 128 to 254 pass as single-character tokens and are left to the parser.
        if (c >= 255 || c < 32 || c == 127) {
          char buff[16];
          // The character may not be printable, so the message shows its code, for instance
          // "char(7)".
          snprintf(buff, sizeof(buff), "char(%d)", c);
          luaX_error(ls, (c >= 255) ? "invalid wide char" : "invalid control char", buff);
        }
        next(ls);
        return c;  // single-char tokens (+ - / ...)
      }
    }
  }
}
