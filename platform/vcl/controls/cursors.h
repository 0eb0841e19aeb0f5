// Screen->Cursors: the cursor handle behind each cursor index. The standard indices (crDefault ... crSizeAll) have
// handles of their own; a program adds its own cursors under further indices (the class library's
// Screen->Cursors[crMine] := LoadCursor(...)). A control whose Cursor is such an index shows that cursor, and
// CurrentCursor reports the index.
#pragma once

#include "vcl/classes/dialogs.h"
#include "vcl/graphics/types.h"

namespace vcl {

class TScreenCursors {
 public:
  // The handle shown for an index: the program's own when one was set, else the standard one.
  HCURSOR operator[](TCursor index) const;
  // Sets a program's cursor; nil takes it away (the index shows the standard handle again).
  void Set(TCursor index, HCURSOR handle);
  // The index a handle stands for (crNone for nil).
  TCursor IndexOf(HCURSOR handle) const;
};

TScreenCursors& ScreenCursors();
// A new cursor handle, distinct from every other, for a program's own cursor (the stand-in of loading one from a
// resource or a file: there are no cursor pictures here, only identities).
HCURSOR CreateCursorHandle();

}  // namespace vcl
