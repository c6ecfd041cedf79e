// Finds a GUI_Graph call in script text by its label and splices new tables into it.
#pragma once

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "graphcurve.h"
#include "graphrecord.h"

// Byte positions of the call's two tables: values table p1..a1, keys table p2..a2
// (each from its "{" to its "}"), and just past the comma that ends the keys argument.
struct GraphCallSpan {
  size_t valuesOpen, valuesClose, keysOpen, keysClose, keysEnd;
};

// The first GUI_Graph call with the label (its fifth argument, FindControlCall) whose
// first and fourth arguments are table constructors; with an occurrence n, the n-th such
// call after it, or the last one there is. Calls in comments and strings are not calls;
// braces in them do not count. None when no call matches.
std::optional<GraphCallSpan> LocateGraphCall(const std::string& script, const std::string& label, int occurrence = 0);

// The script with the values table replaced by `values` and the keys table up to the
// "," behind it by `keysTable` (which ends with its own ",").
std::string SpliceGraphCall(const std::string& script, const GraphCallSpan& span, const std::string& values,
                            const std::string& keysTable);

struct GraphRewrite {
  std::string script;    // the whole new script text
  std::string keysText;  // the record's new keysText
};

// The write-back of an accepted edit: the call labelled `label` with tables made from
// the curves. None, and nothing to change, when the call is not found or the curves
// cannot be written.
std::optional<GraphRewrite> RewriteGraphCall(const std::string& script, const std::string& label,
                                             const std::vector<std::unique_ptr<GraphCurve>>& curves,
                                             const GraphKind& kind);
