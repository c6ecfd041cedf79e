#include "controlcall.h"

const TControlKind kSliderKind{"slider", "GUI_Slider(", 22050, 22100};
const TControlKind kTextureKind{"texture", "GUI_PickTexture(", 22101, 22150};
const TControlKind kChoiceKind{"choice", "GUI_Select(", 22151, 22200};
const TControlKind kColorKind{"colour", "GUI_ColorPick(", 22201, 22250};
const TControlKind kDocKind{"documentation", "GUI_Doc(", 22251, 22300};
const TControlKind kGraphKind{"graph", "GUI_Graph(", 22301, 22350};

namespace {
constexpr std::string_view kCallClose = ");";
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

TControlCall FindControlCall(std::string_view text, const TControlKind& kind, std::string_view label) {
  TControlCall call;
  if (label.empty()) return call;
  const std::string_view name = kind.callName;
  for (size_t pos = 0;;) {
    const size_t p = text.find(name, pos);
    if (p == std::string_view::npos) return call;
    const size_t l = text.find(label, p);
    const size_t e = text.find(kCallClose, p);
    // Neither search can succeed for a later call once it fails for this one.
    if (l == std::string_view::npos || e == std::string_view::npos) return call;
    if (p < l && l < e) {
      call.start = p;
      call.label = l;
      call.end = e;
      return call;
    }
    pos = p + 1;
  }
}

size_t FirstArgumentEnd(std::string_view text, const TControlCall& call) {
  const size_t comma = text.find(',', call.start);
  return comma < call.end ? comma : std::string::npos;
}

std::optional<std::string> RewriteFirstArgument(std::string_view text, const TControlCall& call,
                                                const TControlKind& kind, std::string_view with) {
  const size_t comma = FirstArgumentEnd(text, call);
  if (comma == std::string::npos) return std::nullopt;
  return ReplaceSpan(text, call.ArgumentsStart(kind), comma, with);
}

std::string ReplaceSpan(std::string_view text, size_t from, size_t to, std::string_view with) {
  std::string out;
  out.reserve(text.size() - (to - from) + with.size());
  out.append(text.substr(0, from));
  out.append(with);
  out.append(text.substr(to));
  return out;
}

std::string MissingCallMessage(const TControlKind& kind, std::string_view label) {
  return "The " + std::string(kind.name) + " \"" + std::string(label) + "\" has no " + kind.callName +
         "...); call with that label in the script: nothing was changed.";
}

std::string MalformedCallMessage(const TControlKind& kind, std::string_view label) {
  return "The " + std::string(kind.callName) + "...); call of the " + kind.name + " \"" + std::string(label) +
         "\" does not have the arguments the control writes: nothing was changed.";
}

std::string_view TrimSpace(std::string_view text) {
  size_t from = 0, to = text.size();
  while (from < to && IsSpace(text[from])) ++from;
  while (to > from && IsSpace(text[to - 1])) --to;
  return text.substr(from, to - from);
}
