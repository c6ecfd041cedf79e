// A GUI_PickTexture(name, label) call: the texture name (a quoted engine file name
// without extension) as its first argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controlcall.h"

// The text with the call's first argument replaced by the name in double quotes;
// nothing when the call has no first argument before its ");".
std::optional<std::string> RewriteTextureName(std::string_view text, const TControlCall& call, std::string_view name);

// A name goes into a quoted script string as it stands, so one that holds a double
// quote, a backslash or a line break is refused: empty when it is fine, otherwise the
// message to show.
std::string CheckTextureName(std::string_view name);


// A name typed into the texture field, taken relative to the working folder: the
// texture name (the file name without folders and extension; "\" and "/" both separate
// folders) and the folder the typed path names ("" when it names none).
struct TTypedTexture {
  std::string name;
  std::string folder;
};
TTypedTexture ParseTypedTexture(std::string_view workingFolder, std::string_view typed);
