/*
 * Replaces the two tables of a labelled call and leaves the rest of the script byte for byte.
 * RewriteGraphCall locates the call, builds the texts from the curves and only then splices, so a
 * failure at either step yields nothing.
 */
#include "graphcall.h"

#include "controlcall.h"
#include "graphtext.h"
#include "scriptpage.h"

namespace {

// The "{" and "}" of an argument that is a table constructor and nothing else (comments
// and white space around it aside).
std::optional<std::pair<size_t, size_t>> TableOf(const std::string& text, const TTextSpan& argument) {
  const size_t open = SkipTrivia(text, argument.begin, argument.end);
  if (open >= argument.end || text[open] != '{') return std::nullopt;
  const size_t close = MatchingClose(text, open);
  // Anything but trivia behind the brace, as in "{1} .. x", means the argument is not a plain
  // table.
  if (close >= argument.end || SkipTrivia(text, close + 1, argument.end) != argument.end) return std::nullopt;
  return std::make_pair(open, close);
}

}  // namespace

std::optional<GraphCallSpan> LocateGraphCall(const std::string& script, const std::string& label, int occurrence) {
  std::optional<GraphCallSpan> found;
  for (size_t from = 0; occurrence >= 0;) {
    const TControlCall call = FindControlCall(script, kGraphKind, label, from);
    if (!call.Found()) break;
    // Moves on before the table checks, so a call they skip is not found again forever.
    from = call.start + 1;
    // values, minimum, maximum, keys, then the label.
    const std::vector<TTextSpan> arguments = CallArguments(script, call, kGraphKind);
    const auto values = TableOf(script, arguments[0]);
    const auto keys = TableOf(script, arguments[3]);
    if (!values || !keys) continue;
    // Overwritten by each match: occurrence 2 with only two matching calls returns the second. The
    // label follows the keys, so a comma stands at arguments[3].end and + 1 steps past it.
    found = GraphCallSpan{values->first, values->second, keys->first, keys->second, arguments[3].end + 1};
    --occurrence;
  }
  return found;
}

std::string SpliceGraphCall(const std::string& script, const GraphCallSpan& span, const std::string& values,
                            const std::string& keysTable) {
  const std::string end = LineEndOf(script);
  // The text between the tables, with minimum and maximum, is copied as it stands. The old comma
  // is dropped because keysTable brings its own.
  return script.substr(0, span.valuesOpen) + WithLineEnds(values, end) +
         script.substr(span.valuesClose + 1, span.keysOpen - span.valuesClose - 1) + WithLineEnds(keysTable, end) +
         script.substr(span.keysEnd);
}

std::optional<GraphRewrite> RewriteGraphCall(const std::string& script, const std::string& label,
                                             const std::vector<std::unique_ptr<GraphCurve>>& curves,
                                             const GraphKind& kind) {
  const std::optional<GraphCallSpan> span = LocateGraphCall(script, label);
  if (!span) return std::nullopt;
  GraphTexts texts;
  if (!BuildGraphTexts(curves, kind, &texts)) return std::nullopt;
  return GraphRewrite{SpliceGraphCall(script, *span, texts.values, texts.keysTable), texts.keysText};
}
