#pragma once
// The slice of the Windows graphics API the components call, on cairo image surfaces.
//
// Conventions, as GDI has them:
//  - Rectangles exclude their right and bottom edge; LineTo leaves out its last pixel; one-pixel lines sit on
//    pixel centres and every primitive but text is drawn without antialiasing.
//  - A device context maps logical coordinates to device coordinates (device = logical - window origin +
//    viewport origin). Clip regions are kept in device coordinates, so moving an origin does not move the clip;
//    ExcludeClipRect and IntersectClipRect take logical coordinates and convert them. GetClipBox answers in
//    logical coordinates.
//  - SaveDC pushes origins, clip, selected objects, colours, modes and the pen position; RestoreDC(dc, -1) pops
//    one level, RestoreDC(dc, n) returns to the state SaveDC answered n for.
//  - GDI objects (brushes, pens, fonts, bitmaps, regions) and device contexts live in one handle table that
//    keeps a type and a generation with each entry. A deleted, stale or mistyped handle is refused (calls
//    answer 0/false/nullptr), never followed. A DC whose selected object was deleted draws with the stock one.
//  - Text is UTF-8; lengths are in bytes (-1: up to the terminating zero).
// Everything here runs on the main thread only.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "vcl/graphics/color.h"
#include "vcl/graphics/types.h"

using BOOL = int;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Answers of GetClipBox and of the clip calls.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Raster operations of PatBlt, BitBlt and StretchBlt.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Mix modes of pens and brushes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles and hatches.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = 1;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// GetObjectType answers.
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_DC = 3;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;
constexpr int OBJ_REGION = 8;
constexpr int OBJ_MEMDC = 10;

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Text alignment (SetTextAlign).
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Font weights.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// Pitch bits of lfPitchAndFamily.
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

struct LOGFONT {
  LONG lfHeight = 0;  // < 0: the em in pixels; > 0: the cell height; 0: the default (11 px)
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 1;  // DEFAULT_CHARSET
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  std::string lfFaceName;  // UTF-8
};

struct LOGBRUSH {
  UINT lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  intptr_t lbHatch = 0;  // the hatch style, or the HBITMAP of a pattern brush
};

struct TEXTMETRIC {
  LONG tmHeight = 0;  // ascent + descent
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;  // tmHeight - em
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = FW_NORMAL;
};

// Device contexts.
HDC CreateCompatibleDC(HDC dc);  // a memory DC; a 1x1 bitmap until one is selected (fine for measuring)
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);  // the new depth (1, 2, ...), 0 on failure
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);  // 96 DPI everywhere

// Objects.
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // copies the bitmap's bits; the bitmap may be deleted afterwards
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lf);
// A bitmap of the given size: 1 bit per pixel (monochrome, rows of 16-bit words as Windows has them) or 32
// (0x00RRGGBB per pixel); `bits` may be null (black). Other depths answer nullptr.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);  // 32 bits, black
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the previously selected object; nullptr when refused
BOOL DeleteObject(HGDIOBJ object);             // stock objects are kept; true for them
int GetObjectType(HGDIOBJ object);             // 0 for a handle that is not alive
BOOL GetObject(HFONT font, LOGFONT* lf);
BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size);

// State.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);

// Coordinates.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* org);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// Clipping (region answers: NULLREGION, SIMPLEREGION, COMPLEXREGION, RGN_ERROR).
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);  // region in device coordinates, copied; nullptr removes the clip
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* rect);  // the clip's bounding box, logical coordinates
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);

// Drawing with the selected pen and brush.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC dc, POINT* pos);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the surface or the clip
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Blocks. PATINVERT XORs each pixel with the brush's colour at that pixel (a monochrome pattern's 0 bits take
// the text colour, its 1 bits the background colour), so doing it twice restores every byte.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, uint32_t rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                uint32_t rop);

// Text with the selected font, text colour and background mode.
BOOL TextOut(HDC dc, int x, int y, const char* text, int length);
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int length);
// Answers the height of the text drawn (or measured, with DT_CALCRECT, which also sets the rectangle's right
// and bottom and draws nothing).
int DrawText(HDC dc, const char* text, int length, RECT* rect, UINT format);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
BOOL GdiFlush();

namespace vcl {

// Extensions for the layers above (controls, bitmaps, tests); not part of the Windows API.

// A new opaque ARGB32 surface filled with `fill` (0x00BBGGRR): what DCs, bitmaps and PNGs expect (a surface
// straight from cairo is transparent black). Raises EOutOfResources when cairo cannot make it.
cairo_surface_t* CreateImageSurface(int width, int height, COLORREF fill);
// A DC that paints on `surface` (ARGB32, referenced while the DC lives), device (0, 0) at the surface's (0, 0).
HDC CreateSurfaceDC(cairo_surface_t* surface);
// Where the DC's device (0, 0) sits on the surface (a window's client origin on its form's backing store).
void SetDCDeviceOrigin(HDC dc, TPoint origin);
TPoint GetDCDeviceOrigin(HDC dc);
// The area the DC may ever touch, in device coordinates (a window's visible region); copied. Every clip is
// intersected with it. nullptr: the whole surface.
void SetDCVisibleRegion(HDC dc, const cairo_region_t* region);
// The surface the DC draws on now (a memory DC: its selected bitmap's). Not referenced for the caller.
cairo_surface_t* GetDCSurface(HDC dc);
// The control being painted, recorded with every drawing call in the draw list; kept by SaveDC/RestoreDC.
void SetDCPaintTarget(HDC dc, const void* control, const std::string& name);
// The TColor values behind the selected pen, brush and text colour, as a canvas asked for them (clNone: not
// known), recorded in the draw list as Requested; kept by SaveDC/RestoreDC. Selecting an object or setting the
// text colour through the bare calls makes that one unknown again.
void SetDCRequestedColors(HDC dc, TColor pen, TColor brush, TColor text);
// The clip as a region in device coordinates (a copy for the caller to destroy); nullptr for no clip.
cairo_region_t* GetDCClipRegion(HDC dc);

// A bitmap over an existing ARGB32 surface (referenced), and the surface of a bitmap (not referenced).
HBITMAP CreateSurfaceBitmap(cairo_surface_t* surface);
cairo_surface_t* GetBitmapSurface(HBITMAP bitmap);

// Batched solid fills on this thread while an object of this class lives (scopes nest). Plain solid fills
// (FillRect and its kin with the copy mix) are queued with their clip applied and written together, a band of
// rows at a time, at GdiFlush, at the end of the outermost scope, or before any other drawing or reading of
// pixels through this layer: many thin, tall fills (a chart's bar columns) then cost cache-friendly row
// writes. What is drawn, and the draw list, stay exactly as without batching. Nothing outside this layer may
// touch a surface's pixels inside the scope without calling GdiFlush first.
class TGdiBatch {
 public:
  TGdiBatch();
  ~TGdiBatch();
  TGdiBatch(const TGdiBatch&) = delete;
  TGdiBatch& operator=(const TGdiBatch&) = delete;
};

// Alive GDI objects and DCs, stock objects left out: tests use it to find leaks.
int GdiHandleCount();

// The class library's transparent stretch: copies the source rectangle stretched into the destination, except
// where the mask (a monochrome bitmap selected into `mask_dc`, at the same place as the source) is white.
// Nearest-pixel sampling, no blending, so no colour of a masked pixel reaches the destination.
BOOL TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                           int sheight, HDC mask_dc, int mx, int my);

}  // namespace vcl
