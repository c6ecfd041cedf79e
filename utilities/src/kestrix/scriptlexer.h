// Script text as the script language's lexer sees it, so far as the editor needs to know
// which bytes are comments and string literals: a call name, a comma, a bracket or a line
// break in them is not code. The text is never parsed beyond that.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A letter, digit or "_": what the script language's names are made of.
bool IsScriptNameChar(char c);

// A span [begin, end) of the text.
struct TTextSpan {
  size_t begin = 0, end = 0;
  std::string_view Of(std::string_view text) const { return text.substr(begin, end - begin); }
  // The same without the white space and comments in front.
  std::string_view CodeOf(std::string_view text) const;
};

// Where the comment or string literal that starts at `at` ends (just past it); `at`
// itself when none starts there. One that never closes runs to the end of the text; a
// quoted string also ends at a line break.
size_t SkipCommentOrString(std::string_view text, size_t at);
// Just past the string literal ("...", '...' or [[...]]) that starts at `at` and closes;
// npos when none starts there or it never closes (the lexer would stop with an error).
size_t StringLiteralEnd(std::string_view text, size_t at);
// The first position at or after `at` (and before `end`) that is neither white space nor
// a comment.
size_t SkipTrivia(std::string_view text, size_t at, size_t end);
// The bracket that closes the "(", "{" or "[" at `open`, brackets in comments and strings
// aside; npos when the text ends first or a bracket of another kind closes it.
size_t MatchingClose(std::string_view text, size_t open);
// The pieces of [from, to) between the commas (and, with semicolons, the ";") that stand
// outside brackets, comments and strings. An empty range gives no piece.
std::vector<TTextSpan> SplitTopLevel(std::string_view text, size_t from, size_t to, bool semicolons = false);
