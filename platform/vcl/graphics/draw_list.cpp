/*
 * Keeps the link between a cairo surface and the list of drawing calls made on it, and turns
 * recorded calls into text and lookups. AttachDrawList stores the list pointer as user data on the
 * surface; drawing code fetches it with GetDrawList and appends records, which the query methods
 * scan in drawing order. Dump builds its lines from DrawRecord::Describe. SaveSurfaceToPNG is
 * separate from the list and writes the surface's pixels through a replacement file.
 */
#include "vcl/graphics/draw_list.h"

#include <cstdio>
#include <filesystem>

#include "vcl/classes/file_replace.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace vcl {

namespace {
// Cairo tells user data entries apart by the address of their key, so the value is irrelevant and
// both attach and lookup must use this one object.
const cairo_user_data_key_t kDrawListKey{};
}

const char* DrawOpName(DrawOp op) {
  switch (op) {
    case DrawOp::FillRect: return "FillRect";
    case DrawOp::FrameRect: return "FrameRect";
    case DrawOp::Rectangle: return "Rectangle";
    case DrawOp::Line: return "Line";
    case DrawOp::Polygon: return "Polygon";
    case DrawOp::Ellipse: return "Ellipse";
    case DrawOp::Text: return "Text";
    case DrawOp::PatBlt: return "PatBlt";
    case DrawOp::BitBlt: return "BitBlt";
    case DrawOp::TransparentBlt: return "TransparentBlt";
    case DrawOp::Pixel: return "Pixel";
    case DrawOp::InvertRect: return "InvertRect";
  }
  return "?";
}

std::string DrawRecord::Describe() const {
  char buf[256];
  // Each piece is formatted into the fixed buffer and then appended; snprintf cuts a piece at 255
  // characters, so a very long text is shortened instead of overrunning.
  std::snprintf(buf, sizeof buf, "%s (%d,%d,%d,%d) color %06X", DrawOpName(Op), Rect.left, Rect.top, Rect.right,
                Rect.bottom, Color & 0xFFFFFF);
  std::string text = buf;
  if (Requested != clNone.value) text += " (" + ColorToString(Requested) + ")";
  if (Op == DrawOp::Text) {
    std::snprintf(buf, sizeof buf, " \"%s\" font %s/%d%s%s flags %X%s", Text.c_str(), FontName.c_str(), FontHeight,
                  Bold ? " bold" : "", Italic ? " italic" : "", Flags, Opaque ? " opaque" : "");
    text += buf;
    if (Escapement) {
      std::snprintf(buf, sizeof buf, " angle %g", Escapement / 10.0);
      text += buf;
    }
    if (Opaque) {
      std::snprintf(buf, sizeof buf, " on %06X", Background & 0xFFFFFF);
      text += buf;
    }
  }
  if (Op == DrawOp::Line || Op == DrawOp::Polygon) {
    text += " [";
    for (size_t i = 0; i < Points.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%s%d,%d", i ? " " : "", Points[i].x, Points[i].y);
      text += buf;
    }
    text += "]";
  }
  if (Rop) {
    std::snprintf(buf, sizeof buf, " rop %X", Rop);
    text += buf;
  }
  std::snprintf(buf, sizeof buf, " clip (%d,%d,%d,%d)", ClipBox.left, ClipBox.top, ClipBox.right, ClipBox.bottom);
  text += buf;
  if (!ControlName.empty()) text += " in " + ControlName;
  return text;
}

size_t TDrawList::Count(DrawOp op) const {
  size_t count = 0;
  for (const DrawRecord& record : Records) count += record.Op == op;
  return count;
}

std::vector<std::string> TDrawList::Texts() const {
  std::vector<std::string> out;
  for (const DrawRecord& record : Records)
    if (record.Op == DrawOp::Text) out.push_back(record.Text);
  return out;
}

// The pointers aim into Records, so they hold until the vector grows or is cleared; draw first,
// query afterwards.
std::vector<const DrawRecord*> TDrawList::Of(DrawOp op) const {
  std::vector<const DrawRecord*> out;
  for (const DrawRecord& record : Records)
    if (record.Op == op) out.push_back(&record);
  return out;
}

std::vector<const DrawRecord*> TDrawList::WithText(const std::string& text) const {
  std::vector<const DrawRecord*> out;
  for (const DrawRecord& record : Records)
    if (record.Op == DrawOp::Text && record.Text == text) out.push_back(&record);
  return out;
}

std::string TDrawList::Dump() const {
  std::string out;
  for (size_t i = 0; i < Records.size(); ++i) out += std::to_string(i) + ": " + Records[i].Describe() + "\n";
  return out;
}

// The null destroy callback means cairo does not free the list. It must outlive its use through
// the surface, or be detached by passing a null list.
void AttachDrawList(cairo_surface_t* surface, TDrawList* list) {
  if (surface) cairo_surface_set_user_data(surface, &kDrawListKey, list, nullptr);
}

TDrawList* GetDrawList(cairo_surface_t* surface) {
  return static_cast<TDrawList*>(cairo_surface_get_user_data(surface, &kDrawListKey));
}

void SaveSurfaceToPNG(cairo_surface_t* surface, const std::string& path) {
  std::error_code error;
  std::filesystem::path file_path(path);
  if (file_path.has_parent_path()) std::filesystem::create_directories(file_path.parent_path(), error);
  if (!surface) throw EWriteError(Format("Cannot create file %s", {path}));
  // Written beside and renamed over the old picture once whole: a failed write leaves the old one.
  TFileReplacement file(path);
  // The order matters: open the temporary file, write the picture, then commit. The first failing
  // step stops the chain, so Commit is not reached after an incomplete write.
  if (file.Open() != 0 || cairo_surface_write_to_png(surface, file.TempPath().c_str()) != CAIRO_STATUS_SUCCESS ||
      file.Commit() != 0)
    throw EWriteError(Format("Cannot create file %s", {path}));
}

}  // namespace vcl
