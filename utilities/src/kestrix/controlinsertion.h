// The texts of the control calls the add-control commands put at the top of a layer's
// script, the variable names they propose and the checks of their dialogs' fields.
// Numbers, names and choice values go in as typed once checked; labels, descriptions,
// texture names and documentation texts as string literals that read back as typed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controlcall.h"

// prefix + "%03d" for n = 1, 2, ...: the first that occurs nowhere in text, not even
// inside a longer word (so a proposal never collides with anything).
std::string NextFreeVariableName(const std::string& text, const std::string& prefix);
// True when name is a whole word of text (runs of ASCII letters, digits and '_').
bool IsVariableNameUsed(const std::string& text, const std::string& name);
// True when name can be a script variable: ASCII letters, digits and '_', not starting
// with a digit and not a reserved word of the script language.
bool IsScriptName(std::string_view name);
// True when text (white space around it aside) is a number as the script language
// writes one: an optional "-", digits with an optional fraction, an optional exponent.
bool IsNumberLiteral(std::string_view text);

// The fields of the add-control dialogs that a check can find wrong.
enum class TControlField { kNone, kVariableName, kLabel, kDefaultValue, kLowRange, kHighRange, kChoices };
// What a field holds that cannot go into the call: the field and a message that names it.
struct TFieldProblem {
  TControlField field = TControlField::kNone;
  std::string message;
  explicit operator bool() const { return field != TControlField::kNone; }
};

// The variable becomes a script variable, so its name must be one (IsScriptName).
TFieldProblem CheckVariableName(const std::string& name);
// The range slider's value, low and high fields go into the call as typed, so each must
// be a number; Low Range must lie below High Range and the value within them.
TFieldProblem CheckSliderFields(const std::string& value, const std::string& low, const std::string& high);
// A choice needs a row, and each row's value must stand in the call as an expression.
struct TChoiceRow;
TFieldProblem CheckChoiceRows(const std::vector<TChoiceRow>& rows);

// The colour of a selection such as "Color(1,0.5,0,1)": red, green, blue, alpha as
// 0..255 (component x 255 cut toward zero, low 8 bits). Nothing when the selection
// holds no "COLOR(" in any case; components that cannot be read are 0.
std::optional<std::array<int, 4>> ColorFromSelection(const std::string& selection);

std::string SliderCallText(const std::string& name, const std::string& value, const std::string& label,
                           const std::string& low, const std::string& high);
std::string TextureCallText(const std::string& name, const std::string& texture, const std::string& label);
std::string ColorCallText(const std::string& name, const std::array<int, 4>& rgba, const std::string& label);
std::string DocCallText(const std::string& description, const std::string& label);

struct TChoiceRow {
  std::string description;
  std::string value;
};
// The value of the first row whose description equals defaultOption ignoring ASCII
// case; empty when defaultOption is empty or no row matches.
std::string ChoiceDefaultValue(const std::vector<TChoiceRow>& rows, const std::string& defaultOption);
std::string ChoiceCallText(const std::string& name, const std::string& label, const std::vector<TChoiceRow>& rows,
                           const std::string& defaultOption);
std::string BlendModeCallText(const std::string& name, const std::string& label);

enum class TGraphType { kOrdinal = 0, kVec2 = 1, kVec3 = 2, kColor = 3 };
// minFields and maxFields: the dialog's A, B and C fields as typed.
std::string GraphCallText(TGraphType type, const std::string& name, const std::string& label,
                          const std::array<std::string, 3>& minFields, const std::array<std::string, 3>& maxFields);

// --- where the call goes ---

// Where a new call goes: the start of the text, or after its first line when that starts
// with "#" (the call then starts with a line break when that line has none).
size_t CallInsertionPoint(std::string_view text);
// The call as it goes in at `at`: on a line of its own (after a "#" line without a line
// break, with one in front).
std::string CallTextAt(std::string_view text, size_t at, const std::string& call);
// The text once the call is in: [selectionStart, selectionEnd) replaced by variable
// (when both are non-empty), then the call put in at CallInsertionPoint.
std::string TextWithControlCall(const std::string& text, int selectionStart, int selectionEnd,
                                const std::string& variable, const std::string& call);
// Why the call cannot go into the text, "" when it can: a call of its kind has the label
// already (each control finds its call by label), or a script that compiled would not.
std::string CheckControlInsertion(const std::string& text, int selectionStart, int selectionEnd,
                                  const std::string& variable, const std::string& call, const TControlKind& kind,
                                  const std::string& label);

// A texture name without its double quotes, as texture fields and the texture command
// show it.
std::string WithoutQuotes(std::string_view text);
