// A GUI_Select(value, label, items) call: its rows ({description = ..., value = ...}
// tables inside the items table, its third argument) read from the text, and a row's
// value text written as the call's first argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controlcall.h"

// The value text of row n (the n-th table of the items table; the text of its field
// value, from after the "=" to the "," or "}" that ends the field, as it stands); empty
// when row n is not there or has no value field.
std::string ChoiceValueText(std::string_view text, const TControlCall& call, int row);
// The first row whose value text, trimmed, equals value exactly; -1 when none does.
int FindChoiceRow(std::string_view text, const TControlCall& call, std::string_view value);
// The call's first argument, trimmed.
std::string ChoiceCurrentValue(std::string_view text, const TControlCall& call);
// The text with the first argument replaced by a line break, a tab and the value text;
// nothing when the call has no first argument or the value text is empty.
std::optional<std::string> RewriteChoiceValue(std::string_view text, const TControlCall& call, std::string_view valueText);
