/*
 * Reads the rows of a choice call's items table out of the script text and rewrites the call's
 * first argument. WalkRows parses the third argument afresh and hands the rows to a callback,
 * which ends the walk by returning false; ChoiceValueText and FindChoiceRow are two such
 * callbacks. The text itself is not changed: RewriteChoiceValue returns a new one, so a
 * TControlCall must be used with the text it was found in.
 */
#include "choicecall.h"

#include <functional>

namespace {

// The value text of the field "value = ..." among the row's fields; null when the row
// has none.
std::optional<std::string_view> RowValue(std::string_view text, const TTextSpan& row) {
  for (const TTextSpan& field : SplitTopLevel(text, row.begin, row.end, true)) {
    const size_t name = SkipTrivia(text, field.begin, field.end);
    if (text.compare(name, 5, "value") != 0 || name + 5 > field.end) continue;
    // A longer name is another field: "values = 1" goes on with a name character after the five
    // letters and is passed over.
    if (name + 5 < field.end && IsScriptNameChar(text[name + 5])) continue;
    const size_t equals = SkipTrivia(text, name + 5, field.end);
    // "value == 3" compares and names no field, so a second equals sign rules the match out.
    if (equals >= field.end || text[equals] != '=' || (equals + 1 < field.end && text[equals + 1] == '=')) continue;
    return text.substr(equals + 1, field.end - equals - 1);
  }
  return std::nullopt;
}

// Calls visit(row number, value text or null when the row has none) for each table in
// the items table, in order, until it returns false.
void WalkRows(std::string_view text, const TControlCall& call,
              const std::function<bool(int, const std::string_view*)>& visit) {
  const std::vector<TTextSpan> arguments = CallArguments(text, call, kChoiceKind);
  if (arguments.size() < 3) return;
  const size_t table = SkipTrivia(text, arguments[2].begin, arguments[2].end);
  if (table >= arguments[2].end || text[table] != '{') return;
  const size_t tableEnd = MatchingClose(text, table);
  if (tableEnd == std::string_view::npos || tableEnd > arguments[2].end) return;
  int row = 0;
  for (const TTextSpan& entry : SplitTopLevel(text, table + 1, tableEnd, true)) {
    // Only tables are rows; the list shows one line for each of them.
    const size_t open = SkipTrivia(text, entry.begin, entry.end);
    if (open >= entry.end || text[open] != '{') continue;
    const size_t close = MatchingClose(text, open);
    if (close == std::string_view::npos || close >= entry.end) continue;
    const std::optional<std::string_view> value = RowValue(text, TTextSpan{open + 1, close});
    // A row without a value still takes its number, so in {{description = "a"}, {value = 2}} the 2
    // belongs to row 1.
    if (!visit(row++, value ? &*value : nullptr)) return;
  }
}

}  // namespace

std::string ChoiceValueText(std::string_view text, const TControlCall& call, int row) {
  std::string found;
  WalkRows(text, call, [&](int n, const std::string_view* value) {
    // Goes on while n is below row; a negative row ends the walk at the first table and leaves the
    // result empty.
    if (n != row) return n < row;
    if (value) found = std::string(*value);
    return false;
  });
  return found;
}

int FindChoiceRow(std::string_view text, const TControlCall& call, std::string_view value) {
  int found = -1;
  WalkRows(text, call, [&](int n, const std::string_view* rowValue) {
    // Just the row's side is trimmed, so a value passed in with spaces around it matches nothing.
    if (rowValue && TrimSpace(*rowValue) == value) found = n;
    return found < 0;
  });
  return found;
}

std::string ChoiceCurrentValue(std::string_view text, const TControlCall& call) {
  const size_t comma = FirstArgumentEnd(text, call, kChoiceKind);
  if (comma == std::string::npos) return "";
  const size_t args = call.ArgumentsStart(kChoiceKind);
  return std::string(TrimSpace(text.substr(args, comma - args)));
}

std::optional<std::string> RewriteChoiceValue(std::string_view text, const TControlCall& call, std::string_view valueText) {
  if (valueText.empty()) return std::nullopt;
  return RewriteFirstArgument(text, call, kChoiceKind, "\n\t" + std::string(valueText));
}
