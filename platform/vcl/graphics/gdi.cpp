// The GDI layer: handle table, device contexts, clipping and the pixel primitives. Primitives other than text
// and polygons write pixels straight into the surface, so the GDI edge rules hold exactly.
#include "vcl/graphics/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "vcl/graphics/bmp.h"
#include "vcl/graphics/gdi_internal.h"

namespace vcl::gdi {

// ---- handle table --------------------------------------------------------------------------------------------

namespace {

// A table entry outlives the objects it holds. The generation is raised on each removal, so a
// handle to an earlier occupant stops matching once the slot is reused.
struct Slot {
  std::unique_ptr<Object> obj;
  uint32_t gen = 0;
};

// Function-local statics are built on first use, so handles can be created during static
// initialisation in other files.
std::vector<Slot>& slots() {
  static std::vector<Slot> s;
  return s;
}
// Indices of emptied slots, used as a stack: the slot freed last is the first to be filled again.
std::vector<uint32_t>& free_slots() {
  static std::vector<uint32_t> f;
  return f;
}

constexpr uintptr_t kIndexBits = 24;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;

// Packs 24 bits of generation above 24 bits of index plus one, then shifts by four. Slot 0 in
// generation 0 becomes 0x10, and after one reuse 0x10000010. Adding one to the index keeps a
// handle from being null, and the four low zero bits let decode reject stray values. The 52 bits
// in use need a 64-bit pointer.
uintptr_t encode(uint32_t index, uint32_t gen) {
  return ((static_cast<uintptr_t>(gen & 0xFFFFFF) << kIndexBits) | (index + 1)) << 4;
}
// Reverses encode and checks just the shape of the value; whether the slot exists and the
// generation is current is left to the caller. On false, index and gen are not set.
bool decode(const void* h, uint32_t& index, uint32_t& gen) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == 0 || (v & 0xF) != 0) return false;
  v >>= 4;
  uintptr_t i = v & kIndexMask;
  if (i == 0) return false;
  index = static_cast<uint32_t>(i - 1);
  gen = static_cast<uint32_t>(v >> kIndexBits);
  return true;
}

}  // namespace

// Resolves a handle, or gives nullptr when it is malformed, out of the table, emptied, from an
// older generation or of the wrong kind. Kind::None accepts every kind. The pointer is borrowed:
// the table owns the object, and removing the handle destroys it.
Object* Lookup(const void* handle, Kind kind) {
  uint32_t index, gen;
  if (!decode(handle, index, gen)) return nullptr;
  auto& s = slots();
  // The stored counter is a full 32 bits while a handle carries 24 of them, so the counter is
  // masked before the comparison.
  if (index >= s.size() || !s[index].obj || (s[index].gen & 0xFFFFFF) != gen) return nullptr;
  Object* o = s[index].obj.get();
  if (kind != Kind::None && o->kind != kind) return nullptr;
  return o;
}

// Takes ownership and returns the handle. Slots are reused before the table grows.
void* Insert(std::unique_ptr<Object> object) {
  auto& s = slots();
  uint32_t index;
  if (!free_slots().empty()) {
    index = free_slots().back();
    free_slots().pop_back();
  } else {
    // The index plus one must fit in 24 bits, so the table stops at 16777215 slots.
    if (s.size() >= kIndexMask) throw EOutOfResources("Out of system resources");
    index = static_cast<uint32_t>(s.size());
    s.emplace_back();
  }
  s[index].obj = std::move(object);
  return reinterpret_cast<void*>(encode(index, s[index].gen));
}

namespace {

bool Remove(const void* handle) {
  uint32_t index, gen;
  if (!decode(handle, index, gen)) return false;
  auto& s = slots();
  if (index >= s.size() || !s[index].obj || (s[index].gen & 0xFFFFFF) != gen) return false;
  // Stock objects are shared, so deleting one reports success and leaves it in place.
  if (s[index].obj->stock) return true;
  // The object is moved out first and destroyed on return, when the slot is already empty, its
  // generation raised and its index back on the free list. A destructor therefore runs with the
  // table in a consistent state.
  std::unique_ptr<Object> gone = std::move(s[index].obj);
  ++s[index].gen;
  free_slots().push_back(index);
  return true;
}

}  // namespace

// Creates an opaque image filled with one colour, given as a 0xRRGGBB pixel and not as a COLORREF.
// Sizes below 1 become 1, so there is a pixel to address even for an empty request; sizes above
// kMaxImageSide raise EOutOfResources. The caller owns the returned reference.
cairo_surface_t* NewSurface(int width, int height, uint32_t rgb) {
  if (width > kMaxImageSide || height > kMaxImageSide) throw EOutOfResources("Out of system resources");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  // Cairo reports failure through an error surface, not a null pointer, and that surface has to be
  // released as well.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EOutOfResources("Out of system resources");
  }
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  uint32_t px = 0xFF000000u | rgb;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    std::fill(row, row + cairo_image_surface_get_width(s), px);
  }
  // The pixels were written behind cairo's back; without this call cairo could go on using older
  // cached content.
  cairo_surface_mark_dirty(s);
  return s;
}

DCState::DCState(const DCState& o) {
  *this = o;
}
// Copies field by field because the clip region needs a deep copy: each state owns its own region.
// SaveDC and RestoreDC both rely on this, so a field added to DCState must be added here too, or
// it is lost across a save and restore.
DCState& DCState::operator=(const DCState& o) {
  // Without this test, self-assignment would destroy the clip and then copy the destroyed region.
  if (this == &o) return *this;
  if (clip) cairo_region_destroy(clip);
  window_org = o.window_org;
  viewport_org = o.viewport_org;
  clip = o.clip ? cairo_region_copy(o.clip) : nullptr;
  pen = o.pen;
  brush = o.brush;
  font = o.font;
  bitmap = o.bitmap;
  text = o.text;
  bk = o.bk;
  bk_mode = o.bk_mode;
  rop2 = o.rop2;
  text_align = o.text_align;
  pos = o.pos;
  brush_org = o.brush_org;
  control = o.control;
  control_name = o.control_name;
  req_pen = o.req_pen;
  req_brush = o.req_brush;
  req_text = o.req_text;
  return *this;
}
DCState::~DCState() {
  if (clip) cairo_region_destroy(clip);
}

// Releases what the DC itself holds. Selected pens, brushes, fonts and bitmaps are kept as handles
// only, so they stay in the table after the DC is gone.
DC::~DC() {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  if (default_surface) cairo_surface_destroy(default_surface);
  if (visible) cairo_region_destroy(visible);
  if (eff) cairo_region_destroy(eff);
}

// Drops the cached effective clip. Call it after a change to the device origin, the visible
// region, the program's clip or the selected bitmap; otherwise drawing goes on with the old
// limits.
void DC::Invalidate() {
  if (eff) cairo_region_destroy(eff);
  eff = nullptr;
  eff_surface = nullptr;
}

}  // namespace vcl::gdi

using namespace vcl;
using namespace vcl::gdi;

namespace {

// ---- stock objects -------------------------------------------------------------------------------------------

HGDIOBJ stock(int index) {
  // Stock objects are made on first request and their handles kept here, so repeated calls return
  // the same handle.
  static HGDIOBJ table[DEFAULT_GUI_FONT + 1] = {};
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  if (table[index] && Lookup(table[index], Kind::None)) return table[index];
  std::unique_ptr<Object> o;
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_unique<Brush>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_unique<Pen>();
    p->style = style;
    p->color = c;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH: o = brush(BS_SOLID, 0xFFFFFF); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, 0xC0C0C0); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, 0x808080); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, 0x404040); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, 0x000000); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN: o = pen(PS_SOLID, 0xFFFFFF); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0x000000); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      auto f = std::make_unique<Font>();
      f->lf.lfHeight = -11;
      f->lf.lfFaceName = "MS Sans Serif";
      f->tf.Name = "MS Sans Serif";
      f->tf.Em = 11;
      o = std::move(f);
      break;
    }
    default: return nullptr;
  }
  // The mark is what makes Remove keep the object and GdiHandleCount leave it out.
  o->stock = true;
  table[index] = static_cast<HGDIOBJ>(Insert(std::move(o)));
  return table[index];
}

DC* dc_of(HDC h) {
  return As<DC>(h, Kind::DC);
}

// Resolves the selected pen at the time of use. If nothing is selected, or the selected pen has
// been deleted, the stock black pen stands in, so callers get a valid object in both cases.
// brush_of and font_of work the same way with their own stock objects.
Pen& pen_of(DC& dc) {
  if (auto* p = As<Pen>(dc.st.pen, Kind::Pen)) return *p;
  return *As<Pen>(stock(BLACK_PEN), Kind::Pen);
}
Brush& brush_of(DC& dc) {
  if (auto* b = As<Brush>(dc.st.brush, Kind::Brush)) return *b;
  return *As<Brush>(stock(WHITE_BRUSH), Kind::Brush);
}
Font& font_of(DC& dc) {
  if (auto* f = As<Font>(dc.st.font, Kind::Font)) return *f;
  return *As<Font>(stock(SYSTEM_FONT), Kind::Font);
}
Bitmap* bitmap_of(DC& dc) {
  return dc.memory ? As<Bitmap>(dc.st.bitmap, Kind::Bitmap) : nullptr;
}

// Finds the surface that drawing goes to: a surface DC uses the one it was made for, a memory DC
// its selected bitmap, or its private 1x1 surface when no live bitmap is selected. The result is
// borrowed and changes with the selection, so it is asked for afresh in each operation.
cairo_surface_t* surface_of(DC& dc) {
  if (!dc.memory) return dc.surface;
  if (Bitmap* b = bitmap_of(dc)) return b->surface;
  return dc.default_surface;
}
// A memory DC with no bitmap counts as monochrome, like its 1x1 default.
bool mono_of(DC& dc) {
  Bitmap* b = bitmap_of(dc);
  return dc.memory && (!b || b->mono);
}

// ---- coordinates and clipping --------------------------------------------------------------------------------

TPoint to_device(const DC& dc, int x, int y) {
  // Device = logical - window origin + viewport origin. With window origin 10 and viewport origin
  // 3, logical x 25 becomes 18. The DC's place on its surface is not included; device_origin is
  // added where pixels are addressed.
  return {x - dc.st.window_org.x + dc.st.viewport_org.x, y - dc.st.window_org.y + dc.st.viewport_org.y};
}
TRect to_device(const DC& dc, const RECT& r) {
  TPoint a = to_device(dc, r.left, r.top);
  TPoint b = to_device(dc, r.right, r.bottom);
  return {a.x, a.y, b.x, b.y};
}
// The exact inverse of to_device: with the same origins, device x 18 goes back to 25.
TPoint to_logical(const DC& dc, int x, int y) {
  return {x + dc.st.window_org.x - dc.st.viewport_org.x, y + dc.st.window_org.y - dc.st.viewport_org.y};
}

