#include "controlinsertion.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool IsWordChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x80 && std::isalnum(u)) || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Length of the decimal number at text[at]: sign, digits, point, digits, exponent.
size_t NumberLength(const std::string& text, size_t at) {
  size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  size_t digits = i - intStart;
  if (i < text.size() && text[i] == '.') {
    const size_t fracStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits += i - fracStart;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      i = e;
    }
  }
  return i - at;
}

// Reads the number at text[*at] (blanks first skipped) into *value and moves *at past
// it; false when there is none.
bool ReadNumber(const std::string& text, size_t* at, double* value) {
  size_t i = *at;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  const size_t length = NumberLength(text, i);
  if (length == 0) return false;
  size_t start = i;
  if (text[start] == '+') ++start;  // from_chars takes no plus sign
  double v = 0;
  const auto result = std::from_chars(text.data() + start, text.data() + i + length, v);
  if (result.ec == std::errc::result_out_of_range) v = text[start] == '-' ? -HUGE_VAL : HUGE_VAL;
  *value = v;
  *at = i + length;
  return true;
}

int ColorByte(double component) {
  const double scaled = double(float(component) * 255.0f);
  // Cut toward zero; values beyond any integer keep their low bits as zero.
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return 0;
  return int(static_cast<long long>(scaled) & 0xFF);
}

}  // namespace

std::string NextFreeVariableName(const std::string& text, const std::string& prefix) {
  for (unsigned n = 1;; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", n);
    std::string name = prefix + digits;
    if (text.find(name) == std::string::npos) return name;
  }
}

bool IsVariableNameUsed(const std::string& text, const std::string& name) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsWordChar(text[i])) ++i;
    if (text.compare(start, i - start, name) == 0) return true;
  }
  return false;
}

std::string FormatFixed2(double value) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}

double LeadingNumber(const std::string& text) {
  size_t at = 0;
  double value = 0;
  return ReadNumber(text, &at, &value) ? value : 0.0;
}

std::optional<std::array<int, 4>> ColorFromSelection(const std::string& selection) {
  std::string upper = selection;
  for (char& c : upper) c = Upper(c);
  const size_t open = upper.find("COLOR(");
  if (open == std::string::npos) return std::nullopt;
  std::array<double, 4> components{0, 0, 0, 0};
  size_t at = open + 6;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= upper.size() || upper[at] != ',') break;
      ++at;
    }
    if (!ReadNumber(upper, &at, &components[size_t(i)])) break;
  }
  std::array<int, 4> rgba{};
  for (size_t i = 0; i < 4; ++i) rgba[i] = ColorByte(components[i]);
  return rgba;
}

std::string SliderCallText(const std::string& name, const std::string& value, const std::string& label,
                           const std::string& low, const std::string& high) {
  return name + " = GUI_Slider(\n\t" + value + ",\n\t\"" + label + "\",\n\t" + low + "," + high + ");\n\n";
}

std::string TextureCallText(const std::string& name, const std::string& texture, const std::string& label) {
  return name + " = GUI_PickTexture(\"" + texture + "\",\"" + label + "\");\n\n";
}

std::string ColorCallText(const std::string& name, const std::array<int, 4>& rgba, const std::string& label) {
  const std::string colour = std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," + std::to_string(rgba[2]) +
                             "," + std::to_string(rgba[3]);
  return name + " = GUI_ColorPick(\n\t" + colour + ",\n\t\"" + label + "\");\n";
}

std::string DocCallText(const std::string& description, const std::string& label) {
  return "GUI_Doc(\n\t[[" + description + "]],\n\t\"" + label + "\");\n";
}

namespace {

std::string SelectHead(const std::string& name, const std::string& defaultValue, const std::string& label) {
  return name + " = GUI_Select(\n\t" + defaultValue + ",\n\t\"" + label + "\",\n\t{\n";
}

const char* const kSelectTail = "\n\t}\n);\n\n";

}  // namespace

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
    if (i > 0) text += ",\n";
    text += "\t\t{ description=\"" + rows[i].description + "\", value=" + rows[i].value + "}";
  }
  return text + kSelectTail;
}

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

std::string GraphCallText(TGraphType type, const std::string& name, const std::string& label,
                          const std::array<std::string, 3>& minFields, const std::array<std::string, 3>& maxFields) {
  double lo[3], hi[3];
  for (size_t i = 0; i < 3; ++i) {
    lo[i] = LeadingNumber(minFields[i]);
    hi[i] = LeadingNumber(maxFields[i]);
  }
  // The curve starts and ends at these fractions of each component's range.
  const std::string x = FormatFixed2(lo[0] + (hi[0] - lo[0]) / 2);
  const std::string y = FormatFixed2(lo[1] + (hi[1] - lo[1]) / 3);
  const std::string z = FormatFixed2(lo[2] + (hi[2] - lo[2]) / 4);
  const auto f = [](double v) { return FormatFixed2(v); };
  switch (type) {
    case TGraphType::kOrdinal:
      return name + " = GUI_Graph(\n\t{\n\t\t" + x + ",1000,\n\t\t" + x + "\n\t},\n\t" + f(lo[0]) + ",\n\t" + f(hi[0]) +
             ",\n\t{\n\t\t{" + x + ",time=0.0},\n\t\t{" + x + ",time=1000.0}\n\t},\n\t\"" + label + "\");\n\n";
    case TGraphType::kVec2: {
      const std::string xy = x + "," + y;
      return name + " = GUI_Graph(\n\t{\n\t\tVec2(" + xy + "),1000,\n\t\tVec2(" + xy + ")\n\t},\n\tVec2(" + f(lo[0]) + "," +
             f(lo[1]) + "),\n\tVec2(" + f(hi[0]) + "," + f(hi[1]) + "),\n\n\t{\n\t\t{" + xy + ",time=0.0},\n\t\t{" + xy +
             ",time=1000.0}\n\t},\n\t\"" + label + "\");\n";
    }
    case TGraphType::kVec3: {
      const std::string xyz = x + "," + y + "," + z;
      return name + " = GUI_Graph(\n\t{\n\t\tVec3(" + xyz + "),1000,\n\t\tVec3(" + xyz + ")\n\t},\n\tVec3(" + f(lo[0]) +
             "," + f(lo[1]) + "," + f(lo[2]) + "),\n\tVec3(" + f(hi[0]) + "," + f(hi[1]) + "," + f(hi[2]) +
             "),\n\t{\n\t\t{" + xyz + ",time=0.0},\n\t\t{" + xyz + ",time=1000.0}\n\t},\n\t\"" + label + "\");\n\n";
    }
    case TGraphType::kColor:
      break;
  }
  return name +
         " = GUI_Graph(\n\t{\n\t\tColor(0.5,0.5,0.5,0.5),1000,\n\t\tColor(0.5,0.5,0.5,0.5)\n\t},\n\tColor(0,0,0,0),\n\t"
         "Color(1,1,1,1),\n\t{\n\t\t{0.5,0.5,0.5,0.5,time=0.0},\n\t\t{0.5,0.5,0.5,0.5,time=1000.0}\n\t},\n\t\"" +
         label + "\");\n\n";
}

std::string WithoutQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}
