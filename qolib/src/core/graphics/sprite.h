// TSprite: a node of the engine's sprite tree. A texture with its own draw spec, a layer
// and a list of children kept sorted by layer, drawn recursively with the parent's spec
// composed into each child's. Sprites also answer bounding-box and pixel-exact hit tests.
#pragma once

#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/graphics/drawspec.h"
#include "win/display/textureref.h"

class TSprite;
typedef std::shared_ptr<TSprite> TSpriteRef;
typedef const void* TSpriteClassId;

class TSprite : public std::enable_shared_from_this<TSprite> {
 public:
  virtual const char* GetClassName() const { return "TSprite"; }
  virtual bool IsA(TSpriteClassId id) const { return id == ClassId(); }
  static TSpriteClassId ClassId() {
    static const char sId = 0;
    return &sId;
  }

  explicit TSprite(i32 layer = 0);
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  static TSpriteRef Create(i32 layer, TTextureRef texture);

  // depth counts the levels of children drawn: 0 draws this sprite alone. Children
  // with a layer below 0 are drawn before the own texture, the rest after it.
  virtual void Draw(const TDrawSpec& parent, u32 depth);
  // True when child was one of ours; it then has no parent.
  virtual bool RemoveChild(TSpriteRef child);
  // The drawn area; without texture and children an "empty" rectangle that any union
  // replaces.
  virtual TRect GetBounds(const TDrawSpec& parent, u32 depth);
  // Inside the bounds and, unless threshold is negative, over a pixel whose drawn alpha
  // reaches threshold.
  virtual bool HitTest(const TPoint& point, const TDrawSpec& parent, i32 threshold, u32 depth);
  virtual void SetTexture(TTextureRef texture) { mTexture = texture; }
  virtual void SortChildren();

  void AddChild(TSpriteRef child);
  void SetVisible(bool visible) { mVisible = visible; }
  bool IsVisible() const { return mVisible; }
  void SetLayer(i32 layer);
  i32 GetLayer() const { return mLayer; }
  TTextureRef GetTexture() const { return mTexture; }
  TDrawSpec& GetDrawSpec() { return mSpec; }
  TSprite* GetParent() const { return mParent; }
  const std::vector<TSpriteRef>& GetChildren() const { return mChildren; }

  static u32 GetLiveCount();

 private:
  TSprite* mParent = nullptr;  // not owning
  bool mVisible = true;
  i32 mLayer;
  TTextureRef mTexture;
  TDrawSpec mSpec;
  std::vector<TSpriteRef> mChildren;  // sorted by layer, stable
};

// The bounds of nothing: any union with it gives the other rectangle.
constexpr i32 kSpriteNoBounds = 10000000;
