/*
 * Maps cursor indices to handles and back. A program's own handles sit in one table, which Set
 * changes and both lookups consult first; an index without an entry gets a handle computed from a
 * fixed base.
 */
#include "vcl/controls/cursors.h"

#include <cstdint>
#include <map>

namespace vcl {
namespace {

std::map<TCursor, HCURSOR>& custom() {
  static std::map<TCursor, HCURSOR> table;
  return table;
}

// Standard handles encode their index; program handles come from a range of their own.
constexpr intptr_t kStandardBase = 0x10000;
constexpr intptr_t kCustomBase = 0x40000;

}  // namespace

HCURSOR TScreenCursors::operator[](TCursor index) const {
  auto it = custom().find(index);
  if (it != custom().end()) return it->second;
  return reinterpret_cast<HCURSOR>(static_cast<intptr_t>(index) + kStandardBase);
}

void TScreenCursors::Set(TCursor index, HCURSOR handle) {
  if (handle)
    custom()[index] = handle;
  else
    custom().erase(index);
}

TCursor TScreenCursors::IndexOf(HCURSOR handle) const {
  if (!handle) return crNone;
  for (const auto& [index, h] : custom())
    if (h == handle) return index;
  // Undoes the sum in operator[]: index 5 became 0x10005, and taking off 0x10000 gives 5 again.
  return static_cast<TCursor>(reinterpret_cast<intptr_t>(handle) - kStandardBase);
}

TScreenCursors& ScreenCursors() {
  static TScreenCursors cursors;
  return cursors;
}

HCURSOR CreateCursorHandle() {
  static intptr_t next = kCustomBase;
  return reinterpret_cast<HCURSOR>(++next);
}

}  // namespace vcl
