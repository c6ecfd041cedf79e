/*
 * Puts together the licence texts of the libraries and flattens them into lines for display.
 * EngineCredits builds the sections afresh on each call, asking the libraries for their versions
 * where they offer a function for it, and MitNotice supplies the long text that two of the
 * sections share. CreditLines then turns any list of sections into plain lines and depends on
 * nothing but its argument and the dash line.
 */
#include "credits.h"

#include <SDL2/SDL_version.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <vorbis/codec.h>
#include <zlib.h>

#include "lua/core/lua.h"

namespace {

const char* const kCopyright = "Copyright \xC2\xA9 ";
// The parentheses matter: braces would make a string of two characters, the one with code 60 and a
// dash.
const std::string kDashes(60, '-');

// The permission, condition and disclaimer of the MIT licence, which the script runtime
// and the cipher both carry.
std::vector<std::string> MitNotice(std::vector<std::string> ownership) {
  ownership.insert(ownership.end(),
                   {"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
                    "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
                    "including without limitation the rights to use, copy, modify, merge, publish, distribute, "
                    "sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is "
                    "furnished to do so, subject to the following conditions:",
                    "The above copyright notice and this permission notice shall be included in all copies or "
                    "substantial portions of the Software.",
                    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING "
                    "BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
                    "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
                    "DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT "
                    "OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE."});
  return ownership;
}

}  // namespace

// The order of the sections here is the order in which CreditLines lists them.
std::vector<TCreditSection> EngineCredits() {
  SDL_version sdl;
  // Fills in the version of the SDL library the program is running with, which can differ from
  // that of the headers it was built with.
  SDL_GetVersion(&sdl);
  // The parts are small unsigned integers; to_string widens them, so they come out as digits and
  // not as characters.
  const std::string sdlVersion =
      std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." + std::to_string(sdl.patch);
  // libpng, zlib, OpenJPEG and Vorbis are asked at run time, while JPEG_LIB_VERSION and
  // LUA_VERSION are macros fixed when the program is built. png_get_libpng_ver does not use its
  // pointer, so null will do.
  return {
      {"JPEG library (libjpeg-turbo, libjpeg API " + std::to_string(JPEG_LIB_VERSION) + ")",
       {"This software is based in part on the work of the Independent JPEG Group.",
        std::string(kCopyright) + "1991-2020 Thomas G. Lane, Guido Vollbeding.",
        std::string(kCopyright) + "2009-2023 D. R. Commander.",
        "Used under the IJG License and the Modified (3-clause) BSD License."}},
      {"Blowfish cipher (64-bit blocks, 16 rounds) of the engine's file cipher",
       MitNotice({"The Blowfish algorithm: Bruce Schneier, 1993, placed in the public domain.",
                  std::string(kCopyright) + "2026 Tolvarine (this implementation)."})},
      {std::string("libpng ") + png_get_libpng_ver(nullptr),
       {std::string(kCopyright) + "1995-2022 The PNG Reference Library Authors.",
        "Used under the PNG Reference Library License version 2."}},
      {std::string("zlib ") + zlibVersion(),
       {std::string("(C) 1995-2013 Jean-loup Gailly and Mark Adler"),
        "This software is provided 'as-is', without any express or implied warranty."}},
      {std::string("OpenJPEG ") + opj_version(),
       {std::string(kCopyright) + "2002-2014 Universite catholique de Louvain (UCL), Belgium, and the OpenJPEG "
                                  "contributors.",
        "Used under the 2-clauses BSD License."}},
      {std::string("Ogg Vorbis (") + vorbis_version_string() + ")",
       {std::string(kCopyright) + "2002-2020 Xiph.org Foundation",
        "Redistribution and use in source and binary forms, with or without modification, are permitted provided "
        "that the conditions of the BSD-style licence are met:",
        "- Redistributions of source code must retain the above copyright notice, this list of conditions and the "
        "following disclaimer.",
        "- Redistributions in binary form must reproduce the above copyright notice, this list of conditions and the "
        "following disclaimer in the documentation and/or other materials provided with the distribution.",
        "- Neither the name of the Xiph.org Foundation nor the names of its contributors may be used to endorse or "
        "promote products derived from this software without specific prior written permission.",
        "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR IMPLIED "
        "WARRANTIES ARE DISCLAIMED."}},
      {std::string(LUA_VERSION) + ", the engine's script runtime",
       MitNotice({"The language and its library interface: " + std::string(kCopyright) + "1994-2004 Tecgraf, PUC-Rio.",
                  std::string(kCopyright) + "2026 Tolvarine (this runtime)."})},
      {"SDL " + sdlVersion,
       {std::string(kCopyright) + "1997-2021 Sam Lantinga",
        "This software is provided 'as-is', without any express or implied warranty (zlib licence)."}},
  };
}

// A section adds three lines plus its notice, so one section with two notice lines gives six lines
// in all, counting the heading. An empty list gives the heading alone.
std::vector<std::string> CreditLines(const std::vector<TCreditSection>& sections) {
  std::vector<std::string> lines{"Additional Licensing Information:"};
  for (const TCreditSection& section : sections) {
    lines.push_back(kDashes);
    lines.push_back(section.library);
    lines.push_back(kDashes);
    // Each notice string stays one entry, however long it is; no wrapping happens here.
    lines.insert(lines.end(), section.notice.begin(), section.notice.end());
  }
  return lines;
}