// The region that may be painted, device coordinates (owned by the DC; do not destroy).
const cairo_region_t* effective_clip(DC& dc) {
  cairo_surface_t* s = surface_of(dc);
  // The cache is tied to the surface it was computed for, because a different bitmap brings
  // different bounds.
  if (dc.eff && dc.eff_surface == s) return dc.eff;
  dc.Invalidate();
  // The surface's area seen from the DC. A DC whose device (0, 0) sits at (100, 50) on an 800x600
  // surface gets bounds starting at (-100, -50). Since every later step only shrinks this region,
  // pixel code that stays inside it cannot address memory outside the surface.
  cairo_rectangle_int_t bounds{-dc.device_origin.x, -dc.device_origin.y, s ? cairo_image_surface_get_width(s) : 0,
                               s ? cairo_image_surface_get_height(s) : 0};
  cairo_region_t* r = cairo_region_create_rectangle(&bounds);
  if (dc.visible) cairo_region_intersect(r, dc.visible);
  if (dc.st.clip) cairo_region_intersect(r, dc.st.clip);
  dc.eff = r;
  dc.eff_surface = s;
  return r;
}

// The bounding box of the effective clip, narrowed by the text clip while one is active. For a
// clip of several rectangles the box may cover pixels that cannot be painted, so it serves for
// reporting and not for clipping.
TRect clip_box(DC& dc) {
  const cairo_region_t* r = effective_clip(dc);
  if (cairo_region_is_empty(r)) return {};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r, &e);
  TRect box(e.x, e.y, e.x + e.width, e.y + e.height);
  if (dc.has_text_clip && !IntersectRect(&box, &box, &dc.text_clip)) return {};
  return box;
}

// Translates a region into the GDI result codes; the functions that change a clip or combine
// regions return this.
int region_kind(const cairo_region_t* r) {
  if (cairo_region_is_empty(r)) return NULLREGION;
  return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip set by the program (not the visible region), created as "everything" when there is none yet.
cairo_region_t* own_clip(DC& dc) {
  if (!dc.st.clip) {
    // Large enough to stand for everything, from -2^28 up to 2^28, while its edges stay within
    // int.
    cairo_rectangle_int_t all{-(1 << 28), -(1 << 28), 1 << 29, 1 << 29};
    dc.st.clip = cairo_region_create_rectangle(&all);
  }
  // The cache is dropped before the caller changes the region. The caller must finish that change
  // before asking for effective_clip, or the old shape is cached again.
  dc.Invalidate();
  return dc.st.clip;
}

// ---- draw list -----------------------------------------------------------------------------------------------

TDrawList* list_of(DC& dc) {
  cairo_surface_t* s = surface_of(dc);
  return s ? GetDrawList(s) : nullptr;
}

// Adds the facts common to every operation: clip, origin and the control being painted. Drawing
// functions record before they paint, so a call that is clipped away entirely is still listed,
// with an empty ClipBox.
void record(DC& dc, DrawRecord&& rec) {
  TDrawList* list = list_of(dc);
  if (!list) return;
  rec.ClipBox = clip_box(dc);
  rec.Clipped = dc.st.clip != nullptr || dc.visible != nullptr;
  rec.Origin = dc.device_origin;
  rec.Control = dc.st.control;
  rec.ControlName = dc.st.control_name;
  list->Records.push_back(std::move(rec));
}

// ---- pixel writing -------------------------------------------------------------------------------------------

// The sixteen binary raster operations of pens and brushes: pen P, destination D.
uint32_t mix(int rop2, uint32_t src, uint32_t dst) {
  const uint32_t p = src & 0xFFFFFF, d = dst & 0xFFFFFF;
  uint32_t v;
  switch (rop2) {
    case R2_BLACK: v = 0; break;
    case 2: v = ~(d | p); break;  // R2_NOTMERGEPEN
    case 3: v = d & ~p; break;    // R2_MASKNOTPEN
    case 4: v = ~p; break;        // R2_NOTCOPYPEN
    case 5: v = p & ~d; break;    // R2_MASKPENNOT
    case R2_NOT: v = ~d; break;
    case R2_XORPEN: v = p ^ d; break;
    case 8: v = ~(p & d); break;  // R2_NOTMASKPEN
    case 9: v = p & d; break;     // R2_MASKPEN
    case R2_NOTXORPEN: v = ~(p ^ d); break;
    case R2_NOP: v = d; break;
    case 12: v = d | ~p; break;  // R2_MERGENOTPEN
    case 14: v = p | ~d; break;  // R2_MERGEPENNOT
    case 15: v = p | d; break;   // R2_MERGEPEN
    case R2_WHITE: v = 0xFFFFFF; break;
    default: v = p; break;  // R2_COPYPEN
  }
  return 0xFF000000u | (v & 0xFFFFFF);
}

// Solid fills queued while a TGdiBatch lives: surface pixel rectangles, clip applied, in drawing order.
struct FillBatch {
  struct Fill {
    int x0, y0, x1, y1;
    uint32_t px;
  };
  // Number of live TGdiBatch objects; fills are queued while it is above zero.
  int scopes = 0;
  cairo_surface_t* surface = nullptr;  // referenced while fills are queued
  std::vector<Fill> fills;
  int top = 0, bottom = 0;
};
// One queue per thread: a batch opened on one thread neither delays nor flushes the fills of
// another.
thread_local FillBatch fill_batch;

// Writes the queued fills a band of rows at a time, each band in drawing order: the same pixels as writing
// them one by one, with the band kept in cache.
void flush_fills() {
  FillBatch& b = fill_batch;
  if (!b.surface) return;
  if (!b.fills.empty()) {
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b.surface));
    const size_t pitch = static_cast<size_t>(cairo_image_surface_get_stride(b.surface)) / 4;
    const int width = cairo_image_surface_get_width(b.surface);
    // Band by band, the fills are taken last first and each writes only the pixels no later fill covers (one bit
    // per row of the band and column): every pixel is written once, by the fill that would have been written
    // last, so the result is the same as writing them in order.
    constexpr int kBand = 32;
    std::vector<uint32_t> covered(static_cast<size_t>(width));
    for (int b0 = b.top; b0 < b.bottom; b0 += kBand) {
      int b1 = std::min(b.bottom, b0 + kBand);
      std::fill(covered.begin(), covered.end(), 0u);
      // Counts down safely with an unsigned index: the test happens before the decrement, so the
      // body sees size - 1 down to 0.
      for (size_t i = b.fills.size(); i-- > 0;) {
        const FillBatch::Fill& f = b.fills[i];
        int y0 = std::max(f.y0, b0), y1 = std::min(f.y1, b1);
        if (y0 >= y1) continue;
        // Builds the bit mask of the rows this fill touches in the band. In a band starting at row
        // 10, rows 12 to 15 give ((1 << 4) - 1) << 2 = 0x3C. A full band is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        const uint32_t rows = (y1 - y0 == 32 ? ~0u : ((1u << (y1 - y0)) - 1u)) << (y0 - b0);
        const uint32_t px = f.px;
        uint32_t* band = data + static_cast<size_t>(b0) * pitch;
        // Narrow fills, such as glyph pieces and vertical lines, go column by column: a single
        // mask operation finds the rows still free in a column.
        if (f.x1 - f.x0 <= 8) {
          for (int x = f.x0; x < f.x1; ++x) {
            uint32_t todo = rows & ~covered[static_cast<size_t>(x)];
            if (!todo) continue;
            covered[static_cast<size_t>(x)] |= todo;
            // Takes the lowest set bit as the row to write, then clears it, so rows already
            // covered cost nothing.
            for (; todo; todo &= todo - 1) band[static_cast<size_t>(__builtin_ctz(todo)) * pitch + x] = px;
          }
        } else {
          // Wider fills go row by row, so memory is written in sequence.
          for (int y = y0; y < y1; ++y) {
            const uint32_t bit = 1u << (y - b0);
            uint32_t* row = band + static_cast<size_t>(y - b0) * pitch;
            for (int x = f.x0; x < f.x1; ++x)
              if (!(covered[static_cast<size_t>(x)] & bit)) row[x] = px;
          }
          // Marked after the rows are done, since the test above must see only what later fills
          // have covered.
          for (int x = f.x0; x < f.x1; ++x) covered[static_cast<size_t>(x)] |= rows;
        }
      }
    }
    cairo_surface_mark_dirty(b.surface);
    b.fills.clear();
  }
  // Gives back the reference taken by queue_fill. The null pointer makes the next queued fill
  // start over with fresh top and bottom values.
  cairo_surface_destroy(b.surface);
  b.surface = nullptr;
}

// Calls span(first pixel, count, device x, device y) for every row piece of `r` (device coordinates) inside the
// clip.
template <class Span>
void for_each_span(DC& dc, const TRect& r, Span&& span) {
  cairo_surface_t* s = surface_of(dc);
  if (!s || r.IsEmpty()) return;
  // Queued fills come earlier in drawing order; a read or a mix here would otherwise see pixels
  // from before them.
  flush_fills();
  const cairo_region_t* clip = effective_clip(dc);
  // Completes cairo's own pending drawing before the memory is touched directly; mark_dirty at the
  // end is the counterpart.
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int n = cairo_region_num_rectangles(clip);
  bool touched = false;
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(clip, i, &c);
    // The span is the overlap of the request, one clip rectangle and the text clip if present. It
    // is expressed in device coordinates; the device origin is added only when the address is
    // formed.
    int x0 = std::max(r.left, c.x), x1 = std::min(r.right, c.x + c.width);
    int y0 = std::max(r.top, c.y), y1 = std::min(r.bottom, c.y + c.height);
    if (dc.has_text_clip) {
      x0 = std::max(x0, dc.text_clip.left);
      x1 = std::min(x1, dc.text_clip.right);
      y0 = std::max(y0, dc.text_clip.top);
      y1 = std::min(y1, dc.text_clip.bottom);
    }
    if (x0 >= x1 || y0 >= y1) continue;
    touched = true;
    for (int y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + dc.device_origin.y) * stride);
      span(row + x0 + dc.device_origin.x, x1 - x0, x0, y);
    }
  }
  if (touched) cairo_surface_mark_dirty(s);
}

// Calls fn(device x, device y, pixel&) for every pixel of `r` (device coordinates) inside the clip.
template <class Fn>
void for_each_pixel(DC& dc, const TRect& r, Fn&& fn) {
  for_each_span(dc, r, [&](uint32_t* p, int count, int x, int y) {
    for (int k = 0; k < count; ++k) fn(x + k, y, p[k]);
  });
}

// Queues a solid fill (see TGdiBatch): the clip pieces of `r`, in surface pixels.
void queue_fill(DC& dc, cairo_surface_t* s, const TRect& r, uint32_t px) {
  FillBatch& b = fill_batch;
  if (b.surface != s) {
    flush_fills();
    cairo_surface_flush(s);
    // The reference keeps the surface alive until the flush, even if its bitmap or DC is deleted
    // in the meantime.
    b.surface = cairo_surface_reference(s);
    // Reversed extremes, so the first fill sets both limits.
    b.top = INT32_MAX, b.bottom = INT32_MIN;
  }
  const cairo_region_t* clip = effective_clip(dc);
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(clip, i, &c);
    int x0 = std::max(r.left, c.x), x1 = std::min(r.right, c.x + c.width);
    int y0 = std::max(r.top, c.y), y1 = std::min(r.bottom, c.y + c.height);
    if (dc.has_text_clip) {
      x0 = std::max(x0, dc.text_clip.left);
      x1 = std::min(x1, dc.text_clip.right);
      y0 = std::max(y0, dc.text_clip.top);
      y1 = std::min(y1, dc.text_clip.bottom);
    }
    if (x0 >= x1 || y0 >= y1) continue;
    x0 += dc.device_origin.x, x1 += dc.device_origin.x;
    y0 += dc.device_origin.y, y1 += dc.device_origin.y;
    b.fills.push_back({x0, y0, x1, y1, px});
    b.top = std::min(b.top, y0), b.bottom = std::max(b.bottom, y1);
  }
  // Bounds the memory of a long batch. Flushing in the middle gives the same picture, because
  // order is kept across flushes.
  if (b.fills.size() >= 65536) flush_fills();
}

