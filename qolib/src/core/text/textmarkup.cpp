/*
 * Reads the markup character by character and tag by tag. NormalizeTag brings a tag into a compact
 * form, which TagIs and GetTagAttribute then search; the attribute text goes on to the colour and
 * integer parsers. The functions share no state.
 */
#include "core/text/textmarkup.h"

#include <cstring>

// Leaves index on the last byte of the character, and NextMarkupChar adds the final step. Bytes C3
// A9 give 3 << 6 | 0x29 = 0xE9 and move index by one.
u32 DecodeUtf8(const u8* text, i32* index)
{
	const u8* p = text + *index;
	const u8 lead = p[0];
	i32 extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
	for (i32 k = 1; k <= extra; ++k) {
		if (p[k] == 0)
			return lead;  // never read past the terminator
	}
	u32 code;
	switch (extra) {
		case 3: code = (lead & 7u) << 18 | (p[1] & 63u) << 12 | (p[2] & 63u) << 6 | (p[3] & 63u); break;
		case 2: code = (lead & 15u) << 12 | (p[1] & 63u) << 6 | (p[2] & 63u); break;
		case 1: code = (lead & 31u) << 6 | (p[1] & 63u); break;
		default: code = lead; break;
	}
	*index += extra;
	return code;
}

i32 NextMarkupChar(const u8* text, i32 length, i32 i, u32* code)
{
	// A backslash makes the next character plain text, so an escaped '<' opens no tag. As the last
	// character it stands for itself.
	if (text[i] == '\\' && i + 1 < length)
		++i;
	*code = DecodeUtf8(text, &i);
	return i + 1;
}

// Returns the source length of the tag, or 0 if it never closes. Spaces outside quotes are dropped
// and letters outside values lowered: <Font Color="Red"> becomes <fontcolor="Red">. Overlong tags
// are cut in out but still consumed whole.
i32 NormalizeTag(const char* text, char out[kTagTextSize])
{
	out[0] = 0;
	if (!text || text[0] != '<')
		return 0;
	i32 written = 0;
	char quote = 0;
	bool inValue = false;
	for (i32 i = 0; text[i]; ++i) {
		char c = text[i];
		if (quote) {
			if (c == quote)
				quote = 0;
		} else if (c == '"' || c == '\'') {
			quote = c;
		} else if (c == ' ') {
			inValue = false;
			continue;
		} else if (c == '=') {
			inValue = true;
		}
		if (!inValue && c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
		if (written < kTagTextSize - 1)
			out[written++] = c;
		out[written] = 0;
		if (c == '>')
			return i + 1;
	}
	out[0] = 0;
	return 0;
}

bool TagIs(const char* tag, const char* name)
{
	// Compares a prefix, since without spaces the name runs straight into the attributes.
	return tag[0] == '<' && std::strncmp(tag + 1, name, std::strlen(name)) == 0;
}

// value must hold kTagTextSize bytes; it is left empty on failure.
bool GetTagAttribute(const char* tag, const char* name, char* value)
{
	value[0] = 0;
	const char* at = std::strstr(tag, name);
	if (!at)
		return false;
	at += std::strlen(name);
	// The value opens at the nearer quote of either kind and closes with the same
	// kind, so a tag mixing quote styles never yields another attribute's value.
	const char* open = std::strpbrk(at, "\"'");
	if (!open)
		return false;
	const char* close = std::strchr(open + 1, *open);
	if (!close)
		return false;
	size_t n = static_cast<size_t>(close - open - 1);
	if (n > kTagTextSize - 1)
		n = kTagTextSize - 1;
	std::memcpy(value, open + 1, n);
	value[n] = 0;
	return true;
}

// Fewer than six digits fill from the low end: F00 is 0x000F00, a dark green. Of eight digits the
// last two are alpha, or are dropped if alpha is not allowed.
bool ParseMarkupColor(const char* text, bool allowAlpha, TColor* colour)
{
	if (*text == '#')
		++text;
	u32 value = 0;
	i32 digits = 0;
	for (; digits < 8; ++digits) {
		char c = text[digits];
		u32 d;
		if (c >= '0' && c <= '9')
			d = c - '0';
		else if (c >= 'a' && c <= 'f')
			d = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			d = c - 'A' + 10;
		else
			break;
		value = value << 4 | d;
	}
	if (digits == 0)
		return false;
	if (digits == 8) {
		if (allowAlpha) {
			colour->SetBytes(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
			return true;
		}
		value >>= 8;
	}
	colour->SetBytes((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 255);
	return true;
}

i32 ParseMarkupInt(const char* text)
{
	while (*text == ' ')
		++text;
	bool negative = *text == '-';
	if (*text == '-' || *text == '+')
		++text;
	i64 v = 0;
	for (; *text >= '0' && *text <= '9'; ++text) {
		// Stops adding digits once v is past the i32 range, so the i64 cannot overflow; the clamps
		// below then settle the result.
		if (v < 2147483648LL)
			v = v * 10 + (*text - '0');
	}
	if (negative)
		v = -v;
	if (v > 2147483647LL)
		v = 2147483647LL;
	if (v < -2147483648LL)
		v = -2147483648LL;
	return static_cast<i32>(v);
}
