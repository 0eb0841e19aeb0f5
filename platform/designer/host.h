// A designer host for tests and tools: one form being designed (its components carry csDesigning and the form's
// Designer hook counts modifications), a selection, the component palette installed as the RegisterComponents
// target, the verbs and property editors of components as the environment would offer them, a record of every
// collection editor opened, and installed packages. Message boxes go through the class library's message-box
// handler and modal dialogs through the forms' modal handler; with none installed they cancel.
// One host at a time: it owns the process-wide registrations while it lives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/designintf.h"
#include "designer/packages.h"
#include "vcl/graphics/graphics.h"

namespace vcl {

class TDesignerHost {
 public:
  // Designs a form of class `form_class` (a TForm or a class derived from it, whose published methods the events
  // page offers), a plain TForm by default.
  explicit TDesignerHost(TClass form_class = nullptr);
  ~TDesignerHost();
  TDesignerHost(const TDesignerHost&) = delete;
  TDesignerHost& operator=(const TDesignerHost&) = delete;

  IDesigner& Designer() { return designer_; }
  TForm* Root() const { return root_; }

  // Drops a component of class T on the form.
  template <class T>
  T* Add(const std::string& name) {
    T* c = new T(root_);
    c->SetName(name);
    c->SetDesigning(true);
    return c;
  }
  // Drops a component of a class registered on the palette, by class name, with a generated name ("QuorinCube1").
  TComponent* AddFromPalette(const std::string& class_name);

  void Select(const std::vector<TPersistent*>& items);
  const IDesignerSelections& Selection() const { return selection_; }

  std::vector<std::string> Verbs(TComponent* component);
  void ExecuteVerb(TComponent* component, int index);
  void EditComponent(TComponent* component);  // the double click

  // The Object Inspector's editors for the current selection (or for one persistent).
  std::vector<IProperty> Properties(TTypeKinds kinds = tkProperties());
  std::vector<IProperty> Properties(TPersistent* item, TTypeKinds kinds = tkProperties());
  IProperty Property(TPersistent* item, const std::string& name);  // nil when none, events included
  // The Object Inspector's events page for the current selection (or for one persistent).
  std::vector<IProperty> Events() { return Properties(tkMethods()); }
  std::vector<IProperty> Events(TPersistent* item) { return Properties(item, tkMethods()); }

  struct CollectionEdit {
    TPersistent* component;
    TCollection* collection;
    std::string name;
  };
  const std::vector<CollectionEdit>& CollectionEdits() const { return collection_edits_; }

  // Loads a package and calls its registration: every export in its table named "@<unit>@Register$qqrv".
  // Returns the handle; the host unloads its packages when it ends, the last installed first.
  HMODULE InstallPackage(const std::string& name);
  void UninstallPackage(HMODULE module);
  const std::vector<HMODULE>& Packages() const { return packages_; }
  // The palette bitmap of a class: the bitmap resource named by the class name in capitals in one of the installed
  // packages (the last installed first); null when none has one or it is not a readable bitmap. Kept by the host.
  TBitmap* PaletteBitmap(TClass cls);

 private:
  IDesigner designer_;
  TForm* root_ = nullptr;
  IDesignerSelections selection_;
  std::vector<CollectionEdit> collection_edits_;
  std::vector<HMODULE> packages_;
  std::map<std::string, std::unique_ptr<TBitmap>> bitmaps_;
  TRegisterComponentsProc previous_register_;
  TCollectionEditorProc previous_collection_editor_;
};

}  // namespace vcl