// Fills a device rectangle with one colour. Just plain copies are queued inside a batch: other
// mixes depend on the pixel already there, so they take the direct path, which flushes the queue
// first.
void fill_solid(DC& dc, const TRect& r, COLORREF color, int rop2) {
  uint32_t px = ToPixel(color);
  if (rop2 == R2_COPYPEN && fill_batch.scopes > 0) {
    cairo_surface_t* s = surface_of(dc);
    if (s && !r.IsEmpty()) queue_fill(dc, s, r, px);
    return;
  }
  if (rop2 == R2_COPYPEN) {
    for_each_span(dc, r, [px](uint32_t* p, int count, int, int) { std::fill(p, p + count, px); });
  } else {
    for_each_pixel(dc, r, [px, rop2](int, int, uint32_t& p) { p = mix(rop2, px, p); });
  }
}

// Tells whether a pixel belongs to the hatch lines of an 8x8 tile. The mask also wraps negative
// offsets correctly: -1 & 7 is 7, so the pattern continues unbroken to the left of and above the
// brush origin.
bool hatch_bit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
  }
}

// Fills `r` with a brush under a ROP2 mix; hatch gaps take the background colour when the mode is OPAQUE.
void fill_brush(DC& dc, const TRect& r, const Brush& b, int rop2) {
  if (b.style == BS_NULL) return;
  if (b.style == BS_SOLID) return fill_solid(dc, r, b.color, rop2);
  // Hatches and patterns are anchored to the brush origin in device coordinates and not to the
  // rectangle, so neighbouring fills join without a visible step.
  const TPoint org = dc.st.brush_org;
  if (b.style == BS_HATCHED) {
    uint32_t fg = ToPixel(b.color), bg = ToPixel(dc.st.bk);
    bool opaque = dc.st.bk_mode == OPAQUE;
    int hatch = b.hatch;
    for_each_pixel(dc, r, [&](int x, int y, uint32_t& p) {
      if (hatch_bit(hatch, x - org.x, y - org.y))
        p = mix(rop2, fg, p);
      else if (opaque)
        p = mix(rop2, bg, p);
    });
    return;
  }
  // Guards the modulo below against a pattern without size.
  if (b.pw <= 0 || b.ph <= 0) return;
  uint32_t fg = ToPixel(dc.st.text), bg = ToPixel(dc.st.bk);
  for_each_pixel(dc, r, [&](int x, int y, uint32_t& p) {
    // C++ gives a negative remainder for a negative left side, so the size is added and the
    // remainder taken again. With a width of 8, offset -1 gives (-1 + 8) % 8 = 7, the last column.
    int px = ((x - org.x) % b.pw + b.pw) % b.pw;
    int py = ((y - org.y) % b.ph + b.ph) % b.ph;
    uint32_t v = b.pattern[static_cast<size_t>(py) * b.pw + px];
    // A monochrome pattern carries no colours of its own: its white pixels take the background
    // colour and its black ones the text colour, as they are at the time of the fill.
    if (b.mono) v = (v & 0xFFFFFF) ? bg : fg;
    p = mix(rop2, v, p);
  });
}

// The pixels of a line from a to b, b left out (Bresenham).
template <class Fn>
void line_pixels(TPoint a, TPoint b, Fn&& fn) {
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (!(x == b.x && y == b.y)) {
    fn(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// On/off runs of the styled cosmetic pens.
const std::vector<int>& dash_of(int style) {
  static const std::vector<int> solid{}, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return solid;
  }
}

// Draws the segments of a polyline (device coordinates) with the selected pen; each leaves out its end pixel.
void stroke(DC& dc, const std::vector<TPoint>& pts) {
  Pen& pen = pen_of(dc);
  if (pen.style == PS_NULL || pts.size() < 2) return;
  const std::vector<int>& dash = dash_of(pen.style);
  int period = 0;
  for (int d : dash) period += d;
  int w = std::max(pen.width, 1);
  // Centres a wide pen on the line: with width 3, half is 1 and the square covers x-1 to x+1. An
  // even width gets its extra pixel to the right and below.
  int half = (w - 1) / 2;
  // Counts pixels over the whole polyline, so a dash pattern runs on around corners instead of
  // restarting at each segment.
  int index = 0;
  for (size_t i = 1; i < pts.size(); ++i) {
    TPoint a = pts[i - 1], b = pts[i];
    // Covers solid one-pixel horizontal and vertical segments. The rectangle must leave out the
    // end in both directions: from x 2 to 6 it spans 2 to 5, and from 6 to 2 it spans 3 to 6.
    if (w == 1 && dash.empty() && (a.x == b.x || a.y == b.y)) {
      // A straight solid run is one rectangle.
      TRect r = a.x == b.x ? TRect(a.x, std::min(a.y, b.y + (b.y > a.y ? 0 : 1)), a.x + 1,
                                   std::max(a.y + 1, b.y + (b.y > a.y ? 0 : 1)))
                           : TRect(std::min(a.x, b.x + (b.x > a.x ? 0 : 1)), a.y,
                                   std::max(a.x + 1, b.x + (b.x > a.x ? 0 : 1)), a.y + 1);
      // For equal points the rectangle above would still hold one pixel, although such a segment
      // draws nothing.
      if (!(a == b)) fill_solid(dc, r, pen.color, dc.st.rop2);
      continue;
    }
    line_pixels(a, b, [&](int x, int y) {
      bool on = true;
      if (period > 0) {
        // Walks the runs to find the one holding this pixel. With {18, 6}, pixel 20 passes the
        // first run, leaves 2 and falls in the second, which is a gap. Even positions in the list
        // are drawn, odd ones are gaps; in OPAQUE mode gaps take the background colour.
        int pos = index % period;
        for (size_t k = 0; k < dash.size(); ++k) {
          if (pos < dash[k]) {
            on = k % 2 == 0;
            break;
          }
          pos -= dash[k];
        }
      }
      ++index;
      TRect px(x - half, y - half, x - half + w, y - half + w);
      if (on)
        fill_solid(dc, px, pen.color, dc.st.rop2);
      else if (dc.st.bk_mode == OPAQUE)
        fill_solid(dc, px, dc.st.bk, dc.st.rop2);
    });
  }
}

// A cairo context on the DC's surface, clipped to the effective clip, user space = device coordinates. The
// context is the DC's own, saved here; hand it back with release_cairo.
cairo_t* clipped_cairo(DC& dc) {
  cairo_surface_t* s = surface_of(dc);
  if (!s) return nullptr;
  // Cairo is about to draw on the same pixels, so waiting fills must be written before it.
  flush_fills();
  // The context is kept between calls and replaced when the DC's surface changes. It holds a
  // reference to its target, so the address compared here cannot have been taken over by a newer
  // surface.
  if (!dc.cr || dc.cr_surface != s) {
    if (dc.cr) cairo_destroy(dc.cr);
    dc.cr = cairo_create(s);
    dc.cr_surface = s;
  }
  cairo_t* cr = dc.cr;
  cairo_save(cr);
  cairo_translate(cr, dc.device_origin.x, dc.device_origin.y);
  const cairo_region_t* clip = effective_clip(dc);
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(clip, i, &c);
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
  }
  // The rectangles together form one clip path. When the region is empty the path is empty too,
  // and cairo then clips everything away.
  cairo_clip(cr);
  if (dc.has_text_clip) {
    // A second clip intersects with the first, which gives the same limit as the direct pixel path
    // uses.
    cairo_rectangle(cr, dc.text_clip.left, dc.text_clip.top, dc.text_clip.Width(), dc.text_clip.Height());
    cairo_clip(cr);
  }
  return cr;
}

// The restore undoes the translation, the clip and any source colour, antialiasing mode or
// rotation the caller has set.
void release_cairo(cairo_t* cr) {
  cairo_restore(cr);
  // Our pixel writes and cairo's drawing share the surface: flush before the next direct access.
  cairo_surface_flush(cairo_get_target(cr));
}

void set_source(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Fills a path given in device coordinates with the brush (solid colours; patterns fall back to their colour).
void fill_path(DC& dc, const std::function<void(cairo_t*)>& path) {
  Brush& b = brush_of(dc);
  if (b.style == BS_NULL) return;
  cairo_t* cr = clipped_cairo(dc);
  if (!cr) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // A monochrome pattern has no colour of its own, so the text colour is used.
  set_source(cr, b.style == BS_PATTERN && b.mono ? dc.st.text : b.color);
  path(cr);
  cairo_fill(cr);
  release_cairo(cr);
}

// Right and bottom lie one past the last vertex: the single point (4, 7) gives (4, 7, 5, 8). No
// points give an empty rectangle.
TRect bounds_of(const std::vector<TPoint>& pts) {
  if (pts.empty()) return {};
  TRect r(pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1);
  for (const TPoint& p : pts) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x + 1);
    r.bottom = std::max(r.bottom, p.y + 1);
  }
  return r;
}

// A negative length asks for a null-terminated string. Other lengths are taken as given, so they
// must not exceed the buffer. A null text counts as empty.
int text_len(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

}  // namespace

// ---- objects -------------------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DC>();
  dc->memory = true;
  dc->default_surface = NewSurface(1, 1, 0x000000);
  return static_cast<HDC>(Insert(std::move(dc)));
}

// Accepts DC handles only, as DeleteObject refuses them; each kind of handle has its own way out.
BOOL DeleteDC(HDC h) {
  if (!dc_of(h)) return 0;
  return Remove(h) ? 1 : 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

// Copies the bitmap's pixels into the brush, so the bitmap may be changed or deleted afterwards
// without affecting it.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = As<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm || !bm->surface) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_PATTERN;
  b->mono = bm->mono;
  // The bitmap may be the target of fills still waiting in a batch; they must be in its pixels
  // before the copy.
  flush_fills();
  cairo_surface_flush(bm->surface);
  b->pw = cairo_image_surface_get_width(bm->surface);
  b->ph = cairo_image_surface_get_height(bm->surface);
  const uint8_t* data = cairo_image_surface_get_data(bm->surface);
  int stride = cairo_image_surface_get_stride(bm->surface);
  b->pattern.resize(static_cast<size_t>(b->pw) * b->ph);
  for (int y = 0; y < b->ph; ++y)
    for (int x = 0; x < b->pw; ++x)
      b->pattern[static_cast<size_t>(y) * b->pw + x] =
          reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

// The lbHatch field has two roles: a hatch style for BS_HATCHED and a bitmap handle for
// BS_PATTERN. BS_NULL returns the shared stock brush, for which a later DeleteObject does nothing.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  auto p = std::make_unique<Pen>();
  p->style = style;
  // A width of 0 or less becomes the one-pixel pen.
  p->width = std::max(width, 1);
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Insert(std::move(p)));
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto f = std::make_unique<Font>();
  f->lf = *lf;
  f->tf.Name = lf->lfFaceName.empty() ? "MS Sans Serif" : lf->lfFaceName;
  // A negative height is the em itself: -11 gives 11. A positive 16 gives (64 + 2) / 5 = 13, and 0
  // gives the default of 11. The negation is done in 64 bits because the most negative 32-bit
  // value has no positive counterpart.
  LONG h = lf->lfHeight;
  // A positive height asks for a cell: the em is about four fifths of it.
  f->tf.Em = h < 0   ? static_cast<int>(std::min<int64_t>(-int64_t{h}, 4096))
             : h > 0 ? std::max(1, std::min(4096, (h * 4 + 2) / 5))
                     : 11;
  // Weight is reduced to two steps: from 600 upward the font is bold.
  f->tf.Bold = lf->lfWeight >= 600;
  f->tf.Italic = lf->lfItalic != 0;
  f->tf.Underline = lf->lfUnderline != 0;
  f->tf.StrikeOut = lf->lfStrikeOut != 0;
  return static_cast<HFONT>(Insert(std::move(f)));
}

