/*
 * Turns a name into a loaded, class-checked asset and keeps it in a map under that name. AddAsset
 * finds the file, picks a kind from its extension, asks the process-wide cache and, on a miss,
 * calls the getter installed for the kind. The typed lookups share Lookup, which reads the map
 * and, with automatic loading on, runs AddAsset once before giving up. The getter table is global
 * to all maps, so a kind other than models needs its getter installed before its first load.
 */
#include "core/graphics/assetmap.h"

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/script/scriptbudget.h"

namespace {

struct TAssetGetterEntry {
  TAssetClassId classId;
  TAssetGetter getter;
};

std::shared_ptr<TAsset> GetModelAsset(const TStr& file) { return TModel::Get(file); }

// Constant-initialised, so a getter installed during another unit's start-up stays.
constinit TAssetGetterEntry gAssetGetters[kAssetKindCount] = {};

// The installed getter of a kind; models have a built-in one.
TAssetGetterEntry GetterFor(TAssetKind kind) {
  // The built-in applies while no getter is installed, so SetAssetGetter can replace it, and
  // installing a null getter brings it back.
  if (kind == kAssetModel && !gAssetGetters[kind].getter) return {TModel::ClassId(), GetModelAsset};
  return gAssetGetters[kind];
}

// The order decides between files that share a name: with both hero.xml and hero.png on disk,
// "hero" becomes the animated texture. An extension added here needs an entry in kExtensionKinds
// too, there without its dot, or the file is found and then fails to load.
const char* const kProbeExtensions[] = {".xml", ".anm", ".jpg", ".jp2", ".png", ".spx", ".ogg", ".mesh", ".lua"};

struct TExtensionKind {
  const char* extension;
  TAssetKind kind;
};

const TExtensionKind kExtensionKinds[] = {
    {"jpg", kAssetTexture},         {"png", kAssetTexture},         {"jp2", kAssetTexture},
    {"xml", kAssetAnimatedTexture}, {"anm", kAssetAnimatedTexture}, {"ogg", kAssetSound},
    {"spx", kAssetSound},           {"lua", kAssetScriptCode},      {"mesh", kAssetModel}};

}  // namespace

void SetAssetGetter(TAssetKind kind, TAssetClassId classId, TAssetGetter getter) {
  // The kind indexes a fixed array, so one out of range is dropped without a word.
  if (kind < 0 || kind >= kAssetKindCount) return;
  gAssetGetters[kind] = {classId, getter};
}

static TStr NormaliseName(TStr name) {
  name.Replace("\\", "/", kStrReplaceAll);
  return name;
}

static bool IsOfKind(const std::shared_ptr<TAsset>& asset, TAssetKind kind) {
  // A kind with no class id installed accepts no asset, whatever the cache or a getter hands back.
  TAssetClassId id = GetterFor(kind).classId;
  return asset && id && asset->IsA(id);
}

TStr MakeSoundSpec(TStr name, TStr query) {
  i32 group = 0;
  i32 at = query.Find("group=", 0, query.FindChar('?') >= 0 ? query.FindChar('?') : 0);
  if (at >= 0) {
    const char* p = query.CStr() + at + 6;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    i64 v = 0;
    // The value is capped at 2^31 after each digit, so a long run of digits cannot overflow. The
    // cap is one above INT32_MAX so that -2147483648 stays reachable; "group=3000000000" ends as
    // 2147483647, and "group=" without digits as 0.
    for (; *p >= '0' && *p <= '9'; ++p)
      if ((v = v * 10 + (*p - '0')) > 0x80000000ll) v = 0x80000000ll;
    if (negative) v = -v;
    group = (i32)(v > INT32_MAX ? INT32_MAX : v);
  }
  return TStr::Format("%s;%d;%d", name.CStr(), 0, group);
}

// The key under which the process-wide cache holds an asset of the kind.
static TStr CacheKey(TAssetKind kind, const TStr& requested, const TStr& query) {
  // Keys come from the requested name, not the file found, so "hero" and "hero.png" are cached
  // apart even when both load the same file. The suffixes keep a texture and an animated texture
  // of one name from colliding.
  switch (kind) {
    case kAssetTexture: return requested + query + ":tex";
    case kAssetAnimatedTexture: return requested + query + "::";
    case kAssetSound: return MakeSoundSpec(requested, query);
    default: return requested;
  }
}

