// The about box's licence list: one section for each library the program links, its
// version as the library itself reports it, its ownership line and its notice.
#pragma once

#include <string>
#include <vector>

struct TCreditSection {
  std::string library;  // the heading: name and version
  std::vector<std::string> notice;
};

// The libraries the engine links (image codecs, compression, sound, platform) and the
// ones it carries in its own code (the file cipher, the script runtime).
std::vector<TCreditSection> EngineCredits();
// The list as the about box shows it: the heading line, then per section a line of
// dashes, the library, dashes and the notice lines.
std::vector<std::string> CreditLines(const std::vector<TCreditSection>& sections);
