/*
 * Copies by double dispatch: the target asks the source to write itself into it, and a source that
 * doesn't know how raises the error through the target, so the message names both classes.
 */
#include "vcl/classes/persistent.h"

#include "vcl/rtl/format.h"

namespace vcl {

void TPersistent::Assign(TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) {
  dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
  std::string from = source ? source->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a %s to a %s", {from, ClassName()});
}

std::string TPersistent::GetNamePath() const {
  std::string path = ClassName();
  if (TPersistent* owner = GetOwner()) {
    std::string owner_path = owner->GetNamePath();
    // An owner whose path is empty adds nothing, not even the dot.
    if (!owner_path.empty()) path = owner_path + "." + path;
  }
  return path;
}

}  // namespace vcl
