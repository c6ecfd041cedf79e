// TAssetMap: a registry a client owns that turns bare asset names into loaded assets of
// the right class (by the extension found on disk) and keeps them alive by name.
//
// Names: every "\" becomes "/"; a query from the first "?" on is kept in the name but
// cut off while the file is looked for. A name whose file does not exist is probed with
// ".xml", ".anm", ".jpg", ".jp2", ".png", ".spx", ".ogg", ".mesh", ".lua" in that order.
#pragma once

#include <map>
#include <memory>

#include "core/files/asset.h"
#include "core/graphics/model.h"

// The asset classes the registry makes, chosen by extension.
enum TAssetKind : i32 {
  kAssetTexture,          // jpg, png, jp2
  kAssetAnimatedTexture,  // xml, anm
  kAssetSound,            // ogg, spx
  kAssetScriptCode,       // lua
  kAssetModel,            // mesh
  kAssetKindCount
};

// How the registry gets an asset of a kind on a cache miss: the class's own getter with
// the found file name (TTexture::Get (file, 0); TAnimatedTexture::Get (file, "", "");
// TSound::Get (file, 1, -1); TScriptCode::Get (file, "", 0); TModel::Get (file)).
typedef std::shared_ptr<TAsset> (*TAssetGetter)(const TStr& file);
// The subsystem that owns a class installs its getter and class id; models are built
// in. A kind without a getter fails to load.
void SetAssetGetter(TAssetKind kind, TAssetClassId classId, TAssetGetter getter);

class TAssetMap {
 public:
  TAssetMap() {}
  virtual ~TAssetMap() {}
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // With an asset: stores it under the name. Without: finds, loads and registers it
  // (see the header comment); quiet suppresses the log lines.
  void AddAsset(TStr name, std::shared_ptr<TAsset> asset, bool quiet);
  // AddAsset (name, none, false) for each name of a null-terminated list.
  void AddAssets(const char* const* names);
  bool HasAsset(TStr name) const;

  // Typed lookups: empty when the name holds nothing (after an automatic load, when
  // that is on) or holds another class. Texture, animated texture, sound and script
  // lookups return the asset already checked against the class the kind's owner
  // installed; the owner narrows the pointer (an animated texture is a texture).
  std::shared_ptr<TAsset> GetTexture(TStr name);
  std::shared_ptr<TAsset> GetAnimatedTexture(TStr name);
  std::shared_ptr<TAsset> GetSound(TStr name);
  std::shared_ptr<TAsset> GetScriptCode(TStr name);
  std::shared_ptr<TModel> GetModel(TStr name);

  void SetAutoLoad(bool on) { mAutoLoad = on; }
  bool GetAutoLoad() const { return mAutoLoad; }

 private:
  std::shared_ptr<TAsset> Lookup(TStr name, TAssetKind kind, const char* message);

  std::map<TStr, std::shared_ptr<TAsset>> mAssets;
  bool mAutoLoad = false;
};

// "%s;%d;%d" of the name, 0 and the group read after the first "group=" of the query
// (0 without one).
TStr MakeSoundSpec(TStr name, TStr query);
