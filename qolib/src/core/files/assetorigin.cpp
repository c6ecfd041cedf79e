#include "core/files/assetorigin.h"

#include <algorithm>

#include "core/files/filemap.h"

namespace {

thread_local TAssetLoading* tLoading = nullptr;

// "offset,size" of a pack entry's spec "@index:offset,size": the index may change while the
// pack stays the same.
const char* EntryPlace(const TStr& spec) {
  const i32 colon = spec.FindChar(':');
  return colon < 0 ? "" : spec.CStr() + colon + 1;
}

// A spec's kind: '@' a pack entry, '&' a memory block, 0 a real file.
char Kind(const TStr& spec) {
  const char first = spec.CharAt(0);
  return first == '@' || first == '&' ? first : 0;
}

}  // namespace

bool TAssetOrigin::IsCurrent() const {
  return std::all_of(mFiles.begin(), mFiles.end(), [](const TFileOrigin& file) { return IsCurrent(file); });
}

bool TAssetOrigin::IsCurrent(const TFileOrigin& file) {
  // The name space as mounted now: a look-up of the map only, no open.
  const TStr spec = ResolvePath(file.name, true);
  if (file.spec.IsEmpty()) return spec.IsEmpty();
  if (spec.IsEmpty() || Kind(spec) != Kind(file.spec)) return false;
  if (Kind(spec) == '@') {
    const TFileMapHandler* record = FindPackRecord(spec);
    const std::shared_ptr<TFileMapData> now = record ? record->GetData() : nullptr;
    return now && now == file.mapping.lock() && !now->IsChanged() && TStr(EntryPlace(spec)) == EntryPlace(file.spec);
  }
  // A block's spec is its address and size.
  if (Kind(spec) == '&') return spec == file.spec;
  // Only looked for: its bytes were not read, so the same path is the same answer.
  if (!file.opened) return spec == file.spec;
  // The very file in the same version, however its path is spelled now.
  const std::optional<TFileVersion> now = TFileVersion::Of(spec.CStr());
  return now && *now == file.version;
}

void TAssetOrigin::Note(const TFileOrigin& file) {
  const auto noted = std::find_if(mFiles.begin(), mFiles.end(), [&](const TFileOrigin& n) { return n.name == file.name; });
  if (noted == mFiles.end())
    mFiles.push_back(file);
  else if (file.opened && !noted->opened)
    *noted = file;
}

void TAssetOrigin::Include(const TAssetOrigin& other) {
  for (const TFileOrigin& file : other.mFiles) Note(file);
}

TAssetLoading::TAssetLoading(TAssetOrigin* origin) : mOrigin(origin), mOuter(tLoading) { tLoading = this; }

TAssetLoading::~TAssetLoading() { tLoading = mOuter; }

bool TAssetLoading::IsAnyOnThisThread() { return tLoading != nullptr; }

void TAssetLoading::NoteOpened(const TStr& name, const TStr& spec, const TFileVersion* version) {
  Note({name, spec, {}, version ? *version : TFileVersion(), true});
}

void TAssetLoading::NoteLookedFor(const TStr& name, const TStr& spec) { Note({name, spec, {}, TFileVersion(), false}); }

void TAssetLoading::Note(TAssetOrigin::TFileOrigin file) {
  if (file.spec.CharAt(0) == '@')
    if (const TFileMapHandler* record = FindPackRecord(file.spec)) file.mapping = record->GetData();
  for (TAssetLoading* loading = tLoading; loading; loading = loading->mOuter)
    if (loading->mOrigin) loading->mOrigin->Note(file);
}
