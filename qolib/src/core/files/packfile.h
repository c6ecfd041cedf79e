// Pack files (".qop"): a "QOPK" directory of named entries whose bytes are read
// straight from a mapping of the whole pack.
//
// Layout (32-bit little-endian): "QOPK", i32 count, then count entries of
// { u8 name length L, L name bytes, i32 offset, i32 size }.
#pragma once

#include <vector>

#include "core/files/filemap.h"

// Enters the pack's entries into map as "@index:offset,size" and maps the pack.
// Entries whose bytes lie outside the pack are refused and logged; a directory cut
// short ends the reading (also logged), and so does a pack that cannot be opened.
void OpenPackFile(TFileMap& map, TStr path);
// ResolvePath for an open. A pack entry's pack that changed on disk (or whose name
// another file took) and reads whole again is first mapped anew and its names entered
// again, so the entry is read as the pack now holds it. A new version that does not read
// whole is refused, said once, and not read again until the file changes again; a pack
// whose file is gone gives its names up to the other packs that hold them now.
TStr ResolvePathToOpen(const TStr& name, bool checkHidden);
// Opens every file of folder whose name contains ".qop", in name order, so a later
// pack wins over an earlier one for the same entry name. A pack is named by the folder
// with its repeated and trailing "/" dropped, however the folder was spelled.
void MountPacks(TStr folder, TFileMap& map);
// A second look at packs that were being written when they were mounted: every mapped
// pack that changed on disk and now reads whole is mapped anew (names its old directory
// lacked are entered too), one whose file is gone gives its names up, and each pack of
// folders (not their sub-folders) that could not be mapped then is opened now.
void RefreshPacks(const std::vector<TStr>& folders);
