#include "graphcall.h"

#include "graphtext.h"

namespace {

constexpr size_t npos = std::string::npos;

// The "}" closing the "{" at `open`, or npos when the text ends first.
size_t ClosingBrace(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}') {
      if (--depth < 0) return i;
    }
  }
  return npos;
}

// Position of the comma that ends the argument starting at `from`: the first "," outside
// brackets and braces; npos when the text ends or a bracket closes the call first.
size_t ArgumentEnd(const std::string& text, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '{' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']') {
      if (--depth < 0) return npos;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return npos;
}

// The keys table's "{": after the values table come the minimum and the maximum, which
// may themselves be tables (kinds of five or more components), then the keys table.
size_t KeysTableOpen(const std::string& text, size_t valuesClose) {
  size_t at = valuesClose + 1;
  // The comma behind the values table, then those behind the minimum and the maximum.
  for (int comma = 0; comma < 3; ++comma) {
    at = ArgumentEnd(text, at);
    if (at == npos) return npos;
    ++at;
  }
  return text.find('{', at);
}

}  // namespace

std::optional<GraphCallSpan> LocateGraphCall(const std::string& script, const std::string& label) {
  static const std::string kCall = "GUI_Graph(";
  for (size_t start = 0;;) {
    const size_t g = script.find(kCall, start);
    if (g == npos) return std::nullopt;
    start = g + 1;
    const size_t p1 = script.find('{', g);
    if (p1 == npos) return std::nullopt;  // no table follows: no later call can match
    const size_t a1 = ClosingBrace(script, p1);
    if (a1 == npos) continue;
    const size_t p2 = KeysTableOpen(script, a1);
    if (p2 == npos) continue;
    const size_t a2 = ClosingBrace(script, p2);
    if (a2 == npos) continue;
    const size_t labelAt = script.find(label, a2 + 1);
    const size_t end = script.find(");", g);
    if (labelAt != npos && end != npos && labelAt > g && labelAt < end) return GraphCallSpan{p1, a1, p2, a2};
  }
}

std::string SpliceGraphCall(const std::string& script, const GraphCallSpan& span, const std::string& values,
                            const std::string& keysTable) {
  // The new keys table brings its own ","; the old one is dropped only when it is there.
  size_t rest = span.keysClose + 1;
  if (rest < script.size() && script[rest] == ',') ++rest;
  return script.substr(0, span.valuesOpen) + values +
         script.substr(span.valuesClose + 1, span.keysOpen - span.valuesClose - 1) + keysTable + script.substr(rest);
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