// Both depths are stored as 32-bit surfaces; a one-bit bitmap is just marked mono and holds black
// and white pixels. Only one plane and depths 1 and 32 are accepted. Without bits the bitmap is
// black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || planes != 1) return nullptr;
  if (bpp != 1 && bpp != 32) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->mono = bpp == 1;
  b->surface = NewSurface(width, height, 0x000000);
  if (bits) {
    uint8_t* data = cairo_image_surface_get_data(b->surface);
    int stride = cairo_image_surface_get_stride(b->surface);
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // One-bit rows are padded to 16 bits: a width of 17 takes (17 + 15) / 16 * 2 = 4 bytes. Rows
    // of 32-bit pixels have no padding.
    size_t src_stride = bpp == 1 ? static_cast<size_t>((width + 15) / 16) * 2 : static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      const uint8_t* s = src + src_stride * y;
      for (int x = 0; x < width; ++x) {
        if (bpp == 1) {
          // The leftmost pixel is the highest bit of its byte, so x = 0 reads bit 7 and x = 9
          // reads bit 6 of the second byte.
          bool on = (s[x / 8] >> (7 - x % 8)) & 1;
          row[x] = on ? 0xFFFFFFFFu : 0xFF000000u;
        } else {
          uint32_t v;
          // Copied bytewise, since the caller's buffer need not be aligned for 32-bit reads. The
          // top byte is then replaced by full opacity.
          std::memcpy(&v, s + 4 * static_cast<ptrdiff_t>(x), 4);
          row[x] = 0xFF000000u | (v & 0xFFFFFF);
        }
      }
    }
    cairo_surface_mark_dirty(b->surface);
  }
  return static_cast<HBITMAP>(Insert(std::move(b)));
}

// The DC is not consulted: the result has 32 bits per pixel even for a monochrome memory DC.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return CreateBitmap(width, height, 1, 32, nullptr);
}

// Corners may come in either order; the smaller values become the origin and the differences the
// size.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_unique<Region>();
  cairo_rectangle_int_t rect{std::min(left, right), std::min(top, bottom), std::abs(right - left),
                             std::abs(bottom - top)};
  r->rgn = cairo_region_create_rectangle(&rect);
  return static_cast<HRGN>(Insert(std::move(r)));
}

// The result is computed on a copy of the first source, and the destination's old region is
// released only after that. The destination may therefore be one of the sources, and an unknown
// mode leaves it unchanged. For RGN_COPY the second source is not needed.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Region* d = As<Region>(dst, Kind::Region);
  Region* ra = As<Region>(a, Kind::Region);
  Region* rb = As<Region>(b, Kind::Region);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
  cairo_region_t* r = cairo_region_copy(ra->rgn);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(r, rb->rgn); break;
    case RGN_OR: cairo_region_union(r, rb->rgn); break;
    case RGN_XOR: cairo_region_xor(r, rb->rgn); break;
    case RGN_DIFF: cairo_region_subtract(r, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(r); return RGN_ERROR;
  }
  cairo_region_destroy(d->rgn);
  d->rgn = r;
  return region_kind(r);
}

HGDIOBJ GetStockObject(int index) {
  return stock(index);
}

// The kind of the object decides which slot of the DC it fills. The previous handle is returned so
// that the caller can put it back; the stock default is reported when nothing had been selected.
// The DC does not own what is selected.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DC* dc = dc_of(h);
  Object* o = Lookup(object, Kind::None);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = dc->st.pen ? static_cast<HGDIOBJ>(dc->st.pen) : stock(BLACK_PEN);
      dc->st.pen = static_cast<HPEN>(object);
      // The requested colour belonged to the previous pen; clearing it keeps later records from
      // naming the wrong one. Brush and font selection do the same, the font clearing the text
      // colour.
      dc->st.req_pen = clNone;
      break;
    case Kind::Brush:
      old = dc->st.brush ? static_cast<HGDIOBJ>(dc->st.brush) : stock(WHITE_BRUSH);
      dc->st.brush = static_cast<HBRUSH>(object);
      dc->st.req_brush = clNone;
      break;
    case Kind::Font:
      old = dc->st.font ? static_cast<HGDIOBJ>(dc->st.font) : stock(SYSTEM_FONT);
      dc->st.font = static_cast<HFONT>(object);
      dc->st.req_text = clNone;
      break;
    case Kind::Bitmap: {
      // Bitmaps can be selected into memory DCs only.
      if (!dc->memory) return nullptr;
      // The DC's own 1x1 bitmap has no handle; handing back nullptr for it would read as a failure, so a
      // memory DC answers a handle of its own only once it had one selected.
      static HBITMAP placeholder = nullptr;
      if (!placeholder || !Lookup(placeholder, Kind::Bitmap)) {
        placeholder = CreateBitmap(1, 1, 1, 1, nullptr);
        // Marked as stock, so a program that deletes the handle it was given cannot break later
        // selections.
        Lookup(placeholder, Kind::Bitmap)->stock = true;
      }
      old = dc->st.bitmap ? static_cast<HGDIOBJ>(dc->st.bitmap) : static_cast<HGDIOBJ>(placeholder);
      // Selecting the placeholder means going back to the DC's own 1x1 surface, which is what
      // restoring the old bitmap after drawing amounts to.
      dc->st.bitmap = object == placeholder ? nullptr : static_cast<HBITMAP>(object);
      dc->Invalidate();
      break;
    }
    case Kind::Region: {
      Region* r = static_cast<Region*>(o);
      if (dc->st.clip) cairo_region_destroy(dc->st.clip);
      dc->st.clip = cairo_region_copy(r->rgn);
      dc->Invalidate();
      // For a region the result is not a handle but the kind of the resulting clip, cast to the
      // handle type. It must not be selected or deleted. The region itself was copied and may be
      // deleted by the caller.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(region_kind(effective_clip(*dc))));
    }
    default: return nullptr;
  }
  return old;
}

// Deletes at once, even if the object is still selected somewhere. A DC holding the handle then
// falls back to its default through pen_of and its siblings, as the old handle no longer resolves.
BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Lookup(object, Kind::None);
  if (!o || o->kind == Kind::DC) return 0;
  return Remove(object) ? 1 : 0;
}

int GetObjectType(HGDIOBJ object) {
  Object* o = Lookup(object, Kind::None);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::DC: return static_cast<DC*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
  }
}

BOOL GetObject(HFONT font, LOGFONT* lf) {
  Font* f = As<Font>(font, Kind::Font);
  if (!f || !lf) return 0;
  *lf = f->lf;
  return 1;
}

BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size) {
  Bitmap* b = As<Bitmap>(bitmap, Kind::Bitmap);
  if (!b || !size) return 0;
  size->cx = cairo_image_surface_get_width(b->surface);
  size->cy = cairo_image_surface_get_height(b->surface);
  return 1;
}

// ---- DC state ------------------------------------------------------------------------------------------------

int SaveDC(HDC h) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  int depth = static_cast<int>(dc->saved.size());
  // Negative values count from the top: at depth 3, -1 means state 3 and -2 means state 2.
  // Restoring state 2 drops states 2 and 3 and leaves one on the stack.
  int target = saved < 0 ? depth + saved + 1 : saved;  // -1: the last saved state
  if (target < 1 || target > depth) return 0;
  dc->st = dc->saved[target - 1];
  dc->saved.resize(target - 1);
  // Clip and selected bitmap may both have changed with the state.
  dc->Invalidate();
  return 1;
}

// Describes a fixed 96 dpi display of 1280 by 1024 pixels. Only the colour depth depends on the
// DC, and an unknown handle answers as a colour one.
int GetDeviceCaps(HDC h, int index) {
  DC* dc = dc_of(h);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return dc && mono_of(*dc) ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case HORZRES: return 1280;
    case VERTRES: return 1024;
    default: return 0;
  }
}

// NOLINTBEGIN(bugprone-macro-parentheses): Type names a type, which takes no parentheses
#define DC_FIELD_ACCESS(SetName, GetName, field, Type) \
  Type SetName(HDC h, Type v) {                        \
    DC* dc = dc_of(h);                                 \
    if (!dc) return Type{};                            \
    Type old = dc->st.field;                           \
    dc->st.field = v;                                  \
    return old;                                        \
  }                                                    \
  Type GetName(HDC h) {                                \
    DC* dc = dc_of(h);                                 \
    return dc ? dc->st.field : Type{};                 \
  }
// NOLINTEND(bugprone-macro-parentheses)
COLORREF SetTextColor(HDC h, COLORREF v) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  COLORREF old = dc->st.text;
  dc->st.text = v;
  dc->st.req_text = clNone;
  return old;
}
COLORREF GetTextColor(HDC h) {
  DC* dc = dc_of(h);
  return dc ? dc->st.text : 0;
}
// Both setters return the previous value, or zero for an unknown handle, which cannot be told
// apart from a stored zero.
DC_FIELD_ACCESS(SetBkColor, GetBkColor, bk, COLORREF)
DC_FIELD_ACCESS(SetTextAlign, GetTextAlign, text_align, UINT)
#undef DC_FIELD_ACCESS

int SetBkMode(HDC h, int mode) {
  DC* dc = dc_of(h);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->st.bk_mode;
  dc->st.bk_mode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DC* dc = dc_of(h);
  return dc ? dc->st.bk_mode : 0;
}
// The codes run from 1 to 16, which leaves 0 free to report failure.
int SetROP2(HDC h, int mode) {
  DC* dc = dc_of(h);
  if (!dc || mode < 1 || mode > 16) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = mode;
  return old;
}
int GetROP2(HDC h) {
  DC* dc = dc_of(h);
  return dc ? dc->st.rop2 : 0;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  if (old) *old = dc->st.brush_org;
  dc->st.brush_org = {x, y};
  return 1;
}

