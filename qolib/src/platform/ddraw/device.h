// Inside the Direct3D stand-in: Direct3D and the software device. Not for engine code.
#pragma once

#include <map>
#include <vector>

#include "platform/ddraw/alphaquads.h"
#include "platform/ddraw/d3d.h"
#include "platform/ddraw/ddinternal.h"
#include "platform/ddraw/d3d_test_config.h"
#include "platform/ddraw/raster.h"
#include "platform/ddraw/rastersums.h"

TQoFaultTable& QoD3DFaults();
inline HRESULT QoD3DFault(TQoD3DCall call) { return QoD3DFaults().Take(int(call)); }
void QoD3DCountTriangles(D3DPRIMITIVETYPE type, DWORD count);

class TQoDirect3D final : public IDirect3D7 {
 public:
  explicit TQoDirect3D(TQoDirectDraw* owner);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) override;
  HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface7* target, IDirect3DDevice7** out) override;
  HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override;
  HRESULT EvictManagedTextures() override;

  TQoDirectDraw* Owner() const { return mOwner; }
  // The description of an offered device; false when the profile offers none of that kind.
  bool Describe(const GUID& device, D3DDEVICEDESC7* desc) const;

 private:
  ~TQoDirect3D() override;
  std::atomic<ULONG> mRefs{1};
  TQoDirectDraw* mOwner;
};

