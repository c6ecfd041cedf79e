/*
 * Builds the script text of new control calls, checks the fields that go into it and puts the
 * result into a script. The builders paste names, numbers and choice values unquoted, so the field
 * checks have to pass before a call is built; labels, descriptions and texture names are turned
 * into string literals on the way. CheckControlInsertion then tries the finished call by compiling
 * what TextWithControlCall would produce. Nothing is kept between calls, and a problem comes back
 * as a TFieldProblem or a message rather than an exception.
 */
#include "controlinsertion.h"

#include "colorcall.h"
#include "controlcall.h"
#include "numbertext.h"
#include "scriptliteral.h"
#include "scriptpage.h"
#include "slidermath.h"

#include <cstdio>

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Multiplies in 32-bit float, cuts, then masks: 0.5 gives 127.5 and so 127, 2 gives 510 and so
// 254, -1 gives -255 and so 1. A NaN fails the range test and gives 0.
int ColorByte(double component) {
  const double scaled = double(float(component) * 255.0f);
  // Cut toward zero; values beyond any integer keep their low bits as zero.
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return 0;
  // The range test keeps this cast defined: a long long ends near 9.22e18.
  return int(static_cast<long long>(scaled) & 0xFF);
}

}  // namespace

// The plain substring search is stricter than IsVariableNameUsed: with prefix "x", a text holding
// "x0010" already rules out x001, so x002 comes back.
std::string NextFreeVariableName(const std::string& text, const std::string& prefix) {
  for (unsigned n = 1;; ++n) {
    // Three digits are a minimum width: 1000 prints as four, and the ten digits of the largest
    // 32-bit unsigned still fit.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", n);
    std::string name = prefix + digits;
    if (text.find(name) == std::string::npos) return name;
  }
}

// Cuts the text into runs of name characters without parsing it, so words inside string literals
// and script comments count as used too. An empty name matches nothing, since a run has at least
// one character.
bool IsVariableNameUsed(const std::string& text, const std::string& name) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsScriptNameChar(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsScriptNameChar(text[i])) ++i;
    if (text.compare(start, i - start, name) == 0) return true;
  }
  return false;
}

bool IsScriptName(std::string_view name) {
  static const char* const kReserved[] = {"and",   "break", "continue", "do",  "else",   "elseif", "end",
                                          "false", "for",   "function", "if",  "in",     "local",  "nil",
                                          "not",   "or",    "repeat",   "return", "then", "true",   "until",
                                          "while"};
  // The test for empty has to come first, as name[0] is read right after it.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!IsScriptNameChar(c)) return false;
  // The comparison is case-sensitive, as the language is: "End" passes, "end" does not.
  for (const char* word : kReserved)
    if (name == word) return false;
  return true;
}

// Walks the text once with a single index. "-.5", "5." and "1e-3" pass; "+1", ".", "1e" and "0x10"
// do not.
bool IsNumberLiteral(std::string_view text) {
  text = TrimSpace(text);
  size_t i = 0;
  // Moves the shared index past a run of digits and returns its length, so 0 means that no digit
  // stood there.
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Digits on both sides of the point add up, so either side may be empty but not both.
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over, such as a unit or a second number, makes the text no literal.
  return i == text.size();
}

TFieldProblem CheckVariableName(const std::string& name) {
  if (IsScriptName(name)) return {};
  return {TControlField::kVariableName,
          "The Variable name must be a script name: letters, digits and \"_\", not starting with a digit, and not "
          "a word of the script language (it is \"" + name + "\")."};
}

