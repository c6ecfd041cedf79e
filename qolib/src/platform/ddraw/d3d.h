// Stand-in: the Direct3D 7 interface subset the engine calls, our own declarations.
// The device is a software rasteriser over DirectDraw surfaces in memory.
// Fault injection: d3d_test_config.h.
#pragma once

#include "platform/ddraw/ddraw.h"

// --- results ---
#define D3D_OK DD_OK
#define D3DERR_SURFACENOTINVIDMEM MAKE_DDHRESULT(747)
#define D3DERR_SCENE_IN_SCENE MAKE_DDHRESULT(760)
#define D3DERR_SCENE_NOT_IN_SCENE MAKE_DDHRESULT(761)
#define D3DERR_SCENE_BEGIN_FAILED MAKE_DDHRESULT(762)
#define D3DERR_SCENE_END_FAILED MAKE_DDHRESULT(763)
#define D3DERR_INVALIDVERTEXTYPE MAKE_DDHRESULT(2049)
#define D3DERR_INVALIDPRIMITIVETYPE MAKE_DDHRESULT(2048)
#define D3DERR_VIEWPORTHASNODEVICE MAKE_DDHRESULT(2053)
#define D3DERR_LIGHT_SET_FAILED MAKE_DDHRESULT(750)
#define D3DERR_ZBUFFER_NOTPRESENT MAKE_DDHRESULT(769)
// Has the same value as E_INVALIDARG, so a caller can't tell the two errors apart by code.
#define D3DERR_INVALIDCALL E_INVALIDARG
#define D3DENUMRET_CANCEL DDENUMRET_CANCEL
#define D3DENUMRET_OK DDENUMRET_OK

// --- basic types ---
typedef float D3DVALUE;
// Packed as 0xAARRGGBB: 0x80FF0000 is red at about half alpha.
typedef DWORD D3DCOLOR;

struct D3DVECTOR {
  float x, y, z;
};
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DRECT {
  LONG x1, y1, x2, y2;
};
// Elements are named row first, and points are row vectors multiplied from the left. A translation
// therefore sits in _41, _42 and _43, and in a product of matrices the left one is applied first.
struct D3DMATRIX {
  float _11, _12, _13, _14;
  float _21, _22, _23, _24;
  float _31, _32, _33, _34;
  float _41, _42, _43, _44;
};
// The rectangle is in pixels of the render target, and dvMinZ to dvMaxZ is the depth range that
// projected z is mapped to, normally 0 to 1. Projected y points up and screen y down: with 640 x
// 480 at the origin, (-1, 1) lands on pixel corner (0, 0) and (1, -1) on (640, 480).
struct D3DVIEWPORT7 {
  DWORD dwX;
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  float dvMinZ;
  float dvMaxZ;
};
struct D3DMATERIAL7 {
  D3DCOLORVALUE diffuse;
  D3DCOLORVALUE ambient;
  D3DCOLORVALUE specular;
  D3DCOLORVALUE emissive;
  float power;
};

