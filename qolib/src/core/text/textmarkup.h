// The rich-text markup's small parsers: UTF-8 characters, tags and their attributes,
// colours.
#pragma once

#include "core/base/tcolor.h"

constexpr i32 kTagTextSize = 129;  // a normalised tag holds at most 128 characters

// Code point of the UTF-8 sequence at text[*index]. *index advances past the
// continuation bytes (the caller steps over the lead byte). A sequence cut short by
// the terminator is not combined: the lead byte is its own code point.
u32 DecodeUtf8(const u8* text, i32* index);

// One visible character of markup text at byte index i (i below length): a backslash
// takes the next character literally. code receives the code point, the result is the
// index after the character.
i32 NextMarkupChar(const u8* text, i32 length, i32 i, u32* code);

// Copies the tag at text ("<" ... ">") into out without spaces outside quotes, lower
// case except attribute values. Returns the number of source bytes consumed, 0 when
// text does not start with "<" or ends before ">".
i32 NormalizeTag(const char* text, char out[kTagTextSize]);
// The normalised tag's name starts with name (a prefix test).
bool TagIs(const char* tag, const char* name);
// The quoted value following the first occurrence of name; false when name or a quote
// pair is missing. value holds kTagTextSize bytes.
bool GetTagAttribute(const char* tag, const char* name, char* value);

// Hexadecimal colour text with an optional leading "#". Six digits RRGGBB are opaque;
// with allowAlpha, eight digits RRGGBBAA carry the alpha; without it only RRGGBB of
// eight digits count. False when no digit is there.
bool ParseMarkupColor(const char* text, bool allowAlpha, TColor* colour);
// Decimal integer, locale-independent, saturating; leading sign allowed; 0 for none.
i32 ParseMarkupInt(const char* text);