// Reports the first problem only. Each field is checked alone before the three are compared, so
// the comparisons below work on readable, finite numbers.
TFieldProblem CheckSliderFields(const std::string& value, const std::string& low, const std::string& high) {
  const struct {
    TControlField field;
    const char* name;
    const std::string* text;
  } fields[] = {{TControlField::kDefaultValue, "Default value", &value},
                {TControlField::kLowRange, "Low Range", &low},
                {TControlField::kHighRange, "High Range", &high}};
  for (const auto& f : fields) {
    if (!IsNumberLiteral(*f.text))
      return {f.field, std::string("The ") + f.name + " of a slider must be a number, such as 0.5 (it is \"" + *f.text +
                           "\")."};
    // The script would read 1e999 as infinity; the control works in 32-bit floats.
    if (!IsSliderNumber(ReadLeadingNumber(*f.text)))
      return {f.field, std::string("The ") + f.name + " of a slider must be a finite number within -3.4e38 to 3.4e38 (it is \"" +
                           std::string(TrimSpace(*f.text)) + "\")."};
  }
  const double v = ReadLeadingNumber(value), lo = ReadLeadingNumber(low), hi = ReadLeadingNumber(high);
  const std::string range = std::string(TrimSpace(low)) + " to " + std::string(TrimSpace(high));
  // Equal bounds are refused as well.
  if (!(lo < hi))
    return {TControlField::kLowRange, "The Low Range must be below the High Range (they are " + range + ")."};
  // Two bounds that are each in range can still lie too far apart: -3e38 to 3e38 is 6e38 wide.
  if (!IsSliderRange(lo, hi))
    return {TControlField::kHighRange, "The range " + range + " is wider than a slider can hold: its width must stay within 3.4e38."};
  // Both ends belong to the range, so a default equal to Low Range or High Range passes.
  if (v < lo || v > hi)
    return {TControlField::kDefaultValue, "The Default value must lie within the range " + range + " (it is " +
                                              std::string(TrimSpace(value)) + ")."};
  return {};
}

// Tries each row by itself, so the message can name the faulty one, counted from 1.
TFieldProblem CheckChoiceRows(const std::vector<TChoiceRow>& rows) {
  if (rows.empty()) return {TControlField::kChoices, "A choice needs at least one row: add a description and a value."};
  for (size_t i = 0; i < rows.size(); ++i) {
    // The row alone in a call, as the call text writes it, must compile; and the value
    // must be one expression, no list: as the call's first argument a second one would
    // push the label out of its place, and a choice writes back only the first.
    const std::string& value = rows[i].value;
    // Compiling alone would let "1, 2" through, because inside the row's table it reads as value=1
    // followed by a second entry; the split catches that.
    if (TrimSpace(value).empty() || SplitTopLevel(value, 0, value.size(), true).size() != 1 ||
        !ScriptCompiles(ChoiceCallText("c", "", {rows[i]}, "")))
      return {TControlField::kChoices, "The value of row " + std::to_string(i + 1) + " (\"" + value +
                                           "\") is not one expression the script can hold, such as 2, {1, 2} or "
                                           "kBlendNormal."};
  }
  return {};
}

// Works on an upper-case copy, so "color(" and "Color(" are both found. Reading stops at the first
// gap: "Color(1,0.5)" gives 255, 127, 0, 0.
std::optional<std::array<int, 4>> ColorFromSelection(const std::string& selection) {
  std::string upper = selection;
  for (char& c : upper) c = Upper(c);
  const size_t open = upper.find("COLOR(");
  if (open == std::string::npos) return std::nullopt;
  std::array<double, 4> components{0, 0, 0, 0};
  // Skips the six characters of "COLOR(".
  size_t at = open + 6;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= upper.size() || upper[at] != ',') break;
      ++at;
    }
    const size_t length = ParseLeadingNumber(std::string_view(upper).substr(at), &components[size_t(i)]);
    if (length == 0) break;
    at += length;
  }
  std::array<int, 4> rgba{};
  for (size_t i = 0; i < 4; ++i) rgba[i] = ColorByte(components[i]);
  return rgba;
}

// Only the label is quoted here. The value and both bounds go in as they are, so CheckSliderFields
// must have accepted them.
std::string SliderCallText(const std::string& name, const std::string& value, const std::string& label,
                           const std::string& low, const std::string& high) {
  return name + " = GUI_Slider(\n\t" + value + ",\n\t" + QuotedLiteral(label) + ",\n\t" + low + "," + high + ");\n\n";
}

std::string TextureCallText(const std::string& name, const std::string& texture, const std::string& label) {
  return name + " = GUI_PickTexture(" + QuotedLiteral(texture) + "," + QuotedLiteral(label) + ");\n\n";
}

// The colour goes in as bare decimal numbers from FormatRgba, each taking an argument place of its
// own ahead of the label.
std::string ColorCallText(const std::string& name, const std::array<int, 4>& rgba, const std::string& label) {
  const std::string colour = FormatRgba(TRgba{rgba[0], rgba[1], rgba[2], rgba[3]});
  return name + " = GUI_ColorPick(\n\t" + colour + ",\n\t" + QuotedLiteral(label) + ");\n";
}

