/*
 * Builds small mesh files as byte strings and checks how TModel loads, reloads, draws, hit-tests
 * and caches them. Vertex and BuildMesh lay out the little-endian format, and can write counts
 * that do not match the data. The fixture installs a fake renderer as the global seam for the
 * length of each test; it records what Draw hands over and supplies the viewport and matrices for
 * hit tests.
 */
#include "core/files/asset.h"
#include "core/graphics/meshrenderseam.h"
#include "core/graphics/model.h"
#include "graphicstestutil.h"

namespace {

// Packs position, normal and texture coordinates, eight values in all; the number is not checked,
// so callers must pass exactly eight. The cast keeps the bits of a negative value: -500 becomes
// 0xFE0C, stored as 0C FE.
std::string Vertex(std::initializer_list<i16> values) {
  std::string s;
  for (i16 v : values) s += LittleEndian16((u16)v);
  return s;
}

// "TRIS", counts, vertices, then indices.
std::string BuildMesh(const std::vector<std::string>& vertices, const std::vector<u16>& indices,
                      i32 vertexCount = -1, i32 triangleCount = -1) {
  // A negative count stands for the real number of vertices or triangles. Any other value is
  // written as given, which lets a test claim more than the file holds.
  std::string s = "TRIS" + LittleEndian16((u16)(vertexCount < 0 ? vertices.size() : vertexCount)) +
                  LittleEndian16((u16)(triangleCount < 0 ? indices.size() / 3 : triangleCount));
  for (const std::string& v : vertices) s += v;
  for (u16 i : indices) s += LittleEndian16(i);
  return s;
}

// Two triangles facing the camera at depths 5 and 3 (fixed point: 1000 = 1.0).
std::string TwoLayers() {
  // Both triangles have the same outline and the farther one comes first, so a hit test that
  // stopped at the first match would answer 5 instead of 3.
  return BuildMesh({Vertex({-1000, -1000, 5000, 0, 0, 1000, 0, 0}), Vertex({1000, -1000, 5000, 0, 0, 1000, 0, 0}),
                    Vertex({0, 1000, 5000, 0, 0, 1000, 0, 0}), Vertex({-1000, -1000, 3000, 0, 0, 1000, 0, 0}),
                    Vertex({1000, -1000, 3000, 0, 0, 1000, 0, 0}), Vertex({0, 1000, 3000, 0, 0, 1000, 0, 0})},
                   {0, 1, 2, 3, 4, 5});
}

// Keeps the pointers it is given, not copies, so they may be followed only while the model still
// holds its mesh.
class FakeMeshRenderer : public TMeshRenderSeam {
 public:
  void DrawIndexedMesh(const TMeshVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override {
    mVertices = vertices;
    mVertexCount = vertexCount;
    mIndices = indices;
    mIndexCount = indexCount;
    ++mDraws;
  }
  TRect GetViewport() override { return TRect(0, 0, 100, 100); }
  TMat4 GetProjectionMatrix() override { return TMat4(); }
  TMat4 GetWorldMatrix() override { return TMat4(); }
  TMat4 GetViewMatrix() override { return TMat4(); }

  const TMeshVertex* mVertices = nullptr;
  const u16* mIndices = nullptr;
  u32 mVertexCount = 0, mIndexCount = 0;
  int mDraws = 0;
};

class ModelTest : public TGraphicsTest {
 protected:
  void SetUp() override {
    TGraphicsTest::SetUp();
    SetMeshRenderSeam(&mRenderer);
  }
  void TearDown() override {
    // The seam points at a member of this fixture, so it has to be cleared before the fixture is
    // destroyed.
    SetMeshRenderSeam(nullptr);
    TGraphicsTest::TearDown();
  }
  FakeMeshRenderer mRenderer;
};

}  // namespace

TEST_F(ModelTest, VerticesAreFixedPointThousandths) {
  std::string mesh = BuildMesh({Vertex({1000, -500, 0, 0, 0, 1000, 250, 750}), Vertex({0, 0, 0, 0, 0, 0, 0, 0}),
                                Vertex({-32768, 32767, 1, 0, 0, 0, 0, 0})},
                               {0, 1, 2});
  // 4 bytes of tag, 4 of counts, 3 vertices * 16 and 3 indices * 2 make 62.
  EXPECT_EQ(mesh.size(), 62u);
  AddFile("tri.mesh", mesh);
  TModel model;
  ASSERT_TRUE(model.Init("tri.mesh"));
  ASSERT_EQ(model.GetVertexCount(), 3u);
  EXPECT_EQ(model.GetTriangleCount(), 1u);
  EXPECT_EQ(model.GetName(), TStr("tri.mesh"));
  const TMeshVertex& v = model.GetVertices()[0];
  EXPECT_FLOAT_EQ(v.position.x, 1.0f);
  EXPECT_FLOAT_EQ(v.position.y, -0.5f);
  EXPECT_FLOAT_EQ(v.position.z, 0.0f);
  EXPECT_FLOAT_EQ(v.normal.z, 1.0f);
  EXPECT_FLOAT_EQ(v.uv.x, 0.25f);
  EXPECT_FLOAT_EQ(v.uv.y, 0.75f);
  EXPECT_FLOAT_EQ(model.GetVertices()[2].position.x, -32.768f);
  EXPECT_FLOAT_EQ(model.GetVertices()[2].position.y, 32.767f);
  EXPECT_EQ(model.GetIndices()[2], 2);
}

TEST_F(ModelTest, BadNamesAndFilesFailAndHoldNoMesh) {
  std::string good = TwoLayers();
  AddFile("ship.MESH", good);
  AddFile("tag.mesh", "TRIX" + good.substr(4));
  // With three vertices the highest valid index is 2, so 3 is the first one out of range.
  AddFile("index.mesh", BuildMesh({Vertex({0, 0, 0, 0, 0, 0, 0, 0}), Vertex({0, 0, 0, 0, 0, 0, 0, 0}), Vertex({0, 0, 0, 0, 0, 0, 0, 0})}, {0, 1, 3}));
  AddFile("counts.mesh", BuildMesh({Vertex({0, 0, 0, 0, 0, 0, 0, 0})}, {0, 0, 0}, 60000, 60000));
  struct TCase {
    const char* name;
    const char* log;  // expected log text, or null for none
  } cases[] = {
      {"ship.MESH", nullptr},  // the extension test is case-sensitive
      {"missing.mesh", "TModel::Init: Failed to load missing.mesh"},
      {"tag.mesh", nullptr},
      {"index.mesh", "index.mesh has an index past its vertices"},
      {"counts.mesh", "counts.mesh is shorter than its counts"},
  };
  for (const TCase& c : cases) {
    TModel model;
    EXPECT_FALSE(model.Init(c.name)) << c.name;
    EXPECT_FALSE(model.IsLoaded()) << c.name;
    EXPECT_EQ(model.GetVertices(), nullptr) << c.name;
    EXPECT_EQ(model.GetTriangleCount(), 0u) << c.name;
    if (c.log) {
      EXPECT_NE(LogText().find(c.log), std::string::npos) << c.name << "\n" << LogText();
    }
  }
  // The file itself is a good mesh, refused for its name alone, and that refusal leaves nothing in
  // the log.
  EXPECT_EQ(LogText().find("ship.MESH"), std::string::npos);
  for (size_t n = 0; n < good.size(); ++n) {
    // The counts in the header fix how many bytes are needed, so every shorter prefix has to fail.
    AddFile("cut.mesh", good.substr(0, n));
    TModel model;
    ASSERT_FALSE(model.Init("cut.mesh")) << "cut at " << n;
  }
}

TEST_F(ModelTest, FailedReloadDropsTheOldMesh) {
  AddFile("a.mesh", TwoLayers());
  TModel model;
  ASSERT_TRUE(model.Init("a.mesh"));
  // The tag without counts makes the reload fail. The model must then be empty and not go on
  // showing its two old triangles.
  AddFile("a.mesh", "TRIS");
  model.Restore();
  EXPECT_FALSE(model.IsLoaded());
  model.Restore();  // nothing to reload from
  AddFile("a.mesh", TwoLayers());
  ASSERT_TRUE(model.Init("a.mesh"));
  model.Restore();
  EXPECT_EQ(model.GetTriangleCount(), 2u);
}

TEST_F(ModelTest, DrawHandsTheMeshToTheRenderer) {
  AddFile("a.mesh", TwoLayers());
  TModel model;
  model.Draw();
  EXPECT_EQ(mRenderer.mDraws, 0) << "no mesh yet";
  ASSERT_TRUE(model.Init("a.mesh"));
  model.Draw();
  EXPECT_EQ(mRenderer.mDraws, 1);
  // Equal pointers show that the model passes its own vertex array, without a copy.
  EXPECT_EQ(mRenderer.mVertices, model.GetVertices());
  EXPECT_EQ(mRenderer.mVertexCount, 6u);
  EXPECT_EQ(mRenderer.mIndexCount, 6u);
}

TEST_F(ModelTest, HitTestFindsTheNearestTriangleInsideTheSeededDistance) {
  AddFile("a.mesh", TwoLayers());
  TModel model;
  ASSERT_TRUE(model.Init("a.mesh"));
  // The distance goes both ways: on entry it is the farthest hit that counts, and after a hit it
  // holds the depth found.
  f32 distance = 1000.0f;
  TVec3 hit;
  // In the 100 x 100 viewport, pixel (50, 50) is the centre, where the two layers overlap.
  ASSERT_TRUE(model.HitTest(50, 50, &distance, &hit));
  EXPECT_NEAR(distance, 3.0f, 1e-4);
  EXPECT_NEAR(hit.z, 3.0f, 1e-4);

  // Both layers, at 3 and 5, lie beyond 2. The call fails and must leave distance and hit as they
  // were; a changed 9 would give a stray write away.
  distance = 2.0f;
  hit = TVec3(9, 9, 9);
  EXPECT_FALSE(model.HitTest(50, 50, &distance, &hit));
  EXPECT_FLOAT_EQ(distance, 2.0f);
  EXPECT_FLOAT_EQ(hit.x, 9.0f);

  EXPECT_TRUE(model.HitTest(50, 50, nullptr, &hit)) << "without a distance every hit counts";
  EXPECT_FALSE(model.HitTest(0, 0, nullptr, &hit)) << "the corner misses both";
}

TEST_F(ModelTest, GetCachesWhileTheModelLives) {
  TAssetManager cache;
  SetAssetManager(&cache);
  AddFile("a.mesh", TwoLayers());
  std::shared_ptr<TModel> first = TModel::Get("a.mesh");
  ASSERT_TRUE(first);
  // The same pointer comes back because first still holds the model.
  EXPECT_EQ(TModel::Get("a.mesh"), first);
  // Going back from a base asset checks its class: the model's own pointer gives the model, while
  // null and a plain TAsset give null.
  EXPECT_EQ(AssetToModel(first.get()), first);
  EXPECT_EQ(AssetToModel(nullptr), nullptr);
  TAsset plain;
  EXPECT_EQ(AssetToModel(&plain), nullptr);
  EXPECT_FALSE(TModel::Get("b.mesh"));
  EXPECT_EQ(cache.Find("b.mesh"), nullptr) << "failures are not recorded";
  EXPECT_STREQ(first->GetClassName(), "TModel");
  EXPECT_TRUE(first->IsA(TAsset::ClassId()));
}
