#pragma once
// TPersistent: an object that can copy itself from another (Assign) and take part in streaming. Assign falls
// back to the source's AssignTo, and the base AssignTo raises EConvertError "Cannot assign a %s to a %s".
#include <string>

#include "vcl/classes/object.h"

namespace vcl {

class TFiler;

class TPersistent : public TObject {
  VCL_CLASS(TPersistent, TObject)
 public:
  TPersistent() = default;

  virtual void Assign(TPersistent* source);
  // The owner in the streaming sense (a component for a collection, a collection for an item); nil by default.
  virtual TPersistent* GetOwner() const { return nullptr; }
  // "Owner.Path.ClassName" by default; components answer their Name.
  virtual std::string GetNamePath() const;
  // Lets a class stream data that is not a published property (TFiler::DefineProperty).
  virtual void DefineProperties(TFiler* filer) { (void)filer; }
  virtual void AssignTo(TPersistent* dest);

 protected:
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace vcl
