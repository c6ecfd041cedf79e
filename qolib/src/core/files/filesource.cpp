#include "core/files/filesource.h"

#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/files/memoryfile.h"
#include "core/files/packfile.h"
#include "core/files/tfile.h"

bool TFileSource::operator==(const TFileSource& other) const {
  return path == other.path && mapping == other.mapping && block == other.block && offset == other.offset &&
         size == other.size;
}

bool FindFileSource(const TStr& name, TFileSource* out) {
  *out = TFileSource();
  const TStr spec = ResolvePathToOpen(name, true);
  if (spec.IsEmpty()) return false;
  if (spec.CharAt(0) == '@') {
    out->spec = spec.CStr();
    return FindPackEntry(spec, &out->mapping, &out->offset, &out->size);
  }
  if (spec.CharAt(0) == '&') return ParseMemorySpec(spec, &out->block, &out->size);
  out->path = spec.CStr();
  return true;
}

bool IsSourceChanged(const TFileSource& source) { return source.mapping && !source.mapping->CheckUnchanged(); }

bool OpenFileSource(const TFileSource& source, TFile* file, std::vector<u8>* copy) {
  if (source.mapping) {
    if (IsSourceChanged(source)) {
      LogPackReadError(source.spec.c_str(), source.mapping.get());
      return false;
    }
    file->OpenPackEntry(source.mapping, source.offset, source.size, source.spec);
    return true;
  }
  if (source.block) {
    if (!CopyRegisteredBlock(source.block, source.size, copy)) return false;
    file->OpenBlock(copy->data(), u32(copy->size()));
    return true;
  }
  return !source.path.empty() && file->OpenPath(source.path.c_str(), kFileReadBinary);
}