namespace {
// Serves both origins through a pointer to member, either setting or moving them. The cached clip
// stays valid, because clip regions are kept in device coordinates and do not follow the logical
// origins.
BOOL set_org(HDC h, TPoint DCState::*field, int x, int y, POINT* old, bool offset) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  TPoint& p = dc->st.*field;
  if (old) *old = p;
  p = offset ? TPoint(p.x + x, p.y + y) : TPoint(x, y);
  return 1;
}
BOOL get_org(HDC h, TPoint DCState::*field, POINT* org) {
  DC* dc = dc_of(h);
  if (!dc || !org) return 0;
  *org = dc->st.*field;
  return 1;
}
}  // namespace

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  return set_org(h, &DCState::window_org, x, y, old, false);
}
BOOL GetWindowOrgEx(HDC h, POINT* org) {
  return get_org(h, &DCState::window_org, org);
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* old) {
  return set_org(h, &DCState::window_org, dx, dy, old, true);
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  return set_org(h, &DCState::viewport_org, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC h, POINT* org) {
  return get_org(h, &DCState::viewport_org, org);
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  return set_org(h, &DCState::viewport_org, dx, dy, old, true);
}

// Converts the points in place. A count of zero or less is accepted and changes nothing, and in
// that case a null pointer is allowed.
BOOL LPtoDP(HDC h, POINT* points, int count) {
  DC* dc = dc_of(h);
  if (!dc || (count > 0 && !points)) return 0;
  for (int i = 0; i < count; ++i) points[i] = to_device(*dc, points[i].x, points[i].y);
  return 1;
}
BOOL DPtoLP(HDC h, POINT* points, int count) {
  DC* dc = dc_of(h);
  if (!dc || (count > 0 && !points)) return 0;
  for (int i = 0; i < count; ++i) points[i] = to_logical(*dc, points[i].x, points[i].y);
  return 1;
}

// ---- clipping ------------------------------------------------------------------------------------------------

namespace {
// Sorts the corners before converting, so a rectangle given from the wrong side still has a
// positive size.
cairo_rectangle_int_t device_rect(DC& dc, int l, int t, int r, int b) {
  TRect d = to_device(dc, RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)});
  return {d.left, d.top, d.Width(), d.Height()};
}
}  // namespace

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  DC* dc = dc_of(h);
  if (!dc) return RGN_ERROR;
  cairo_rectangle_int_t r = device_rect(*dc, left, top, right, bottom);
  // The first exclusion creates the "everything" region through own_clip and cuts the hole out of
  // that. The answer describes the effective clip, including surface bounds and visible region.
  cairo_region_subtract_rectangle(own_clip(*dc), &r);
  return region_kind(effective_clip(*dc));
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DC* dc = dc_of(h);
  if (!dc) return RGN_ERROR;
  cairo_rectangle_int_t r = device_rect(*dc, left, top, right, bottom);
  cairo_region_intersect_rectangle(own_clip(*dc), &r);
  return region_kind(effective_clip(*dc));
}

// Replaces the program's clip with a copy of the region, taken as device coordinates without
// conversion. A null region removes the clip, leaving the visible region and the surface bounds in
// force. An unknown handle leaves the clip as it was.
int SelectClipRgn(HDC h, HRGN region) {
  DC* dc = dc_of(h);
  if (!dc) return RGN_ERROR;
  if (!region) {
    if (dc->st.clip) cairo_region_destroy(dc->st.clip);
    dc->st.clip = nullptr;
    dc->Invalidate();
    return region_kind(effective_clip(*dc));
  }
  Region* r = As<Region>(region, Kind::Region);
  if (!r) return RGN_ERROR;
  if (dc->st.clip) cairo_region_destroy(dc->st.clip);
  dc->st.clip = cairo_region_copy(r->rgn);
  dc->Invalidate();
  return region_kind(effective_clip(*dc));
}

// The shift is applied directly to the stored region, so it is in device units. Without a clip
// there is nothing to move.
int OffsetClipRgn(HDC h, int dx, int dy) {
  DC* dc = dc_of(h);
  if (!dc) return RGN_ERROR;
  if (dc->st.clip) cairo_region_translate(dc->st.clip, dx, dy);
  dc->Invalidate();
  return region_kind(effective_clip(*dc));
}

// The box is returned in logical coordinates, while the result code describes the shape of the
// region behind it: a COMPLEXREGION answer means that parts of the box cannot be painted.
int GetClipBox(HDC h, RECT* rect) {
  DC* dc = dc_of(h);
  if (!dc || !rect) return RGN_ERROR;
  const cairo_region_t* r = effective_clip(*dc);
  TRect box = clip_box(*dc);
  if (box.IsEmpty()) {
    *rect = RECT{};
    return NULLREGION;
  }
  TPoint a = to_logical(*dc, box.left, box.top);
  *rect = RECT{a.x, a.y, a.x + box.Width(), a.y + box.Height()};
  return region_kind(r);
}

BOOL RectVisible(HDC h, const RECT* rect) {
  DC* dc = dc_of(h);
  if (!dc || !rect) return 0;
  TRect d = to_device(*dc, *rect);
  cairo_rectangle_int_t r{d.left, d.top, d.Width(), d.Height()};
  // Checked first because an empty or reversed rectangle shows nothing.
  if (r.width <= 0 || r.height <= 0) return 0;
  // Partial overlap is enough to count as visible.
  return cairo_region_contains_rectangle(effective_clip(*dc), &r) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL PtVisible(HDC h, int x, int y) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  TPoint d = to_device(*dc, x, y);
  return cairo_region_contains_point(effective_clip(*dc), d.x, d.y);
}

// ---- lines and shapes ----------------------------------------------------------------------------------------

BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  if (old) *old = dc->st.pos;
  dc->st.pos = {x, y};
  return 1;
}

BOOL GetCurrentPositionEx(HDC h, POINT* pos) {
  DC* dc = dc_of(h);
  if (!dc || !pos) return 0;
  *pos = dc->st.pos;
  return 1;
}

namespace {
void record_lines(DC& dc, DrawOp op, const std::vector<TPoint>& pts) {
  // Spares the copying of the points when nobody is recording; the other drawing functions test
  // for a list in the same way.
  if (!list_of(dc)) return;
  Pen& pen = pen_of(dc);
  DrawRecord rec;
  rec.Op = op;
  rec.Points = pts;
  rec.Rect = bounds_of(pts);
  rec.Color = pen.color;
  rec.Requested = dc.st.req_pen;
  rec.Rop = static_cast<uint32_t>(dc.st.rop2);
  record(dc, std::move(rec));
}
}  // namespace

// Draws up to the target without painting it and then makes it the current position, so a
// following LineTo starts on exactly that pixel.
BOOL LineTo(HDC h, int x, int y) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  std::vector<TPoint> pts{to_device(*dc, dc->st.pos.x, dc->st.pos.y), to_device(*dc, x, y)};
  record_lines(*dc, DrawOp::Line, pts);
  stroke(*dc, pts);
  dc->st.pos = {x, y};
  return 1;
}

BOOL Polyline(HDC h, const POINT* points, int count) {
  DC* dc = dc_of(h);
  if (!dc || count < 2 || !points) return 0;
  std::vector<TPoint> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(to_device(*dc, points[i].x, points[i].y));
  // The whole polyline becomes a single Line record, so its Points can hold more than two
  // vertices. The current position is neither used nor changed.
  record_lines(*dc, DrawOp::Line, pts);
  stroke(*dc, pts);
  return 1;
}

BOOL Polygon(HDC h, const POINT* points, int count) {
  DC* dc = dc_of(h);
  if (!dc || count < 2 || !points) return 0;
  std::vector<TPoint> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(to_device(*dc, points[i].x, points[i].y));
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Polygon;
    rec.Points = pts;
    rec.Rect = bounds_of(pts);
    // For shapes the record's main colour is the brush and its background colour the pen; for
    // lines the main colour is the pen.
    rec.Color = brush_of(*dc).color;
    rec.Requested = dc->st.req_brush;
    rec.Background = pen_of(*dc).color;
    rec.RequestedBackground = dc->st.req_pen;
    record(*dc, std::move(rec));
  }
  fill_path(*dc, [&](cairo_t* cr) {
    // The half pixel places vertices at pixel centres, matching the outline that stroke draws
    // through the same integer points.
    cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
    cairo_close_path(cr);
  });
  // Repeating the first point closes the outline. Since every segment omits its end, the starting
  // pixel is still painted once. The outline comes after the fill and so covers its edge.
  std::vector<TPoint> closed = pts;
  closed.push_back(pts[0]);
  stroke(*dc, closed);
  return 1;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  TRect r =
      to_device(*dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  Pen& pen = pen_of(*dc);
  Brush& brush = brush_of(*dc);
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Rectangle;
    rec.Rect = r;
    // An invalid colour marks a part that is not drawn, so a null brush can be told from a black
    // one in the list.
    rec.Color = brush.style == BS_NULL ? CLR_INVALID : brush.color;
    rec.Requested = dc->st.req_brush;
    rec.Background = pen.style == PS_NULL ? CLR_INVALID : pen.color;
    rec.RequestedBackground = dc->st.req_pen;
    rec.Rop = static_cast<uint32_t>(dc->st.rop2);
    record(*dc, std::move(rec));
  }
  // Such a thin rectangle is recorded but leaves no pixels.
  if (r.Width() < 2 || r.Height() < 2) return 1;
  // The pen width determines how far the interior is inset. For (10, 10, 20, 20) with a one-pixel
  // pen the interior spans 11 to 18 and the frame runs along 10 and 19. With a null pen the inset
  // is 0 and the brush fills the whole rectangle.
  int w = pen.style == PS_NULL ? 0 : std::max(pen.width, 1);
  fill_brush(*dc, TRect(r.left + w, r.top + w, r.right - w, r.bottom - w), brush, dc->st.rop2);
  if (w == 0) return 1;
  // The thin frame goes through stroke, so dashed pens work here; the closed path paints each
  // corner once.
  if (w == 1) {
    stroke(
        *dc,
        {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}});
  } else {
    // A wide pen frames inside the rectangle.
    fill_solid(*dc, TRect(r.left, r.top, r.right, r.top + w), pen.color, dc->st.rop2);
    // Top and bottom bars take the full width and the side bars fit between them. As long as the
    // rectangle is at least twice the pen width in both directions no pixel is drawn twice, which
    // keeps XOR frames whole.
    fill_solid(*dc, TRect(r.left, r.bottom - w, r.right, r.bottom), pen.color, dc->st.rop2);
    fill_solid(*dc, TRect(r.left, r.top + w, r.left + w, r.bottom - w), pen.color, dc->st.rop2);
    fill_solid(*dc, TRect(r.right - w, r.top + w, r.right, r.bottom - w), pen.color, dc->st.rop2);
  }
  return 1;
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  TRect r =
      to_device(*dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Ellipse;
    rec.Rect = r;
    rec.Color = brush_of(*dc).color;
    rec.Requested = dc->st.req_brush;
    rec.Background = pen_of(*dc).color;
    rec.RequestedBackground = dc->st.req_pen;
    record(*dc, std::move(rec));
  }
  if (r.IsEmpty()) return 1;
  // Builds a unit circle scaled to the rectangle. Cairo keeps the path when the state is restored,
  // so the scale shapes the curve but does not distort the pen width in the later stroke.
  auto path = [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    // One pixel less than the size keeps a one-pixel outline inside. For a width of 10 the radius
    // is 4.5 around centre 5, and half the line width on each side reaches exactly 0 and 10.
    cairo_scale(cr, std::max(r.Width() - 1, 1) / 2.0, std::max(r.Height() - 1, 1) / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
  };
  fill_path(*dc, path);
  Pen& pen = pen_of(*dc);
  if (pen.style != PS_NULL) {
    // A second context session is needed, because fill_path has already released its own.
    cairo_t* cr = clipped_cairo(*dc);
    if (cr) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      set_source(cr, pen.color);
      cairo_set_line_width(cr, std::max(pen.width, 1));
      path(cr);
      cairo_stroke(cr);
      release_cairo(cr);
    }
  }
  return 1;
}