// This call assigns nothing, so it needs no variable name.
std::string DocCallText(const std::string& description, const std::string& label) {
  return "GUI_Doc(\n\t" + LongTextLiteral(description) + ",\n\t" + QuotedLiteral(label) + ");\n";
}

namespace {

// Opens both the call and its table of rows; the caller adds the rows and must close the two with
// kSelectTail.
std::string SelectHead(const std::string& name, const std::string& defaultValue, const std::string& label) {
  // Without a default the call still needs a first argument: nil chooses no row.
  return name + " = GUI_Select(\n\t" + (defaultValue.empty() ? std::string("nil") : defaultValue) + ",\n\t" +
         QuotedLiteral(label) + ",\n\t{\n";
}

// Starts with a line break because ChoiceCallText leaves its last row without one.
const char* const kSelectTail = "\n\t}\n);\n\n";

}  // namespace

// With duplicate descriptions the first row wins. Finding no match is no error: SelectHead turns
// the empty result into nil.
std::string ChoiceDefaultValue(const std::vector<TChoiceRow>& rows, const std::string& defaultOption) {
  if (defaultOption.empty()) return "";
  for (const TChoiceRow& row : rows)
    if (EqualsIgnoringCase(row.description, defaultOption)) return row.value;
  return "";
}

std::string ChoiceCallText(const std::string& name, const std::string& label, const std::vector<TChoiceRow>& rows,
                           const std::string& defaultOption) {
  std::string text = SelectHead(name, ChoiceDefaultValue(rows, defaultOption), label);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The comma goes in front of each row but the first, so none trails after the last.
    if (i > 0) text += ",\n";
    text += "\t\t{ description=" + QuotedLiteral(rows[i].description) + ", value=" + rows[i].value + "}";
  }
  return text + kSelectTail;
}

// The rows are fixed and plain, so they need no QuotedLiteral; the comma after the last one is
// legal in a Lua table.
std::string BlendModeCallText(const std::string& name, const std::string& label) {
  static const char* const kModes[][2] = {{"Normal", "kBlendNormal"},
                                          {"Additive Alpha", "kBlendAdditiveAlpha"},
                                          {"Multiplicative", "kBlendMultiplicative"},
                                          {"Subtractive", "kBlendSubtractive"},
                                          {"Opaque", "kBlendOpaque"}};
  std::string text = SelectHead(name, "kBlendNormal", label);
  for (const auto& mode : kModes)
    text += std::string("\t\t{ description=\"") + mode[0] + "\", value=" + mode[1] + "},\n";
  return text + kSelectTail;
}

