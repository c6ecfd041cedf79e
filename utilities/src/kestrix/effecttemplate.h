// Effect templates: "*.template" files of a short description, a line "-!-" and the
// script of a new effect (one system, or several separated by lines holding "-P-"
// after a header of placement lines). The new-effect wizard lists them and turns the
// chosen one into the new effect's text.
#pragma once

#include <string>
#include <vector>

struct TEffectTemplate {
  std::string name;  // the file name without folder and extension
  std::string text;  // CR LF read as LF, up to the first NUL
};

// The largest template file read.
constexpr size_t kMaxTemplateBytes = 100000;

// The "*.template" files of folder in the order the system lists them. A file that
// cannot be read or is larger than kMaxTemplateBytes is left out and named in problems.
std::vector<TEffectTemplate> ReadTemplateFolder(const std::string& folder, std::vector<std::string>* problems);

// The description lines: every LF-ended line before the first line that is exactly "-!-".
std::vector<std::string> TemplateDescription(const std::string& text);
// Everything after the first "-!-"; the whole text when it holds none.
std::string TemplateBody(const std::string& text);

// A texture name a template may name for a file beside it: one plain file-name
// component (no separators, no "..", no wildcards, not empty).
bool IsPlainTextureName(const std::string& name);

// The new effect's text from a template body. With a chosen texture (not empty and not
// "default" in any case) the first quoted GUI_PickTexture("...") argument, or without
// one the first quoted SetTexture("...") argument, becomes texture. Otherwise the body
// stays as it is and, for each texture reference in scan order, the first file of
// templateFolder named "<name>.*" (its path; empty when there is none) is appended to
// textures.
std::string MakeScriptFromTemplate(const std::string& body, const std::string& texture,
                                   const std::string& templateFolder, std::vector<std::string>* textures);
