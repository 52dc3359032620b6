// Our DirectDraw / Direct3D object model: the interfaces the demo's renderer walks through, drawn
// by one of two backends behind one seam (backend.h): the software rasterizer or OpenGL. Reference
// counted; Release() frees an object when its count reaches 0.
#pragma once

#include "platform/d3d/d3d_types.h"

// Declared ahead because the interfaces name one another in their signatures before they are
// defined.
struct IDirectDraw;
struct IDirectDraw4;
struct IDirectDrawSurface4;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
struct IDirect3D3;
struct IDirect3DDevice3;
struct IDirect3DViewport3;
struct IDirect3DTexture2;

using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* mode, void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);

struct IUnknownLike {
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;

 protected:
  // Protected, so outside code cannot delete an object through an IUnknownLike pointer and has to
  // give up its reference with Release. Virtual, so that deleting through a base pointer within
  // the hierarchy still runs the full destructor.
  virtual ~IUnknownLike() = default;
};

struct IDirectDraw : IUnknownLike {
  // Takes no interface identifier, unlike COM: the type of out settles which interface is asked
  // for. The chain runs from IDirectDraw to IDirectDraw4 to IDirect3D3, which creates devices and
  // viewports.
  virtual HRESULT QueryInterface(IDirectDraw4** out) = 0;
};

struct IDirectDraw4 : IUnknownLike {
  virtual HRESULT QueryInterface(IDirect3D3** out) = 0;
  // The callback is a plain function pointer and cannot capture anything, so context is how a
  // caller gets its own state into it.
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                 DWORD flags) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* mode) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** out,
                                void* outer) = 0;
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, void* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                void* outer) = 0;
};

// One type serves for flip chains, render targets and texture images alike; CreateDevice takes one
// as its target, and QueryInterface leads to its texture.
struct IDirectDrawSurface4 : IUnknownLike {
  virtual HRESULT QueryInterface(IDirect3DTexture2** out) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) = 0;
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* description) = 0;
  // By DirectDraw's contract the pointer and pitch written to the description hold until Unlock.
  // Step from row to row by the pitch, which can be larger than the width times the pixel size.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, void* event) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  virtual HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) = 0;
  // Stretching copy (nearest-neighbour) of srcRect of source into destRect of this surface; null
  // rectangles mean the whole surface.
  virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* srcRect, DWORD flags,
                      void* effects) = 0;
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Restore() = 0;
};

struct IDirectDrawClipper : IUnknownLike {
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
};

struct IDirectDrawPalette : IUnknownLike {
  // The range starts at index base, and entries must have room for count elements: base 16 with
  // count 8 covers 16 to 23.
  virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* entries) = 0;
};

struct IDirect3D3 : IUnknownLike {
  virtual HRESULT EnumZBufferFormats(REFCLSID deviceKind, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     void* context) = 0;
  virtual HRESULT CreateDevice(REFCLSID deviceKind, IDirectDrawSurface4* target,
                               IDirect3DDevice3** out, void* outer) = 0;
  virtual HRESULT CreateViewport(IDirect3DViewport3** out, void* outer) = 0;
};

// Created by IDirect3D3 but used through a device: by Direct3D's rules it is added with
// AddViewport before SetCurrentViewport can select it.
struct IDirect3DViewport3 : IUnknownLike {
  virtual HRESULT SetViewport2(D3DVIEWPORT2* viewport) = 0;
  virtual HRESULT GetViewport2(D3DVIEWPORT2* viewport) = 0;
  // Flags choose what is cleared. The Clear of the Backend interface takes a colour and a depth
  // but has no stencil parameter.
  virtual HRESULT Clear2(DWORD rectCount, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                         DWORD stencil) = 0;
};

// Adds no methods. Being a separate type, it keeps a surface pointer from being passed to
// SetTexture by mistake; the pixels are reached through the surface.
struct IDirect3DTexture2 : IUnknownLike {};

// Works as a state machine: render states, stage states and textures are set by separate calls,
// and the draw calls carry only geometry, so the order of the calls matters.
struct IDirect3DDevice3 : IUnknownLike {
  virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                       DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                       DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
  // The vertices are untyped, so vertexFormat has to describe their true layout; the compiler
  // cannot catch a mismatch.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                DWORD vertexCount, DWORD flags) = 0;
  // Indices count from 0 and must stay below vertexCount: a quad as a triangle list takes 4
  // vertices and 6 indices, each from 0 to 3. Being 16 bits wide, they reach at most 65536
  // vertices.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                       DWORD vertexCount, WORD* indices, DWORD indexCount,
                                       DWORD flags) = 0;
};

// Creates the DirectDraw object on the default display driver (guid null).
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, void* outer);