// Paints with the brush passed in, whatever is selected, and ignores the DC's ROP2 mode.
int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = dc_of(h);
  Brush* b = As<Brush>(brush, Kind::Brush);
  if (!dc || !rect || !b) return 0;
  TRect r = to_device(*dc, *rect);
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::FillRect;
    rec.Rect = r;
    rec.Color = b->color;
    // The requested colour is known for the selected brush only; another brush is recorded without
    // one.
    rec.Requested = brush == dc->st.brush ? dc->st.req_brush : clNone.value;
    rec.Rop = PATCOPY;
    record(*dc, std::move(rec));
  }
  fill_brush(*dc, r, *b, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = dc_of(h);
  Brush* b = As<Brush>(brush, Kind::Brush);
  if (!dc || !rect || !b) return 0;
  TRect r = to_device(*dc, *rect);
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::FrameRect;
    rec.Rect = r;
    rec.Color = b->color;
    rec.Requested = brush == dc->st.brush ? dc->st.req_brush : clNone.value;
    record(*dc, std::move(rec));
  }
  if (r.IsEmpty()) return 1;
  // The frame is one pixel wide and lies inside the rectangle, whatever pen is selected. The side
  // edges leave out the corners already painted by the top and bottom edges.
  fill_brush(*dc, TRect(r.left, r.top, r.right, r.top + 1), *b, R2_COPYPEN);
  fill_brush(*dc, TRect(r.left, r.bottom - 1, r.right, r.bottom), *b, R2_COPYPEN);
  fill_brush(*dc, TRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), *b, R2_COPYPEN);
  fill_brush(*dc, TRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), *b, R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC h, const RECT* rect) {
  DC* dc = dc_of(h);
  if (!dc || !rect) return 0;
  TRect r = to_device(*dc, *rect);
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::InvertRect;
    rec.Rect = r;
    rec.Rop = DSTINVERT;
    record(*dc, std::move(rec));
  }
  // R2_NOT looks at the destination alone, so the colour argument has no effect.
  fill_solid(*dc, r, 0, R2_NOT);
  return 1;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  DC* dc = dc_of(h);
  if (!dc) return CLR_INVALID;
  TPoint d = to_device(*dc, x, y);
  if (list_of(*dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Pixel;
    rec.Rect = TRect(d.x, d.y, d.x + 1, d.y + 1);
    rec.Color = color & 0xFFFFFF;
    record(*dc, std::move(rec));
  }
  // Set by the callback, which runs only if the pixel lies inside the clip. A clipped pixel is
  // reported as CLR_INVALID, although the call has been recorded.
  bool hit = false;
  uint32_t px = ToPixel(color);
  for_each_pixel(*dc, TRect(d.x, d.y, d.x + 1, d.y + 1), [&](int, int, uint32_t& p) {
    p = px;
    hit = true;
  });
  return hit ? (color & 0xFFFFFF) : CLR_INVALID;
}

// Reading goes through the clip as well: a pixel outside it gives CLR_INVALID even if the surface
// has one there. Fills still queued are written first by for_each_span.
COLORREF GetPixel(HDC h, int x, int y) {
  DC* dc = dc_of(h);
  if (!dc) return CLR_INVALID;
  TPoint d = to_device(*dc, x, y);
  COLORREF c = CLR_INVALID;
  for_each_pixel(*dc, TRect(d.x, d.y, d.x + 1, d.y + 1), [&](int, int, uint32_t& p) { c = FromPixel(p); });
  return c;
}

// ---- blocks --------------------------------------------------------------------------------------------------

namespace {
// Maps the raster operations that need no source to a ROP2 code. Zero is free to mean "needs a
// source", as the codes start at 1.
int pat_rop2(uint32_t rop) {
  switch (rop) {
    case PATCOPY: return R2_COPYPEN;
    case PATINVERT: return R2_XORPEN;
    case DSTINVERT: return R2_NOT;
    case BLACKNESS: return R2_BLACK;
    case WHITENESS: return R2_WHITE;
    default: return 0;
  }
}

// Combines source and destination bits and makes the result opaque. Operations not listed behave
// as a plain copy. Under SRCAND a white source keeps the destination and a black one clears it.
uint32_t src_mix(uint32_t rop, uint32_t s, uint32_t d) {
  s &= 0xFFFFFF;
  d &= 0xFFFFFF;
  uint32_t v;
  switch (rop) {
    case SRCPAINT: v = s | d; break;
    case SRCAND: v = s & d; break;
    case SRCINVERT: v = s ^ d; break;
    case SRCERASE: v = s & ~d; break;
    case NOTSRCCOPY: v = ~s; break;
    default: v = s; break;
  }
  return 0xFF000000u | (v & 0xFFFFFF);
}

// A borrowed look at a surface's pixels. It holds no reference, so it is meant for the duration of
// one copy.
struct SourceView {
  const uint8_t* data = nullptr;
  int stride = 0, width = 0, height = 0;
  TPoint origin;  // device origin of the source DC on its surface
  bool mono = false;
  COLORREF bk = 0;  // the source DC's background: colour -> monochrome maps it to white

  // Takes device coordinates of the source DC. Outside the surface it returns false and leaves out
  // unset, and blit then leaves the destination pixel alone. The source DC's clip plays no part.
  bool Pixel(int dx, int dy, uint32_t& out) const {
    int x = dx + origin.x, y = dy + origin.y;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    out = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] & 0xFFFFFF;
    return true;
  }
};

bool source_of(HDC h, SourceView& v, DC*& sdc) {
  sdc = dc_of(h);
  if (!sdc) return false;
  cairo_surface_t* s = surface_of(*sdc);
  if (!s) return false;
  // The source may have fills waiting from a batch; they must be in memory before its pixels are
  // read.
  flush_fills();
  cairo_surface_flush(s);
  v.data = cairo_image_surface_get_data(s);
  v.stride = cairo_image_surface_get_stride(s);
  v.width = cairo_image_surface_get_width(s);
  v.height = cairo_image_surface_get_height(s);
  v.origin = sdc->device_origin;
  v.mono = mono_of(*sdc);
  v.bk = sdc->st.bk;
  return true;
}

// Copies src -> dst under `rop`, nearest-pixel stretch; `skip(x, y)` (source device coordinates) leaves a pixel.
template <class Skip>
BOOL blit(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, uint32_t rop, DrawOp op,
          Skip&& skip) {
  // All block functions end here. Operations without a source are served first, so hsrc may be
  // null for them; otherwise the source is viewed, recorded and sampled once for each destination
  // pixel inside the clip.
  DC* dst = dc_of(hdst);
  if (!dst) return 0;
  int prop = pat_rop2(rop);
  TRect r = to_device(*dst, RECT{x, y, x + w, y + h});
  if (prop) {
    if (list_of(*dst)) {
      DrawRecord rec;
      rec.Op = DrawOp::PatBlt;
      rec.Rect = r;
      rec.Rop = rop;
      rec.Color = brush_of(*dst).color;
      rec.Requested = dst->st.req_brush;
      record(*dst, std::move(rec));
    }
    // Just these two use the brush; the other three ignore the colour, so a plain fill with 0
    // serves them.
    if (rop == PATCOPY || rop == PATINVERT)
      fill_brush(*dst, r, brush_of(*dst), prop);
    else
      fill_solid(*dst, r, 0, prop);
    return 1;
  }
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return 0;
  SourceView src;
  DC* sdc = nullptr;
  if (!source_of(hsrc, src, sdc)) return 0;
  TPoint s0 = to_device(*sdc, sx, sy);
  if (list_of(*dst)) {
    DrawRecord rec;
    rec.Op = op;
    rec.Rect = r;
    rec.Rop = rop;
    // The source rectangle in device coordinates is kept in Points as two corners, so a reader of
    // the list can see where the block came from.
    rec.Points = {s0, TPoint(s0.x + sw, s0.y + sh)};
    record(*dst, std::move(rec));
  }
  bool dst_mono = mono_of(*dst);
  uint32_t fg = ToPixel(dst->st.text), bg = ToPixel(dst->st.bk);
  // A copy onto itself reads the source before writing.
  std::vector<uint32_t> snapshot;
  // Compares surfaces and not DCs, since two DCs can share one. Without the snapshot, scrolling by
  // a few rows would read rows this same copy had already overwritten. The copy keeps the stride,
  // so only the data pointer has to change.
  if (surface_of(*sdc) == surface_of(*dst)) {
    snapshot.assign(reinterpret_cast<const uint32_t*>(src.data),
                    reinterpret_cast<const uint32_t*>(src.data + static_cast<size_t>(src.height) * src.stride));
    src.data = reinterpret_cast<const uint8_t*>(snapshot.data());
  }
  for_each_pixel(*dst, r, [&](int dx, int dy, uint32_t& p) {
    // Samples at the centre of each destination pixel. Stretching 2 to 4 pixels reads source
    // columns 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3; with equal sizes each pixel maps to
    // itself. The products are formed in 64 bits so that large sizes do not overflow.
    int px = s0.x + static_cast<int>((static_cast<int64_t>(dx - r.left) * 2 + 1) * sw / (2 * int64_t{w}));
    int py = s0.y + static_cast<int>((static_cast<int64_t>(dy - r.top) * 2 + 1) * sh / (2 * int64_t{h}));
    uint32_t s;
    if (!src.Pixel(px, py, s) || skip(px, py)) return;
    if (src.mono && !dst_mono)
      s = s ? bg : fg;  // 1 bits take the background
    else if (!src.mono && dst_mono)
      s = s == src.bk ? 0xFFFFFF : 0;  // the background becomes white
    p = src_mix(rop, s, p);
  });
  return 1;
}
}  // namespace

// Rejects operations that need a source, because blit is called without one here.
BOOL PatBlt(HDC h, int x, int y, int width, int height, uint32_t rop) {
  if (!pat_rop2(rop)) return 0;
  return blit(h, x, y, width, height, nullptr, 0, 0, 0, 0, rop, DrawOp::PatBlt, [](int, int) { return false; });
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, uint32_t rop) {
  return blit(dst, x, y, width, height, src, sx, sy, width, height, rop, DrawOp::BitBlt,
              [](int, int) { return false; });
}

// The record uses the BitBlt operation too; the size of the source rectangle in Points tells a
// stretch from a plain copy.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                uint32_t rop) {
  return blit(dst, x, y, width, height, src, sx, sy, swidth, sheight, rop, DrawOp::BitBlt,
              [](int, int) { return false; });
}

