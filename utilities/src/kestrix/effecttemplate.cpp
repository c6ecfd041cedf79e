/*
 * Reads effect templates from a folder, splits their text at the "-!-" marker and makes a new
 * effect's script from the part after it. ReadTemplateFolder yields the texts, TemplateDescription
 * and TemplateBody each take one side of the marker, and MakeScriptFromTemplate takes the body.
 * There it either writes a chosen texture name in or looks up the files the body names. The
 * functions keep no state between calls.
 */
#include "effecttemplate.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Folds A to Z alone, whatever the locale; bytes of other letters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads a template file as text: CR before LF dropped, cut at the first NUL.
bool ReadTemplateText(const fs::path& path, std::string* text, std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "Cannot read template " + path.string();
    return false;
  }
  // One byte past the limit is asked for, so a file that is too large shows as 100001 bytes
  // without being read whole. A shorter file ends in eof and fail, which is normal here: gcount
  // gives its size and only bad() means an error.
  std::string bytes(kMaxTemplateBytes + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  if (in.bad()) {
    *problem = "Cannot read template " + path.string();
    return false;
  }
  if (bytes.size() > kMaxTemplateBytes) {
    *problem = "Template " + path.string() + " is larger than " + std::to_string(kMaxTemplateBytes) + " bytes";
    return false;
  }
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  text->clear();
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) *text += bytes[i];
  return true;
}

// The first texture reference at or after `from`: the call's quoted first argument.
// Returns the name's start and sets *end to its closing quote; npos when there is none.
size_t FindQuotedArgument(const std::string& body, const std::string& call, size_t from, size_t* end) {
  // A plain text search: the parenthesis and the double quote must follow the name directly, and a
  // call inside a script comment matches too.
  const std::string opening = call + "(\"";
  const size_t at = body.find(opening, from);
  if (at == std::string::npos) return std::string::npos;
  const size_t start = at + opening.size();
  const size_t quote = body.find('"', start);
  if (quote == std::string::npos) return std::string::npos;
  *end = quote;
  return start;
}

std::string FindTextureFile(const std::string& folder, const std::string& name) {
  // The name comes from the template's text, so one that could lead out of the folder is refused
  // before the folder is listed.
  if (!IsPlainTextureName(name)) return "";
  std::error_code error;
  for (fs::directory_iterator it(folder, error), endIt; !error && it != endIt; it.increment(error)) {
    const std::string file = it->path().filename().string();
    // The dot must come right after the name: "fire" finds "Fire.png" but neither "fire2.png" nor
    // a file without extension. With several matches the first one listed wins.
    if (file.size() > name.size() && file[name.size()] == '.' && EqualsIgnoringCase(file.substr(0, name.size()), name) &&
        it->is_regular_file(error))
      return it->path().string();
  }
  return "";
}

}  // namespace

std::vector<TEffectTemplate> ReadTemplateFolder(const std::string& folder, std::vector<std::string>* problems) {
  std::vector<TEffectTemplate> templates;
  std::error_code error;
  // With the error code nothing is thrown for a missing folder: the loop does not start and the
  // list comes back empty, with no entry in problems.
  for (fs::directory_iterator it(folder, error), endIt; !error && it != endIt; it.increment(error)) {
    const fs::path path = it->path();
    if (!EndsWith(path.filename().string(), ".template") || !it->is_regular_file(error)) continue;
    TEffectTemplate entry;
    entry.name = path.stem().string();
    std::string problem;
    if (ReadTemplateText(path, &entry.text, &problem))
      templates.push_back(std::move(entry));
    else if (problems)
      problems->push_back(problem);
  }
  return templates;
}

std::vector<std::string> TemplateDescription(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last LF is no line here: "a\nb" gives "a" alone.
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    std::string line = text.substr(start, lf - start);
    if (line == "-!-") break;
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

std::string TemplateBody(const std::string& text) {
  const size_t marker = text.find("-!-");
  // The LF after the marker stays in the body: "Fire\n-!-\nx" gives "\nx".
  return marker == std::string::npos ? text : text.substr(marker + 3);
}

bool IsPlainTextureName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Refuses ".." inside a name as well, so "a..b" is not plain.
  if (name.find("..") != std::string::npos) return false;
  return name.find_first_of("/\\*?[]:") == std::string::npos;
}

std::string MakeScriptFromTemplate(const std::string& body, const std::string& texture,
                                   const std::string& templateFolder, std::vector<std::string>* textures) {
  const bool chosen = !texture.empty() && !EqualsIgnoringCase(texture, "default");
  size_t end = 0;
  if (chosen) {
    size_t start = FindQuotedArgument(body, "GUI_PickTexture", 0, &end);
    if (start == std::string::npos) start = FindQuotedArgument(body, "SetTexture", 0, &end);
    if (start == std::string::npos) return body;
    // start is the name's first character and end its closing quote, so both quotes stay: with
    // "fire", SetTexture("old") has start 12 and end 15 and becomes SetTexture("fire").
    return body.substr(0, start) + texture + body.substr(end);
  }
  for (size_t from = 0;;) {
    size_t start = FindQuotedArgument(body, "GUI_PickTexture", from, &end);
    if (start == std::string::npos) start = FindQuotedArgument(body, "SetTexture", from, &end);
    if (start == std::string::npos) break;
    // Adds one entry per reference found, repeats and empty paths included.
    if (textures) textures->push_back(FindTextureFile(templateFolder, body.substr(start, end - start)));
    // Going on from the closing quote moves the search forward each time, so the loop ends.
    from = end;
  }
  return body;
}
