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
  if (spec.IsEmpty() || Kind(spec) != Kind(file.spec)) return false;
  if (Kind(spec) == '@') {
    const TFileMapHandler* record = FindPackRecord(spec);
    const std::shared_ptr<TFileMapData> now = record ? record->GetData() : nullptr;
    return now && now == file.mapping.lock() && !now->IsChanged() && TStr(EntryPlace(spec)) == EntryPlace(file.spec);
  }
  // A block's spec is its address and size.
  if (Kind(spec) == '&') return spec == file.spec;
  // The very file in the same version, however its path is spelled now.
  const std::optional<TFileVersion> now = TFileVersion::Of(spec.CStr());
  return now && *now == file.version;
}

void TAssetOrigin::Note(const TFileOrigin& file) {
  const auto sameName = [&](const TFileOrigin& noted) { return noted.name == file.name; };
  if (std::none_of(mFiles.begin(), mFiles.end(), sameName)) mFiles.push_back(file);
}

TAssetLoading::TAssetLoading(TAssetOrigin* origin) : mOrigin(origin), mOuter(tLoading) { tLoading = this; }

TAssetLoading::~TAssetLoading() { tLoading = mOuter; }

bool TAssetLoading::IsAnyOnThisThread() { return tLoading != nullptr; }

void TAssetLoading::NoteOpened(const TStr& name, const TStr& spec, const TFileVersion* version) {
  TAssetOrigin::TFileOrigin file{name, spec, {}, version ? *version : TFileVersion()};
  if (spec.CharAt(0) == '@')
    if (const TFileMapHandler* record = FindPackRecord(spec)) file.mapping = record->GetData();
  for (TAssetLoading* loading = tLoading; loading; loading = loading->mOuter)
    if (loading->mOrigin) loading->mOrigin->Note(file);
}
