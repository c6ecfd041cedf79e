// Telling whether two paths name one file: by one spelling per file, worked out once per
// path, never by comparing the paths as typed.
#pragma once

#include <string>

// The file's absolute path with links followed and "." and ".." steps gone; for a file
// that is not there (yet), its folder's so, and its name as given. Linear in the path's
// length: a path of thousands of "./" steps costs no more than its text.
std::string FileIdentity(const std::string& path);

// The FileIdentity of a path, worked out again only when the path is another: a layer
// compares its file with others many times.
class TFileIdentityCache {
 public:
  const std::string& Of(const std::string& path) const;

 private:
  mutable std::string mPath;
  mutable std::string mIdentity;
  mutable bool mKnown = false;
};
