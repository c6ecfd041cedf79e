// The pictures held in the program: the PNG files of utilities/pictures, embedded at
// build time and found by file name without ".png" ("new", "about", ...).
#pragma once

struct TPicture {
  const char* name;
  const char* bytes;
  unsigned long size;
};

// Null when there is no picture of that name.
const TPicture* FindPicture(const char* name);