namespace vcl {

// A copy that asks a mask, pixel by pixel, what to leave out. The mask is read at source
// resolution, so under stretching a source pixel and its mask pixel are picked together.
BOOL TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                           int sheight, HDC mask_dc, int mx, int my) {
  SourceView mask;
  DC* mdc = nullptr;
  if (!source_of(mask_dc, mask, mdc)) return 0;
  DC* sdc = dc_of(src);
  if (!sdc) return 0;
  // Source device point -> mask device point: same offset from the source rectangle's corner.
  TPoint s0 = to_device(*sdc, sx, sy);
  TPoint m0 = to_device(*mdc, mx, my);
  return blit(dst, x, y, width, height, src, sx, sy, swidth, sheight, SRCCOPY, DrawOp::TransparentBlt,
              [&](int px, int py) {
                uint32_t m;
                // A source pixel without a counterpart in the mask counts as transparent.
                if (!mask.Pixel(px - s0.x + m0.x, py - s0.y + m0.y, m)) return true;
                return m != 0;  // white: transparent
              });
}

// ---- extensions ----------------------------------------------------------------------------------------------

cairo_surface_t* CreateImageSurface(int width, int height, COLORREF fill) {
  return NewSurface(width, height, ToPixel(fill) & 0xFFFFFF);
}

// Accepts 32-bit ARGB images only, since the pixel code treats rows as 32-bit words. The DC takes
// its own reference, so the caller may release the surface while the DC lives.
HDC CreateSurfaceDC(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  auto dc = std::make_unique<DC>();
  dc->surface = cairo_surface_reference(surface);
  return static_cast<HDC>(Insert(std::move(dc)));
}

// Places the DC's device (0, 0) on the surface, for example at a window's client corner. The
// cached clip depends on it through the surface bounds and must be rebuilt.
void SetDCDeviceOrigin(HDC h, TPoint origin) {
  if (DC* dc = dc_of(h)) {
    dc->device_origin = origin;
    dc->Invalidate();
  }
}

TPoint GetDCDeviceOrigin(HDC h) {
  DC* dc = dc_of(h);
  return dc ? dc->device_origin : TPoint();
}

// Stores a copy of the region, in device coordinates. It limits drawing in addition to the
// program's clip, and neither SelectClipRgn nor RestoreDC changes it. A null region lifts the
// limit.
void SetDCVisibleRegion(HDC h, const cairo_region_t* region) {
  DC* dc = dc_of(h);
  if (!dc) return;
  if (dc->visible) cairo_region_destroy(dc->visible);
  dc->visible = region ? cairo_region_copy(region) : nullptr;
  dc->Invalidate();
}

// Borrowed, without a new reference. Inside a TGdiBatch, call GdiFlush before reading the pixels,
// as queued fills are not in them yet.
cairo_surface_t* GetDCSurface(HDC h) {
  DC* dc = dc_of(h);
  return dc ? surface_of(*dc) : nullptr;
}

// Affects the draw list only, not what is painted. Selecting a pen, brush or font or setting the
// text colour clears the matching entry, so call this last.
void SetDCRequestedColors(HDC h, TColor pen, TColor brush, TColor text) {
  if (DC* dc = dc_of(h)) {
    dc->st.req_pen = pen;
    dc->st.req_brush = brush;
    dc->st.req_text = text;
  }
}

// Names the control that following records belong to. It is part of the saved state, so RestoreDC
// brings back the previous one.
void SetDCPaintTarget(HDC h, const void* control, const std::string& name) {
  if (DC* dc = dc_of(h)) {
    dc->st.control = control;
    dc->st.control_name = name;
  }
}

// Returns a copy that the caller must destroy, or nullptr when the program has set no clip. The
// visible region is not included.
cairo_region_t* GetDCClipRegion(HDC h) {
  DC* dc = dc_of(h);
  if (!dc || !dc->st.clip) return nullptr;
  return cairo_region_copy(dc->st.clip);
}

// Shares the surface instead of copying it: drawing into the bitmap through a memory DC changes
// the caller's surface. The bitmap takes a reference of its own.
HBITMAP CreateSurfaceBitmap(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->surface = cairo_surface_reference(surface);
  return static_cast<HBITMAP>(Insert(std::move(b)));
}

cairo_surface_t* GetBitmapSurface(HBITMAP bitmap) {
  Bitmap* b = As<Bitmap>(bitmap, Kind::Bitmap);
  return b ? b->surface : nullptr;
}

// Counts live handles without the stock objects, so two counts taken around an operation show
// whether it left handles behind.
int GdiHandleCount() {
  int n = 0;
  for (const Slot& s : slots())
    if (s.obj && !s.obj->stock) ++n;
  return n;
}

}  // namespace vcl

// Writes the fills queued on the calling thread; an open batch stays open and goes on queuing.
BOOL GdiFlush() {
  flush_fills();
  return 1;
}

namespace vcl {
TGdiBatch::TGdiBatch() {
  ++fill_batch.scopes;
}
// Batches may be nested, and the outermost one writes the queue. The counter belongs to the
// thread, so a batch must end on the thread that began it.
TGdiBatch::~TGdiBatch() {
  if (--fill_batch.scopes == 0) flush_fills();
}
}  // namespace vcl

// ---- text ----------------------------------------------------------------------------------------------------

namespace {

struct Line {
  std::string text;
  int prefix = -1;  // byte offset of the character a '&' underlines, -1 for none
};

// Confines drawing to a rectangle (device coordinates) for one text call, without touching the DC's clip.
class TextClip {
 public:
  // Remembers the previous text clip and narrows it further, so nested use can only shrink the
  // area. The cached effective clip needs no reset, because the pixel code applies this rectangle
  // separately.
  TextClip(DC& dc, const TRect& r, bool on) : dc_(dc), was_(dc.has_text_clip), old_(dc.text_clip) {
    if (!on) return;
    TRect next = r;
    // Without an overlap an empty rectangle is set with the flag still on, so nothing is drawn;
    // leaving the flag off would lift the limit instead.
    if (was_ && !IntersectRect(&next, &next, &old_)) next = TRect();
    dc.has_text_clip = true;
    dc.text_clip = next;
  }
  ~TextClip() {
    dc_.has_text_clip = was_;
    dc_.text_clip = old_;
  }
  TextClip(const TextClip&) = delete;
  TextClip& operator=(const TextClip&) = delete;

 private:
  DC& dc_;
  bool was_;
  TRect old_;
};

// Draws one run with its cell's top-left at device (x, y); opaque background when asked.
void draw_run(DC& dc, const std::string& text, int x, int y, const TextExtent& ext, UINT flags, int prefix) {
  Font& f = font_of(dc);
  TRect cell(x, y, x + ext.cx, y + ext.Height());
  bool opaque = dc.st.bk_mode == OPAQUE;
  if (list_of(dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Text;
    rec.Rect = cell;
    rec.Color = dc.st.text;
    rec.Requested = dc.st.req_text;
    rec.Text = text;
    rec.FontName = f.tf.Name;
    rec.FontHeight = f.tf.Em;
    rec.Bold = f.tf.Bold;
    rec.Italic = f.tf.Italic;
    rec.Underline = f.tf.Underline;
    rec.StrikeOut = f.tf.StrikeOut;
    rec.Flags = flags;
    rec.Opaque = opaque;
    rec.Background = dc.st.bk;
    rec.RequestedBackground = dc.st.req_brush;
    record(dc, std::move(rec));
  }
  if (opaque) fill_solid(dc, cell, dc.st.bk, R2_COPYPEN);
  if (text.empty()) return;
  // Kept between calls to avoid an allocation per run, hence the clear before use.
  thread_local std::vector<int> boxes;
  boxes.clear();
  // When the font can supply its glyphs as rectangles, four numbers each for left, top, right and
  // bottom, they are drawn as solid fills and can join a batch. Otherwise cairo draws the run,
  // which flushes the queue.
  if (GlyphBoxesOf(f.tf, text, x, y, boxes)) {
    for (size_t i = 0; i + 3 < boxes.size(); i += 4)
      fill_solid(dc, TRect(boxes[i], boxes[i + 1], boxes[i + 2], boxes[i + 3]), dc.st.text, R2_COPYPEN);
  } else {
    cairo_t* cr = clipped_cairo(dc);
    if (!cr) return;
    set_source(cr, dc.st.text);
    DrawTextRun(cr, f.tf, text, x, y);
    release_cairo(cr);
  }
  // The line thickness grows with the font: an em of 11 gives 1 pixel, 24 gives 2.
  int thick = std::max(1, f.tf.Em / 12);
  if (f.tf.Underline)
    fill_solid(dc, TRect(x, y + ext.ascent + 1, x + ext.cx, y + ext.ascent + 1 + thick), dc.st.text, R2_COPYPEN);
  if (f.tf.StrikeOut) {
    int sy = y + ext.ascent - ext.ascent / 3;
    fill_solid(dc, TRect(x, sy, x + ext.cx, sy + thick), dc.st.text, R2_COPYPEN);
  }
  if (prefix >= 0 && prefix < static_cast<int>(text.size())) {
    // The width of the text before the marked character is where its underline starts.
    int before = MeasureText(f.tf, std::string_view(text).substr(0, prefix)).cx;
    // The prefix is a byte offset, so the whole UTF-8 character has to be measured. Its first byte
    // tells the length: from 0xC0 two bytes, from 0xE0 three, from 0xF0 four.
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(text[prefix]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    int w = MeasureText(f.tf, std::string_view(text).substr(prefix, len)).cx;
    fill_solid(dc, TRect(x + before, y + ext.ascent + 1, x + before + w, y + ext.ascent + 2), dc.st.text, R2_COPYPEN);
  }
}

// A run on a baseline turned by the font's escapement (tenths of a degree, anticlockwise) about the reference
// point `ref` (device); `off` places the cell's top-left relative to it along the turned axes (alignment).
void draw_turned_run(DC& dc, const std::string& text, TPoint ref, TPoint off, const TextExtent& ext, int escapement) {
  Font& f = font_of(dc);
  const double a = escapement * M_PI / 1800.0;
  // Device y grows downward, hence the minus sign. At an escapement of 900 the baseline direction
  // is (0, -1), straight up, and "down the cell" is (1, 0), to the right.
  const double ux = std::cos(a), uy = -std::sin(a);  // along the baseline
  const double vx = std::sin(a), vy = std::cos(a);   // down the cell
  auto at = [&](double i, double j) {
    return std::pair<double, double>{ref.x + (off.x + i) * ux + (off.y + j) * vx,
                                     ref.y + (off.x + i) * uy + (off.y + j) * vy};
  };
  // The four turned corners of the cell give the upright bounding box for the record, rounded
  // outward to whole pixels.
  std::pair<double, double> corners[4] = {at(0, 0), at(ext.cx, 0), at(ext.cx, ext.Height()), at(0, ext.Height())};
  double l = corners[0].first, t = corners[0].second, r = l, b = t;
  for (const auto& c : corners) {
    l = std::min(l, c.first), r = std::max(r, c.first), t = std::min(t, c.second), b = std::max(b, c.second);
  }
  bool opaque = dc.st.bk_mode == OPAQUE;
  if (list_of(dc)) {
    DrawRecord rec;
    rec.Op = DrawOp::Text;
    rec.Rect = TRect(static_cast<int>(std::floor(l)), static_cast<int>(std::floor(t)), static_cast<int>(std::ceil(r)),
                     static_cast<int>(std::ceil(b)));
    rec.Color = dc.st.text;
    rec.Requested = dc.st.req_text;
    rec.Text = text;
    rec.FontName = f.tf.Name;
    rec.FontHeight = f.tf.Em;
    rec.Bold = f.tf.Bold;
    rec.Italic = f.tf.Italic;
    rec.Underline = f.tf.Underline;
    rec.StrikeOut = f.tf.StrikeOut;
    rec.Escapement = escapement;
    rec.Opaque = opaque;
    rec.Background = dc.st.bk;
    rec.RequestedBackground = dc.st.req_brush;
    record(dc, std::move(rec));
  }
  cairo_t* cr = clipped_cairo(dc);
  if (!cr) return;
  auto origin = at(0, 0);
  // Moves the context to the turned cell corner, so that the drawing below can use plain cell
  // coordinates from (0, 0). Cairo's positive angles turn clockwise on a surface with y downward,
  // so the angle is negated.
  cairo_translate(cr, origin.first, origin.second);
  cairo_rotate(cr, -a);
  if (opaque) {
    set_source(cr, dc.st.bk);
    cairo_rectangle(cr, 0, 0, ext.cx, ext.Height());
    cairo_fill(cr);
  }
  set_source(cr, dc.st.text);
  thread_local std::vector<int> boxes;
  boxes.clear();
  if (GlyphBoxesOf(f.tf, text, 0, 0, boxes)) {
    // Box glyphs keep hard edges when turned; text drawn by cairo keeps the context's own
    // antialiasing.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (size_t i = 0; i + 3 < boxes.size(); i += 4)
      cairo_rectangle(cr, boxes[i], boxes[i + 1], boxes[i + 2] - boxes[i], boxes[i + 3] - boxes[i + 1]);
    cairo_fill(cr);
  } else {
    DrawTextRun(cr, f.tf, text, 0, 0);
  }
  int thick = std::max(1, f.tf.Em / 12);
  const int strike_top = ext.ascent - ext.ascent / 3;  // whole pixels, as the text is drawn
  if (f.tf.Underline) cairo_rectangle(cr, 0, ext.ascent + 1, ext.cx, thick);
  if (f.tf.StrikeOut) cairo_rectangle(cr, 0, strike_top, ext.cx, thick);
  cairo_fill(cr);
  release_cairo(cr);
}

// Removes '&' prefixes: "&&" is one '&', "&x" underlines x (the last one counts).
Line strip_prefix(const std::string& s) {
  Line line;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&') line.prefix = static_cast<int>(line.text.size());
    } else if (s[i] == '&') {
      continue;
    }
    line.text += s[i];
  }
  return line;
}

// Replaces a tab with spaces up to the next multiple of 8 columns: in "ab\tc" six spaces are
// inserted and c lands in column 8.
std::string expand_tabs(const std::string& s) {
  std::string out;
  size_t col = 0;
  for (char c : s) {
    if (c == '\t') {
      size_t n = 8 - col % 8;
      out.append(n, ' ');
      col += n;
    } else {
      out += c;
      // UTF-8 continuation bytes do not count, so a character of several bytes takes one column.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++col;
    }
  }
  return out;
}

// Breaks one paragraph into lines no wider than `width` at spaces; a word wider than the line stays whole.
std::vector<std::string> word_break(const TextFont& font, const std::string& para, int width) {
  std::vector<std::string> lines;
  std::string cur;
  size_t i = 0;
  while (i < para.size()) {
    size_t sp = para.find(' ', i);
    std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    std::string trial = cur.empty() ? word : std::string(cur).append(" ").append(word);
    if (!cur.empty() && MeasureText(font, trial).cx > width) {
      lines.push_back(cur);
      cur = word;
    } else {
      cur = trial;
    }
    if (sp == std::string::npos) break;
    i = sp + 1;
  }
  // Runs even for an empty paragraph, which therefore gives one empty line and keeps its height.
  lines.push_back(cur);
  return lines;
}

}  // namespace