void TAssetMap::AddAsset(TStr name, std::shared_ptr<TAsset> asset, bool quiet) {
  TStr requested = NormaliseName(name);
  // A given asset replaces whatever the name held, with no check of its class; the typed lookups
  // check it when it is asked for.
  if (asset) {
    mAssets[requested] = asset;
    return;
  }
  i32 q = requested.FindChar('?');
  TStr bare = q >= 0 ? requested.Substr(0, q) : requested;
  TStr query = q >= 0 ? requested.Substr(q) : TStr();

  // The names looked for are part of what the asset is: one missed now may be found at a
  // later mount, before the file found now.
  TAssetOrigin searched;
  TStr found = bare;
  {
    const TAssetLoading searching(&searched);
    if (!FileExists(found)) {
      found = TStr();
      for (const char* ext : kProbeExtensions) {
        if (FileExists(bare + ext)) {
          found = bare + ext;
          break;
        }
      }
    }
  }
  if (found.IsEmpty()) {
    if (!quiet)
      LogPrintf("TAssetMap::AddAsset: Failed to find asset %s with any standard extension "
                "(jpg/jp2/png/anm/xml/ogg/mesh)",
                requested.CStr());
    return;
  }
  i32 dot = found.FindChar('.', kStrReverse);
  TStr extension = dot >= 0 ? found.Substr(dot + 1) : TStr();
  // The query goes back on only after the extension is taken, since the getter needs it but the
  // extension match must not see it.
  found += query;

  const TExtensionKind* match = nullptr;
  for (const TExtensionKind& k : kExtensionKinds)
    if (extension == TStr(k.extension)) match = &k;
  std::shared_ptr<TAsset> loaded;
  if (match) {
    TAssetKind kind = match->kind;
    TStr key = CacheKey(kind, requested, query);
    TAssetManager* cache = GetAssetManager();
    if (cache) {
      loaded = cache->Find(key);
      // A cached asset of another class counts as a miss; the one loaded below is then added under
      // the same key.
      if (!IsOfKind(loaded, kind)) loaded.reset();
    }
    // A limited run pays for what it loads, and does not load again what failed in it.
    bool fresh = false;
    // The getter is tested first, so the budget is not asked about a kind that cannot load.
    if (!loaded && GetterFor(kind).getter && TScriptBudget::MayLoadFile(found.CStr())) {
      loaded = GetterFor(kind).getter(found);
      if (!IsOfKind(loaded, kind)) loaded.reset();
      // Set for a failed load as well, so that the budget hears of the failure.
      fresh = true;
    }
    if (loaded) {
      loaded->GetOrigin().Include(searched);
      if (cache) cache->Add(key, loaded);
      mAssets[requested] = loaded;
    }
    // Last: the run may stop here, its time spent.
    if (fresh) TScriptBudget::FileLoaded(found.CStr(), loaded != nullptr);
    if (loaded) return;
  }
  if (!quiet) LogPrintf("TAssetMap::AddAsset: Error loading %s", found.CStr());
}

void TAssetMap::AddAssets(const char* const* names) {
  for (; names && *names; ++names) AddAsset(*names, nullptr, false);
}

bool TAssetMap::HasAsset(TStr name) const {
  auto it = mAssets.find(NormaliseName(name));
  return it != mAssets.end() && it->second != nullptr;
}

std::shared_ptr<TAsset> TAssetMap::Lookup(TStr name, TAssetKind kind, const char* message) {
  TStr requested = NormaliseName(name);
  auto it = mAssets.find(requested);
  // A name that holds another class gives null at once, with no log line and no attempt to load.
  if (it != mAssets.end() && it->second) return IsOfKind(it->second, kind) ? it->second : nullptr;
  if (mAutoLoad) {
    // A failed load leaves nothing in the map, so the next lookup of the same name searches the
    // disk again.
    AddAsset(requested, nullptr, false);
    it = mAssets.find(requested);
    if (it != mAssets.end() && it->second) return IsOfKind(it->second, kind) ? it->second : nullptr;
  }
  LogPrintf(message, requested.CStr(), mAutoLoad ? "true" : "false");
  return nullptr;
}

std::shared_ptr<TAsset> TAssetMap::GetTexture(TStr name) {
  return Lookup(name, kAssetTexture, "Texture asset not found: %s (auto load set to %s)");
}

std::shared_ptr<TAsset> TAssetMap::GetAnimatedTexture(TStr name) {
  return Lookup(name, kAssetAnimatedTexture, "Animated texture asset not found: %s (auto load set to %s)");
}

std::shared_ptr<TAsset> TAssetMap::GetSound(TStr name) {
  return Lookup(name, kAssetSound, "Sound asset not found: %s");
}

std::shared_ptr<TAsset> TAssetMap::GetScriptCode(TStr name) {
  return Lookup(name, kAssetScriptCode, "TScriptCode asset not found: %s");
}

std::shared_ptr<TModel> TAssetMap::GetModel(TStr name) {
  // The unchecked cast relies on Lookup having tested the class id, so an id installed for models
  // must belong to TModel or a class derived from it.
  return std::static_pointer_cast<TModel>(Lookup(name, kAssetModel, "Model asset not found: %s"));
}