class TQoDevice final : public IDirect3DDevice7 {
 public:
  TQoDevice(TQoDirect3D* d3d, const D3DDEVICEDESC7& desc, TQoSurface* target);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetCaps(D3DDEVICEDESC7* desc) override;
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT GetDirect3D(IDirect3D7** out) override;
  HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD flags) override;
  HRESULT GetRenderTarget(IDirectDrawSurface7** out) override;
  HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override;
  HRESULT SetViewport(D3DVIEWPORT7* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT7* viewport) override;
  HRESULT SetMaterial(D3DMATERIAL7* material) override;
  HRESULT GetMaterial(D3DMATERIAL7* material) override;
  HRESULT SetLight(DWORD index, D3DLIGHT7* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT7* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enabled) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, DWORD flags) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD vertexCount, WORD* indices,
                               DWORD indexCount, DWORD flags) override;
  HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** out) override;
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;

  const D3DDEVICEDESC7& Desc() const { return mDesc; }
  // Draws the triangle lists held back (see Draw): on this thread when they are small,
  // else as sums or in bands on the threads.
  void DrawDeferred();

 private:
  struct TLight {
    D3DLIGHT7 light{};
    bool set = false;
    bool enabled = false;
  };
  // A vertex after transformation: clip-space position and attributes.
  struct TClipVertex {
    float x, y, z, w;
    float attr[kAttrCount];
  };

  ~TQoDevice() override;
  HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
               DWORD indexCount);
  bool BuildState(TQoRasterState* state) const;
  // Transforms the vertices and finds their screen positions, in `parts` runs of the
  // vertices on the drawing threads at once.
  // They are stored from mVertices[base] on; where they fall on screen is added to
  // `reach` when given.
  void ProcessVertices(DWORD fvf, const void* vertices, DWORD count, int parts, DWORD base, TQoReach* reach);
  // The vertices [from, to) of mVertices, read from vertices[from - base], by the matrix
  // m (world, view and projection).
  void TransformVertices(DWORD fvf, const void* vertices, const D3DMATRIX& m, DWORD from, DWORD to, DWORD base);
  // The same for lit vertices (D3DFVF_LVERTEX), four lanes at once.
  void TransformLitVertices(const void* vertices, const D3DMATRIX& m, DWORD from, DWORD to, DWORD base);
  void ScreenPositions(DWORD from, DWORD to);
  // Both only read the device, so bands on several threads may call them at once.
  void DrawTriangle(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b, const TClipVertex& c) const;
  // The triangles (a, b, c) and (a, c, d) drawn at once when they form a convex quad on
  // screen; false when they do not (nothing drawn).
  bool DrawQuad(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b, const TClipVertex& c,
                const TClipVertex& d) const;
  // The set-up of DrawQuad alone, for bands to share; false as DrawQuad.
  bool PlanQuad(const TQoRasterState& st, const TClipVertex& a, const TClipVertex& b, const TClipVertex& c,
                const TClipVertex& d, TQoQuadPlan* plan) const;
  // The pair of triangles (a, b, c) (d, e, f) of a list, of the given TPairKind, set up
  // as a quad (d is a or b); false as PlanQuad, or when they do not pair.
  bool PlanPair(const TQoRasterState& st, uint32_t kind, const TClipVertex& a, const TClipVertex& b,
                const TClipVertex& c, const TClipVertex& e, const TClipVertex& f, TQoQuadPlan* plan) const;
  // The primitives [from, to) of the lists held back, in their order, on this thread; the
  // pixels they reach added to `reach` when given.
  void DrawHeld(const TQoRasterState& st, size_t from, size_t to, TQoReach* reach) const;
  // The lists held back, when their draws only add to the target: runs of them drawn
  // whole into an image for each thread, the images then added into the target. False,
  // with nothing drawn, when there is no memory for the images.
  bool DrawSums(int threads);
  // The lists held back in bands of rows, each band drawing its rows of every primitive
  // that reaches them, in order.
  void DrawInBands(int bands);
  TQoRasterVertex Project(const TClipVertex& v) const;
  void ProjectTo(const TClipVertex& v, TQoRasterVertex* out) const;
  void ProjectXY(const TClipVertex& v, float* x, float* y) const;  // the screen position alone
  // The viewport's place, half size and depth range, from which untransformed vertices
  // find theirs.
  struct TScreenMap {
    float left, top, halfWidth, halfHeight;
    float nearZ, depthZ;
  };
  TScreenMap ScreenMap() const;
  void ProjectTo(const TClipVertex& v, const TScreenMap& map, TQoRasterVertex* out) const;
  static void ProjectXY(const TClipVertex& v, const TScreenMap& map, float* x, float* y);
  // The triangles crossing each clip row, by the vertices' screen rows (a triangle whose
  // rows are unknown counts on every row): the work that bands share out.
  // The screen area of the triangles, those cut at the near plane left out.
  double ScreenArea(D3DPRIMITIVETYPE type, DWORD count, const WORD* indices) const;
  std::vector<uint32_t> RowWeights(const TQoRasterState& st, D3DPRIMITIVETYPE type, DWORD count,
                                   const WORD* indices) const;
  void ResetViewport();

  std::atomic<ULONG> mRefs{1};
  TQoDirect3D* mD3D;
  D3DDEVICEDESC7 mDesc;
  TQoSurface* mTarget;
  TQoSurface* mTextures[D3D_MAXTEXTURESTAGES] = {};
  DWORD mRenderStates[D3D_MAXRENDERSTATES] = {};
  DWORD mStageStates[D3D_MAXTEXTURESTAGES][D3D_MAXTEXTURESTAGESTATES] = {};
  D3DMATRIX mWorld, mView, mProjection;
  D3DVIEWPORT7 mViewport{};
  D3DMATERIAL7 mMaterial{};
  std::map<DWORD, TLight> mLights;
  bool mInScene = false;
  bool mTransformed = false;  // the vertices being drawn are already in screen space
  std::vector<TClipVertex> mVertices;  // the first mVertexCount are the lists' being drawn
  size_t mVertexCount = 0;
  // Each vertex's screen row position, NaN where it is not known before clipping: lets a
  // band pass over primitives that lie wholly above or below it.
  std::vector<float> mScreenX, mScreenY;
  // A triangle list cut into runs of primitives, each run set up on its own thread:
  // quads planned once (plan >= 0) and lone triangles (plan < 0) from index `first`,
  // each with the clip rows [top, bottom) it may reach.
  struct TPlannedPrimitive {
    uint32_t first;  // the place of its first vertex in the lists held back
    int32_t plan;
    int32_t top, bottom;  // the clip rows it reaches
    int64_t rowWork;      // the work it brings each of them
  };
  struct TPlannedRun {
    std::vector<TQoQuadPlan> plans;  // the first `planned` are this draw's
    size_t planned = 0;
    std::vector<TPlannedPrimitive> primitives;  // in the list's order
  };
  std::vector<TPlannedRun> mPlannedRuns;  // kept between draws for their storage
  // Large triangle lists drawn one after another with nothing changed between them are
  // held back and drawn together, in one pass in bands: a frame of many batches then
  // waits for its slowest band once. Anything that changes what they draw with, or reads
  // or writes the surfaces, draws them first.
  struct TDeferred {
    bool active = false;
    TQoRasterState state;
    DWORD fvf = 0;
    int bands = 0;
    TQoSurface* held[3] = {};            // target, depth and texture, kept until drawn
    std::vector<uint32_t> vertexAt;      // the vertex of each place of the lists, in mVertices
    std::vector<uint32_t> primitives;    // place of the first vertex << 2 | TPairKind
    TQoReach reach;                      // where their vertices fall on screen
  };
  TDeferred mDeferred;
  TQoRasterSums mSums;  // kept between draws for their memory
  TQoAlphaQuads mAlphaQuads;  // of the texture last drawn, kept while its texels stay the same
};
