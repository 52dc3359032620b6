// Value types, codes and enumerations of our DirectDraw/Direct3D stand-in. The names are the ones
// the demo's code uses; the numeric values are our own.
#pragma once

#include <cstdint>

#include "platform/raster/stage_count.h"
#include "platform/win32/win32.h"

using HRESULT = int32_t;
using D3DCOLOR = uint32_t;  // 0xAARRGGBB
using D3DVALUE = float;

// The sign alone decides, so a positive code such as 1 counts as success alongside 0.
constexpr bool Succeeded(HRESULT r) { return r >= 0; }
constexpr bool Failed(HRESULT r) { return r < 0; }
#define SUCCEEDED(r) ((r) >= 0)
#define FAILED(r) ((r) < 0)

constexpr HRESULT DD_OK = 0;
constexpr HRESULT D3D_OK = 0;
// A callback's answer is not an error code: 0 means stop, though 0 is also DD_OK. A callback that
// ends by returning DD_OK therefore ends the enumeration after its first entry. The enumerators
// compare only with the cancel value, so any other answer continues.
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;
// Errors must stay below zero for FAILED to see them, and distinct so that a caller can tell one
// cause from another.
constexpr HRESULT DDERR_GENERIC = -1;
constexpr HRESULT DDERR_INVALIDPARAMS = -2;
constexpr HRESULT DDERR_OUTOFMEMORY = -3;
constexpr HRESULT DDERR_UNSUPPORTED = -4;
constexpr HRESULT DDERR_SURFACELOST = -5;
constexpr HRESULT DDERR_WASSTILLDRAWING = -6;
constexpr HRESULT DDERR_INVALIDMODE = -7;
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = -8;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = -9;
constexpr HRESULT DDERR_NOTFOUND = -10;
constexpr HRESULT DDERR_NOZBUFFERHW = -11;
constexpr HRESULT DDERR_NOTLOCKED = -12;
constexpr HRESULT DDERR_SURFACEBUSY = -13;
constexpr HRESULT D3DERR_SCENE_IN_SCENE = -20;
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = -21;
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = -22;
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = -23;
constexpr HRESULT D3DERR_NOHARDWARE = -24;  // the hardware kind is not offered by this display

// Identifies a device kind (HAL or RGB emulation) or an interface.
struct GUID {
  uint32_t value;
  friend bool operator==(const GUID& a, const GUID& b) { return a.value == b.value; }
};
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
// CreateDevice and EnumZBufferFormats accept these two kinds and refuse other values. The
// comparison is by value, so a copy works as well as the constant itself.
inline constexpr GUID IID_IDirect3DHALDevice{0x48414C00};
inline constexpr GUID IID_IDirect3DRGBDevice{0x52474200};

