#include "choicecall.h"

#include <functional>

namespace {

// Calls visit(row number, value text or null when the row does not count) for each row
// until it returns false or the rows end.
void WalkRows(std::string_view text, const TControlCall& call,
              const std::function<bool(int, const std::string_view*)>& visit) {
  if (!call.Found()) return;
  const std::string_view body = text.substr(0, call.end);  // the rows of this call only
  const size_t table = body.find('{', call.start);
  if (table == std::string_view::npos) return;
  size_t after = table;
  for (int row = 0;; ++row) {
    const size_t b = body.find('{', after + 1);
    if (b == std::string_view::npos) return;
    const size_t d = body.find("description", b);
    if (d == std::string_view::npos) return;
    const size_t v = body.find("value", d);
    if (v == std::string_view::npos) return;
    const size_t r = body.find('}', v);
    if (r == std::string_view::npos) return;
    const std::string_view* value = nullptr;
    std::string_view valueText;
    if (b < d && d < v && v < r) {
      const size_t equals = body.find('=', v);
      const size_t close = equals == std::string_view::npos ? equals : body.find('}', equals + 1);
      if (close != std::string_view::npos) {
        valueText = body.substr(equals + 1, close - equals - 1);
        value = &valueText;
      }
    }
    if (!visit(row, value)) return;
    after = r;
  }
}

}  // namespace

std::string ChoiceValueText(std::string_view text, const TControlCall& call, int row) {
  std::string found;
  WalkRows(text, call, [&](int n, const std::string_view* value) {
    if (n != row) return n < row;
    if (value) found = std::string(*value);
    return false;
  });
  return found;
}

int FindChoiceRow(std::string_view text, const TControlCall& call, std::string_view value) {
  int found = -1;
  WalkRows(text, call, [&](int n, const std::string_view* rowValue) {
    if (rowValue && TrimSpace(*rowValue) == value) found = n;
    return found < 0;
  });
  return found;
}

std::string ChoiceCurrentValue(std::string_view text, const TControlCall& call) {
  const size_t comma = FirstArgumentEnd(text, call);
  if (comma == std::string::npos) return "";
  const size_t args = call.ArgumentsStart(kChoiceKind);
  return std::string(TrimSpace(text.substr(args, comma - args)));
}

std::optional<std::string> RewriteChoiceValue(std::string_view text, const TControlCall& call, std::string_view valueText) {
  if (valueText.empty()) return std::nullopt;
  return RewriteFirstArgument(text, call, kChoiceKind, "\n\t" + std::string(valueText));
}
