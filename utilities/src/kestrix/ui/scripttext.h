// Script and engine texts are bytes (UTF-8 where they are text); the one place where
// they cross into the toolkit's strings and back.
#pragma once

#include <wx/string.h>

#include <string>

inline wxString ToWx(const std::string& bytes) {
  wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  // Bytes that are not UTF-8 still show, one character per byte.
  return text.empty() && !bytes.empty() ? wxString(bytes.data(), wxConvISO8859_1, bytes.size()) : text;
}

inline std::string FromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}