// Writes a flat curve, with the same value at time 0 and time 1000. The fields are read and
// written again with two decimals, not pasted. With each range 0 to 12, x, y and z start at 6, 4
// and 3.
std::string GraphCallText(TGraphType type, const std::string& name, const std::string& label,
                          const std::array<std::string, 3>& minFields, const std::array<std::string, 3>& maxFields) {
  double lo[3], hi[3];
  for (size_t i = 0; i < 3; ++i) {
    lo[i] = ReadLeadingNumber(minFields[i]);
    hi[i] = ReadLeadingNumber(maxFields[i]);
  }
  // The curve starts and ends at these fractions of each component's range.
  const std::string x = FormatTwoDecimals(lo[0] + (hi[0] - lo[0]) / 2);
  const std::string y = FormatTwoDecimals(lo[1] + (hi[1] - lo[1]) / 3);
  const std::string z = FormatTwoDecimals(lo[2] + (hi[2] - lo[2]) / 4);
  const auto f = [](double v) { return FormatTwoDecimals(v); };
  switch (type) {
    case TGraphType::kOrdinal:
      return name + " = GUI_Graph(\n\t{\n\t\t" + x + ",1000,\n\t\t" + x + "\n\t},\n\t" + f(lo[0]) + ",\n\t" + f(hi[0]) +
             ",\n\t{\n\t\t{" + x + ",time=0.0},\n\t\t{" + x + ",time=1000.0}\n\t},\n\t" + QuotedLiteral(label) + ");\n\n";
    case TGraphType::kVec2: {
      // One string serves both places: wrapped in Vec2() for the curve, bare in front of time= for
      // the keys.
      const std::string xy = x + "," + y;
      return name + " = GUI_Graph(\n\t{\n\t\tVec2(" + xy + "),1000,\n\t\tVec2(" + xy + ")\n\t},\n\tVec2(" + f(lo[0]) + "," +
             f(lo[1]) + "),\n\tVec2(" + f(hi[0]) + "," + f(hi[1]) + "),\n\n\t{\n\t\t{" + xy + ",time=0.0},\n\t\t{" + xy +
             ",time=1000.0}\n\t},\n\t" + QuotedLiteral(label) + ");\n";
    }
    case TGraphType::kVec3: {
      const std::string xyz = x + "," + y + "," + z;
      return name + " = GUI_Graph(\n\t{\n\t\tVec3(" + xyz + "),1000,\n\t\tVec3(" + xyz + ")\n\t},\n\tVec3(" + f(lo[0]) +
             "," + f(lo[1]) + "," + f(lo[2]) + "),\n\tVec3(" + f(hi[0]) + "," + f(hi[1]) + "," + f(hi[2]) +
             "),\n\t{\n\t\t{" + xyz + ",time=0.0},\n\t\t{" + xyz + ",time=1000.0}\n\t},\n\t" + QuotedLiteral(label) + ");\n\n";
    }
    // A colour graph ignores the minimum and maximum fields: its range is fixed at 0 to 1 and its
    // curve at 0.5.
    case TGraphType::kColor:
      break;
  }
  return name +
         " = GUI_Graph(\n\t{\n\t\tColor(0.5,0.5,0.5,0.5),1000,\n\t\tColor(0.5,0.5,0.5,0.5)\n\t},\n\tColor(0,0,0,0),\n\t"
         "Color(1,1,1,1),\n\t{\n\t\t{0.5,0.5,0.5,0.5,time=0.0},\n\t\t{0.5,0.5,0.5,0.5,time=1000.0}\n\t},\n\t" +
         QuotedLiteral(label) + ");\n\n";
}

// Drops quotes anywhere in the text, not just at its ends.
std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

// For "#x\ny" the result is 3, the start of the second line. A call put before the "#" line would
// push it out of first place.
size_t CallInsertionPoint(std::string_view text) {
  if (text.empty() || text[0] != '#') return 0;
  const size_t line = text.find('\n');
  return line == std::string_view::npos ? text.size() : line + 1;
}

// The builders write "\n"; here the call takes on the line ends of the text it joins.
std::string CallTextAt(std::string_view text, size_t at, const std::string& call) {
  const std::string end = LineEndOf(text);
  return WithLineEnds(at > 0 && text[at - 1] != '\n' ? "\n" + call : call, end);
}

std::string TextWithControlCall(const std::string& text, int selectionStart, int selectionEnd,
                                const std::string& variable, const std::string& call) {
  std::string out = text;
  // An empty or out-of-range selection is left alone, and the call still goes in.
  if (!variable.empty() && selectionStart >= 0 && selectionEnd > selectionStart && size_t(selectionEnd) <= text.size())
    out = ReplaceSpan(text, size_t(selectionStart), size_t(selectionEnd), variable);
  // Comes after the replacement, since inserting first would shift the selection's offsets, and
  // searches the new text because the replacement may have changed its first line.
  const size_t at = CallInsertionPoint(out);
  return out.insert(at, CallTextAt(out, at, call));
}

std::string CheckControlInsertion(const std::string& text, int selectionStart, int selectionEnd,
                                  const std::string& variable, const std::string& call, const TControlKind& kind,
                                  const std::string& label) {
  // An empty label skips the duplicate check.
  if (!label.empty() && FindControlCall(text, kind, label).Found())
    return "The label \"" + label + "\" is already used by a " + kind.callName +
           "...) call in the script: each control finds its call by its label. Try another.";
  // A script that did not compile beforehand is let through, as the call cannot be blamed for it.
  if (ScriptCompiles(text) && !ScriptCompiles(TextWithControlCall(text, selectionStart, selectionEnd, variable, call)))
    return "The script would no longer compile with this call: check the fields, and that the selected text is "
           "a whole value the variable can stand for.";
  return "";
}
