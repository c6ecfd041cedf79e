/* Test collation library for TStr's collation hook. Built as qolocale.so in
   its own folder (see qolib/CMakeLists.txt); the base tests point TStr at that folder.
   Orders texts in reverse byte order and returns results of magnitude 256, whose low
   8 bits are 0: only the sign of the result may be used. */
#include <string.h>

int qoCollate(const char* a, const char* b) {
  int r = strcmp(a, b);
  return r < 0 ? 256 : (r > 0 ? -256 : 0);
}
