// Pack files (".qop"): a "QOPK" directory of named entries whose bytes are read
// straight from a mapping of the whole pack.
//
// Layout (32-bit little-endian): "QOPK", i32 count, then count entries of
// { u8 name length L, L name bytes, i32 offset, i32 size }.
//
// A pack file has one record (its pack index) however its folder is spelled: records
// are known by the file's canonical real path. A mount enters a pack's names from the
// version of the file it finds: the mapping of a pack whose file is the version mapped
// is kept (the same mapping object), a changed one is mapped anew. Opens never map.
#pragma once

#include <string>
#include <vector>

#include "core/files/filemap.h"

// Enters the pack's entries into map as "@index:offset,size" and maps the pack (or keeps
// its mapping, see above). Entries whose bytes lie outside the pack are skipped and a
// directory cut short ends the reading, each said once a version of the file; a file that
// is no pack enters nothing. One the system will not open or map, or past the mappings the
// process may hold less an eighth kept for the program, is refused with the reason, said
// once a version, and enters nothing this mount. Opened into gFileMap, it is a step of the
// map as a folder's mount is: a remount opens it again in its place, and opening the same
// pack file again is a remount with this open last (see MountFolder).
void OpenPackFile(TFileMap& map, TStr path);
// OpenPackFile's reading alone, remembered nowhere: a mount's and a remount's step.
void EnterPackFile(TFileMap& map, TStr path);
// Opens every file of folder whose name contains ".qop", in name order, so a later
// pack wins over an earlier one for the same entry name. A pack is named by the folder
// with its repeated and trailing "/" dropped, however the folder was spelled.
void MountPacks(TStr folder, TFileMap& map);

// A mount (of a folder, a pack or everything again) begins: what the program holds beside
// the packs may have changed since the last one (the room packs leave for its mappings is counted again).
void BeginMount();
// A mount round begins where the map is emptied (ClearFileMap, a remount).
void BeginMountRound();
// Whether a mount of this round mapped anew a pack an earlier mount of the round had
// mapped (its file changed between the two): the names that one entered lead into the
// new mapping, and only a mount of everything again makes them one version's. Cleared.
bool TakeRemountWanted();
// Records no mount of this round reached release their mapping (open entries keep their
// share); their pack indices stay theirs.
void ReleaseUnmountedPacks();
// What mounts said of packs since the last call (a flawed directory, a pack file that is no
// pack any more: once a version of the file), for a program that shows it to its user;
// each is in the log too.
std::vector<std::string> TakeMountNotes();
// Says a mount's note: in the log, and kept for TakeMountNotes.
void SayMountNote(const std::string& text);
// Directory entries of packs read on the calling thread so far.
u64 PackDirectoryEntriesReadOnThisThread();
