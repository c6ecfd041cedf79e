// The XML reader on any text, the writer on what it built, and the reader again: what
// the reader accepts, the writer writes so that it reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/txmlnode.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<!-- note -->\n<r a=\"1\" b=2><c>text &amp; &#65;&#xE9;</c><br/>tail</r>",
      "<settings><vsync>1</vsync><motd>He said \"hi\" n==1</motd></settings>",
      "<a\n    x=\"&lt;&quot;\">\n    &#32;lead\n    <b>\n    </b>\n</a>\n",
      std::string("<\0>", 3),
      std::string("<a><\0 x=1>t</\0></a>", 19),
      "<&#47;a x=&#32;/>",
      "<a&#32;b c&#61;d=e/ f=&#47;>",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TXmlNode root;
  root.LoadBuffer(reinterpret_cast<const char*>(data), static_cast<i32>(size));
  TStr text = root.ToString();
  TXmlNode again;
  again.LoadBuffer(text.CStr(), text.Length());
  TStr written = again.ToString();
  if (written != text) {
    fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", text.CStr(), written.CStr());
    abort();
  }
  TXmlNode head;
  head.ParseElement(reinterpret_cast<const char*>(data), static_cast<i32>(size), true);
  return 0;
}