// Pixel format record (32 bytes, as the texture manager copies it).
struct DDPIXELFORMAT {
  DWORD size;
  DWORD flags;
  DWORD fourCC;
  DWORD rgbBitCount;  // also the depth bit count for depth formats
  DWORD rBitMask;     // also the depth mask for depth formats
  DWORD gBitMask;
  DWORD bBitMask;
  DWORD rgbAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;

struct DDSCAPS2 {
  DWORD caps;
  DWORD caps2;
  DWORD caps3;
  DWORD caps4;
};

// Each capability is one bit, so they combine with | and are tested with &. The list is not in
// numeric order (0x800 stands after 0x2000), so look through all of it before taking a bit for a
// new one.
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;

// One record serves as request, filter and answer. The flags say which fields count, so a caller
// sets the DDSD_ bit as well as the field: a width without DDSD_WIDTH is ignored in a mode filter,
// and makes CreateSurface refuse a surface other than the primary.
struct DDSURFACEDESC2 {
  DWORD size;
  DWORD flags;
  DWORD height;
  DWORD width;
  LONG pitch;  // bytes from one row to the next; set by Lock and GetSurfaceDesc
  DWORD backBufferCount;
  DWORD refreshRate;
  void* surface;  // set by Lock
  DDPIXELFORMAT pixelFormat;
  DDSCAPS2 caps;
};

constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_REFRESHRATE = 0x00020000;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

// EnumDisplayModes flags.
constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;

// Flip and Blt flags.
constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;

// Palettes.
struct PALETTEENTRY {
  // Red comes first in memory, while a D3DCOLOR on a little-endian machine has blue first, so an
  // entry cannot be copied over a colour unchanged.
  BYTE red;
  BYTE green;
  BYTE blue;
  BYTE flags;
};
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

// Viewport.
struct D3DVIEWPORT2 {
  DWORD size;
  DWORD x;
  DWORD y;
  DWORD width;
  DWORD height;
  D3DVALUE clipX;
  D3DVALUE clipY;
  D3DVALUE clipWidth;
  D3DVALUE clipHeight;
  D3DVALUE minZ;
  D3DVALUE maxZ;
};

struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;

// Vertices.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
// 0x004 | 0x040 | 0x080 | 0x100 gives 0x1c4. The device compares the whole value, so a format
// lacking one of these parts is refused.
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD D3DFVF_TLVERTEX2 = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
static_assert(D3DFVF_TLVERTEX2 == 0x2c4);

// The field order is the layout of the caller's vertex buffer: the device copies bytes straight
// into this struct, so moving a field would misread the vertices.
struct D3DTLVERTEX {
  D3DVALUE sx, sy, sz, rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

// The first 32 bytes match D3DTLVERTEX; the second texture pair follows at offset 32 and brings
// the step between vertices to 40.
struct D3DTLVERTEX2 {
  D3DVALUE sx, sy, sz, rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
  D3DVALUE tu2, tv2;
};
static_assert(sizeof(D3DTLVERTEX2) == 40);

// Six vertices make two triangles as a list, but four as a strip or a fan.
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Render states. Every state the device keeps is listed here; kRenderStateCount bounds them.
enum D3DRENDERSTATETYPE : DWORD {
  // Numbered from 0 without gaps, because the value indexes the device's array of states. A new
  // state goes before the count, now 15, which the device checks before indexing.
  D3DRENDERSTATE_ZENABLE = 0,
  D3DRENDERSTATE_FILLMODE,
  D3DRENDERSTATE_SHADEMODE,
  D3DRENDERSTATE_ZWRITEENABLE,
  D3DRENDERSTATE_SRCBLEND,
  D3DRENDERSTATE_DESTBLEND,
  D3DRENDERSTATE_TEXTUREMAPBLEND,
  D3DRENDERSTATE_CULLMODE,
  D3DRENDERSTATE_ZFUNC,
  D3DRENDERSTATE_DITHERENABLE,
  D3DRENDERSTATE_ALPHABLENDENABLE,
  D3DRENDERSTATE_SPECULARENABLE,
  D3DRENDERSTATE_WRAPU,
  D3DRENDERSTATE_WRAPV,
  D3DRENDERSTATE_WRAP0,
  kRenderStateCount
};

enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS,
  D3DCMP_EQUAL,
  D3DCMP_LESSEQUAL,
  D3DCMP_GREATER,
  D3DCMP_NOTEQUAL,
  D3DCMP_GREATEREQUAL,
  D3DCMP_ALWAYS,
};
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE,
  D3DBLEND_SRCCOLOR,
  D3DBLEND_INVSRCCOLOR,
  D3DBLEND_SRCALPHA,
  D3DBLEND_INVSRCALPHA,
};
enum D3DTEXTUREBLEND : DWORD {
  D3DTBLEND_MODULATE = 2,
  D3DTBLEND_MODULATEALPHA = 4,
  D3DTBLEND_ADD = 7,
};
constexpr DWORD D3DWRAP_U = 0x1;
constexpr DWORD D3DWRAP_V = 0x2;

// Texture stage states.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
  // Also an array index, within one texture stage, so the same rule of no gaps and the count last
  // holds here.
  D3DTSS_COLOROP = 0,
  D3DTSS_COLORARG1,
  D3DTSS_COLORARG2,
  D3DTSS_ALPHAOP,
  D3DTSS_ALPHAARG1,
  D3DTSS_ALPHAARG2,
  D3DTSS_TEXCOORDINDEX,
  D3DTSS_ADDRESS,
  D3DTSS_MINFILTER,
  D3DTSS_MAGFILTER,
  kStageStateCount
};

enum D3DTEXTUREOP : DWORD {
  // Numbered on from 1, so MODULATE is 4 and ADD is 6; an entry inserted in the middle shifts the
  // values after it.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1,
  D3DTOP_SELECTARG2,
  D3DTOP_MODULATE,
  D3DTOP_MODULATE2X,
  D3DTOP_ADD,
};
// Texture arguments.
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;

// Clamp is 3, not 2, so these values cannot serve as consecutive table indices.
enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
enum D3DTEXTUREMAGFILTER : DWORD { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