BOOL ExtTextOut(HDC h, int x, int y, UINT options, const RECT* rect, const char* text, int length) {
  DC* dc = dc_of(h);
  if (!dc) return 0;
  std::string s(text ? text : "", static_cast<size_t>(text_len(text, length)));
  s = SanitizeUtf8(s);
  Font& f = font_of(*dc);
  TextExtent ext = MeasureText(f.tf, s);
  // The opaque rectangle is filled before the text clip is set up, and regardless of the
  // background mode.
  if (rect && (options & ETO_OPAQUE)) fill_solid(*dc, to_device(*dc, *rect), dc->st.bk, R2_COPYPEN);
  TextClip clip(*dc, rect ? to_device(*dc, *rect) : TRect(), rect && (options & ETO_CLIPPED));
  UINT align = dc->st.text_align;
  int lx = x, ly = y;
  // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The wider value is
  // compared in full first; testing single bits would take centred text for right-aligned.
  if ((align & TA_CENTER) == TA_CENTER)
    lx -= ext.cx / 2;
  else if (align & TA_RIGHT)
    lx -= ext.cx;
  if ((align & TA_BASELINE) == TA_BASELINE)
    ly -= ext.ascent;
  else if (align & TA_BOTTOM)
    ly -= ext.Height();
  // Whole turns are removed, so 3600 is drawn as ordinary text. A turned run gets the reference
  // point and the alignment offset separately, because the offset must turn with the text.
  if (int escapement = f.lf.lfEscapement % 3600) {
    draw_turned_run(*dc, s, to_device(*dc, x, y), TPoint(lx - x, ly - y), ext, escapement);
    return 1;
  }
  TPoint d = to_device(*dc, lx, ly);
  draw_run(*dc, s, d.x, d.y, ext, options, -1);
  return 1;
}

BOOL TextOut(HDC h, int x, int y, const char* text, int length) {
  return ExtTextOut(h, x, y, 0, nullptr, text, length);
}

// Works in three stages: split the text into lines, measure them, then either report the size for
// DT_CALCRECT or draw line by line. The return value is a height in pixels, and 0 means an unknown
// DC or a missing rectangle.
int DrawText(HDC h, const char* text, int length, RECT* rect, UINT format) {
  DC* dc = dc_of(h);
  if (!dc || !rect) return 0;
  std::string s = SanitizeUtf8(std::string_view(text ? text : "", static_cast<size_t>(text_len(text, length))));
  Font& f = font_of(*dc);
  if (format & DT_EXPANDTABS) s = expand_tabs(s);
  // Paragraphs, then lines.
  std::vector<std::string> paras;
  if (format & DT_SINGLELINE) {
    // With DT_SINGLELINE line breaks turn into spaces, and DT_WORDBREAK is ignored further down.
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    paras.push_back(s);
  } else {
    size_t i = 0;
    while (true) {
      size_t nl = s.find('\n', i);
      std::string p = s.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
      // A "\r\n" pair counts as one break: the split is at '\n' and the '\r' left before it is
      // removed.
      if (!p.empty() && p.back() == '\r') p.pop_back();
      paras.push_back(p);
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
  }
  std::vector<Line> lines;
  int width = rect->right - rect->left;
  for (const std::string& p : paras) {
    // Prefixes are removed before measuring and breaking, so the '&' markers add nothing to the
    // width.
    Line stripped = (format & DT_NOPREFIX) ? Line{p, -1} : strip_prefix(p);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      std::vector<std::string> parts = word_break(f.tf, stripped.text, width);
      for (size_t k = 0; k < parts.size(); ++k) lines.push_back(Line{parts[k], k == 0 ? stripped.prefix : -1});
    } else {
      lines.push_back(stripped);
    }
  }
  // Every line advances by the height of the font, measured on an empty text, so blank lines take
  // the same space as others.
  int line_h = MeasureText(f.tf, "").Height();
  int total = line_h * static_cast<int>(lines.size());
  int max_w = 0;
  std::vector<TextExtent> exts;
  for (const Line& l : lines) {
    exts.push_back(MeasureText(f.tf, l.text));
    max_w = std::max(max_w, exts.back().cx);
  }
  int top = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only. With a rectangle 20 high and a line of 13,
    // DT_VCENTER starts 3 pixels below the top.
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - total) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - total;
  }
  // Measures without drawing or recording. The widest line sets the width, and the alignment
  // decides which side stays put: for a rectangle from 0 to 100, centred, and a widest line of 31,
  // the result runs from 35 to 66. Top is not changed.
  if (format & DT_CALCRECT) {
    if (format & DT_CENTER) {
      int mid = rect->left + width / 2;
      rect->left = mid - max_w / 2;
      rect->right = rect->left + max_w;
    } else if (format & DT_RIGHT) {
      rect->left = rect->right - max_w;
    } else {
      rect->right = rect->left + max_w;
    }
    rect->bottom = rect->top + total;
    return total;
  }
  // Drawing is confined to the rectangle unless DT_NOCLIP is given. The previous limit returns
  // when the object goes out of scope.
  TextClip clip(*dc, to_device(*dc, *rect), !(format & DT_NOCLIP));
  for (size_t i = 0; i < lines.size(); ++i) {
    int lx = rect->left;
    if (format & DT_CENTER)
      lx = rect->left + (width - exts[i].cx) / 2;
    else if (format & DT_RIGHT)
      lx = rect->right - exts[i].cx;
    TPoint d = to_device(*dc, lx, top + line_h * static_cast<int>(i));
    draw_run(*dc, lines[i].text, d.x, d.y, exts[i], format, lines[i].prefix);
  }
  // For a vertically placed single line the result reaches from the rectangle's top to the text's
  // bottom: in the example of 20 and 13 that is 3 + 13 = 16. Otherwise it is the height of the
  // lines.
  return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rect->top + total : total;
}

// Measures the text as one run in the selected font. An '&' counts as a character, and the font's
// escapement is not considered.
BOOL GetTextExtentPoint32(HDC h, const char* text, int length, SIZE* size) {
  DC* dc = dc_of(h);
  if (!dc || !size) return 0;
  TextExtent e =
      MeasureText(font_of(*dc).tf, std::string_view(text ? text : "", static_cast<size_t>(text_len(text, length))));
  size->cx = e.cx;
  size->cy = e.Height();
  return 1;
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  DC* dc = dc_of(h);
  if (!dc || !tm) return 0;
  const TextFont& tf = font_of(*dc).tf;
  TextExtent e = MeasureText(tf, "");
  tm->tmHeight = e.Height();
  tm->tmAscent = e.ascent;
  tm->tmDescent = e.descent;
  // The part of the cell height beyond the em: a height of 13 with an em of 11 gives 2. It is held
  // at 0 if the cell is smaller.
  tm->tmInternalLeading = std::max(0, e.Height() - tf.Em);
  tm->tmExternalLeading = 0;
  // The average and maximum widths are represented by the letters x and W, not computed over the
  // font.
  tm->tmAveCharWidth = MeasureText(tf, "x").cx;
  tm->tmMaxCharWidth = MeasureText(tf, "W").cx;
  tm->tmWeight = tf.Bold ? FW_BOLD : FW_NORMAL;
  return 1;
}