enum D3DLIGHTTYPE { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
// Which fields count depends on dltType: a directional light has no use for position, range or
// attenuation, and the cone angles matter to spotlights alone. Attenuation at distance d is 1 /
// (a0 + a1 * d + a2 * d * d), so factors 0, 1, 0 leave a quarter of the light at distance 4.
// dvTheta is the inner and dvPhi the outer cone angle, both in radians.
struct D3DLIGHT7 {
  D3DLIGHTTYPE dltType;
  D3DCOLORVALUE dcvDiffuse;
  D3DCOLORVALUE dcvSpecular;
  D3DCOLORVALUE dcvAmbient;
  D3DVECTOR dvPosition;
  D3DVECTOR dvDirection;
  float dvRange;
  float dvFalloff;
  float dvAttenuation0;
  float dvAttenuation1;
  float dvAttenuation2;
  float dvTheta;
  float dvPhi;
};

// --- the three 32-byte vertex records ---
struct D3DVERTEX {  // untransformed, with normal
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
struct D3DLVERTEX {  // untransformed, lit
  float x, y, z;
  // Keeps the colours at the offsets the vertex format expects and fills the record up to 32
  // bytes: 12 of position, 4 here, 8 of colours and 8 of texture coordinates.
  DWORD dwReserved;
  D3DCOLOR color;
  D3DCOLOR specular;
  float tu, tv;
};
struct D3DTLVERTEX {  // transformed: screen position and reciprocal w
  float sx, sy, sz;
  // Lets texture coordinates be interpolated with correct perspective. Flat screen-space quads can
  // use the same value, such as 1, at each corner.
  float rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  float tu, tv;
};
static_assert(sizeof(D3DVERTEX) == 32 && sizeof(D3DLVERTEX) == 32 && sizeof(D3DTLVERTEX) == 32,
              "vertex records are 32 bytes");

#define D3DFVF_XYZ 0x002u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_RESERVED1 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
// Not a plain flag but the number 1 in the field that counts texture coordinate sets, which starts
// at bit 8.
#define D3DFVF_TEX1 0x100u
// The three combined formats match the three records above. This one is XYZ, NORMAL and TEX1:
// 0x002 + 0x010 + 0x100.
#define D3DFVF_VERTEX 0x112u
// XYZ, RESERVED1, DIFFUSE, SPECULAR and TEX1: 0x002 + 0x020 + 0x040 + 0x080 + 0x100. The reserved
// bit stands for dwReserved; without it the colours would be looked for 4 bytes too early.
#define D3DFVF_LVERTEX 0x1E2u
// XYZRHW, DIFFUSE, SPECULAR and TEX1: 0x004 + 0x040 + 0x080 + 0x100. XYZRHW marks the positions as
// already on screen, so transform and lighting are skipped.
#define D3DFVF_TLVERTEX 0x1C4u

// The type decides how many primitives a vertex count yields: six vertices make 2 triangles as a
// list, but 4 as a strip or a fan. In a strip every second triangle has its winding reversed,
// which culling has to allow for.
enum D3DPRIMITIVETYPE {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
  D3DPT_FORCE_DWORD = 0x7fffffff  // any 32-bit value a caller passes is a valid one to refuse
};

enum D3DTRANSFORMSTATETYPE {
  D3DTRANSFORMSTATE_WORLD = 1,
  D3DTRANSFORMSTATE_VIEW = 2,
  D3DTRANSFORMSTATE_PROJECTION = 3
};

#define D3DCLEAR_TARGET 0x1u
#define D3DCLEAR_ZBUFFER 0x2u
#define D3DCLEAR_STENCIL 0x4u

// --- render states ---
enum D3DRENDERSTATETYPE {
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_LASTPIXEL = 16,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_ZBIAS = 47,
  D3DRENDERSTATE_STENCILENABLE = 52,
  D3DRENDERSTATE_TEXTUREFACTOR = 60,
  // First of eight states, one for each texture coordinate set: set n uses 128 + n, so the last is
  // 135, just below D3DRENDERSTATE_CLIPPING.
  D3DRENDERSTATE_WRAP0 = 128,
  D3DRENDERSTATE_CLIPPING = 136,
  D3DRENDERSTATE_LIGHTING = 137,
  D3DRENDERSTATE_EXTENTS = 138,
  D3DRENDERSTATE_AMBIENT = 139,
  D3DRENDERSTATE_FOGVERTEXMODE = 140,
  D3DRENDERSTATE_COLORVERTEX = 141,
  D3DRENDERSTATE_LOCALVIEWER = 142,
  D3DRENDERSTATE_NORMALIZENORMALS = 143,
  D3DRENDERSTATE_COLORKEYBLENDENABLE = 144,
  D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
  D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
  D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
  D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
  D3DRENDERSTATE_VERTEXBLEND = 151,
  D3DRENDERSTATE_CLIPPLANEENABLE = 152
};
// Enough entries for a table indexed by state number: the largest state declared above is 152.
#define D3D_MAXRENDERSTATES 256u

// Factors for source * SRCBLEND + destination * DESTBLEND. With SRCALPHA and INVSRCALPHA, a source
// of 200 at alpha 0.25 over 100 gives 50 + 75 = 125. The two BOTH values are meant for the source
// state and override the destination factor as well.
enum D3DBLEND {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13
};
// The new value is on the left: LESS passes when the incoming depth is below the stored one, or
// the pixel's alpha below the reference. Value minus 1 is a set of bits, 1 for less, 2 for equal
// and 4 for greater: LESSEQUAL is 4, and 4 - 1 = 1 + 2.
enum D3DCMPFUNC {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8
};
// Names the winding that is dropped, not the one that is kept.
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DSHADEMODE { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DANTIALIASMODE { D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTINDEPENDENT = 2 };
// Where lighting takes a material colour from: the material itself, the vertex's diffuse colour
// (COLOR1) or its specular colour (COLOR2).
enum D3DMATERIALCOLORSOURCE { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
#define D3DZB_FALSE 0u
#define D3DZB_TRUE 1u

// --- texture stage states ---
enum D3DTEXTURESTAGESTATETYPE {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  // Sets the addressing of both directions at once; the two states after it set u and v
  // separately.
  D3DTSS_ADDRESS = 12,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20,
  D3DTSS_MAXANISOTROPY = 21
};
#define D3D_MAXTEXTURESTAGESTATES 32u
#define D3D_MAXTEXTURESTAGES 8u

// How a stage combines its two arguments, with channels taken as 0 to 1. MODULATE2X of 0.5 and
// 0.75 gives 0.75, and ADDSIGNED is a + b - 0.5. DISABLE as the colour operation ends the cascade,
// so later stages have no effect. The numbers skip 9, so they can't index a dense table of these
// names.
enum D3DTEXTUREOP {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_SUBTRACT = 10
};
// The low four bits pick the source, and the two modifiers below are or'ed on top. 0x32 masks to
// 2, the texture, and its modifiers make the argument one minus the texture's alpha.
#define D3DTA_SELECTMASK 0x0000000Fu
#define D3DTA_DIFFUSE 0x00000000u
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u

// What a coordinate outside 0 to 1 reads. For u = 1.25, WRAP reads at 0.25, MIRROR at 0.75, CLAMP
// at the edge texel and BORDER gives the border colour.
enum D3DTEXTUREADDRESS {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4
};
enum D3DTEXTUREMAGFILTER { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
// Numbered differently from the two filters above because NONE comes first: point is 2 here but 1
// there, so values can't be passed from one kind to another.
enum D3DTEXTUREMIPFILTER { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// --- device description ---
#define D3DDEVCAPS_TEXTUREVIDEOMEMORY 0x00000200u
#define D3DDEVCAPS_DRAWPRIMTLVERTEX 0x00000400u
#define D3DDEVCAPS_SEPARATETEXTUREMEMORIES 0x00004000u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000u
#define D3DPSHADECAPS_COLORGOURAUDRGB 0x00000008u
#define D3DPSHADECAPS_SPECULARGOURAUDRGB 0x00000200u
#define D3DPTEXTURECAPS_PERSPECTIVE 0x00000001u
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_ALPHA 0x00000004u
#define D3DPTEXTURECAPS_SQUAREONLY 0x00000020u

// Fourteen DWORDs, 56 bytes. The description below holds it twice, so a change here shifts the
// fields behind it by double the amount.
struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
  DWORD dwStippleWidth;
  DWORD dwStippleHeight;
};

struct D3DDEVICEDESC7 {
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMinTextureWidth;
  DWORD dwMinTextureHeight;
  DWORD dwMaxTextureWidth;
  DWORD dwMaxTextureHeight;
  DWORD dwMaxTextureRepeat;
  // D3DXCreateTexture takes 0 to mean that there is no limit.
  DWORD dwMaxTextureAspectRatio;
  DWORD dwMaxAnisotropy;
  float dvGuardBandLeft;
  float dvGuardBandTop;
  float dvGuardBandRight;
  float dvGuardBandBottom;
  float dvExtentsAdjust;
  DWORD dwStencilCaps;
  DWORD dwFVFCaps;
  DWORD dwTextureOpCaps;
  WORD wMaxTextureBlendStages;
  WORD wMaxSimultaneousTextures;
  DWORD dwMaxActiveLights;
  float dvMaxVertexW;
  GUID deviceGUID;
  WORD wMaxUserClipPlanes;
  WORD wMaxVertexBlendMatrices;
  DWORD dwVertexProcessingCaps;
  DWORD dwReserved1;
  DWORD dwReserved2;
  DWORD dwReserved3;
  DWORD dwReserved4;
};
static_assert(sizeof(D3DDEVICEDESC7) == 236, "D3DDEVICEDESC7 is dumped as 236 bytes");

class IDirect3DDevice7;

// Called once for each device; returning D3DENUMRET_OK goes on to the next and D3DENUMRET_CANCEL
// stops. The context pointer is the caller's own and is passed through.
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK7)(char* description, char* name,
                                             D3DDEVICEDESC7* desc, void* context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, void* context);

class IDirect3D7 : public IUnknown {
 public:
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) = 0;
  // By the COM rule the device comes back with a reference that the caller must release.
  virtual HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface7* target,
                               IDirect3DDevice7** out) = 0;
  virtual HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     void* context) = 0;
  virtual HRESULT EvictManagedTextures() = 0;
};
typedef IDirect3D7* LPDIRECT3D7;

class IDirect3DDevice7 : public IUnknown {
 public:
  virtual HRESULT GetCaps(D3DDEVICEDESC7* desc) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
  // Drawing belongs between BeginScene and EndScene, and scenes don't nest; the D3DERR_SCENE codes
  // report calls out of order.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Adds a reference to the object it returns, so each successful call needs a Release, as in
  // D3DXCreateTexture.
  virtual HRESULT GetDirect3D(IDirect3D7** out) = 0;
  virtual HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD flags) = 0;
  virtual HRESULT GetRenderTarget(IDirectDrawSurface7** out) = 0;
  // A count of 0 with null rectangles clears the whole viewport. The flags choose which of colour,
  // depth and stencil are written; values for the others are ignored.
  virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(D3DVIEWPORT7* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT7* viewport) = 0;
  virtual HRESULT SetMaterial(D3DMATERIAL7* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL7* material) = 0;
  virtual HRESULT SetLight(DWORD index, D3DLIGHT7* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT7* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enabled) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // The count is of vertices, not primitives, and fvf must describe the layout at vertices, since
  // the pointer carries no type.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count,
                                DWORD flags) = 0;
  // Indices are 16 bits wide, so one call can reach no vertex beyond number 65535.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices,
                                       DWORD vertexCount, WORD* indices, DWORD indexCount,
                                       DWORD flags) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** out) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD value) = 0;
};
typedef IDirect3DDevice7* LPDIRECT3DDEVICE7;

extern const GUID IID_IDirect3D7;
extern const GUID IID_IDirect3DRGBDevice;     // the software device
extern const GUID IID_IDirect3DHALDevice;     // hardware rasterisation
extern const GUID IID_IDirect3DTnLHalDevice;  // hardware transform and lighting
