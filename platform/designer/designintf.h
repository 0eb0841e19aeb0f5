// The development environment's design-time interfaces, as the design-time packages call them: the component
// palette, component editors with their verbs, property editors chosen per published property, the designer of a
// form (which hears every modification), selection lists and the collection editor.
//
// Editor choice. Component editors: the entry registered for the most derived class of the component wins (the
// later entry on a tie). Property editors: an entry matches when its type is the property's type (or, for class
// types, a base of the property's class), its class filter is nil or a base of the component's class, and its name
// is empty or the property's name in any letter case; among the matching entries the last registered wins. Without
// a match the editor comes from the property's kind (string, enumeration, set, other ordinal, float, component
// reference, other object, collection, event; a component's Name has its own). Variants get no editor here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/typinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/rtl/set.h"

namespace vcl {

VCL_EXCEPTION_CLASS(EDesignError, Exception);

// The designer of one form: counts the modifications it is told about, and keeps the mouse input of the controls
// being designed unless a control claims it by answering CM_DESIGNHITTEST with non-zero (as a scroll button that
// must stay usable in the designer does).
class IDesigner : public IDesignerHook {
 public:
  void Modified() override { ++modified_count_; }
  int ModifiedCount() const { return modified_count_; }
  void ResetModifiedCount() { modified_count_ = 0; }
  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* root) { root_ = root; }

  bool IsDesignMsg(TControl* sender, TMessage& message) override;
  // Mouse messages the designer kept, in order (the control is a weak reference: nil once it is gone).
  struct KeptMessage {
    TControlRef control;
    UINT msg;
  };
  const std::vector<KeptMessage>& KeptMouseMessages() const { return kept_; }
  void ClearKeptMouseMessages() { kept_.clear(); }
  // Runs for each kept mouse message (the host selects the control pressed).
  std::function<void(TControl* control, const TMessage& message)> OnDesignMouse;

 private:
  int modified_count_ = 0;
  TComponent* root_ = nullptr;
  std::vector<KeptMessage> kept_;
};

// A list of the selected components (or other persistents), in selection order.
class TDesignerSelections {
 public:
  void Add(TPersistent* item) { items_.push_back(item); }
  int Count() const { return static_cast<int>(items_.size()); }
  TPersistent* Items(int index) const;

 private:
  std::vector<TPersistent*> items_;
};
using IDesignerSelections = std::shared_ptr<TDesignerSelections>;
IDesignerSelections CreateSelectionList();

// ---- component editors ----

class TComponentEditor {
 public:
  TComponentEditor(TComponent* component, IDesigner* designer) : component_(component), designer_(designer) {}
  virtual ~TComponentEditor() = default;
  TComponent* Component() const { return component_; }
  IDesigner* Designer() const { return designer_; }
  virtual void ExecuteVerb(int index);
  virtual std::string GetVerb(int index);
  virtual int GetVerbCount();
  // The double click on the component: the first verb, when there is one.
  virtual void Edit();

 private:
  TComponent* component_;
  IDesigner* designer_;
};
using TComponentEditorClass = TComponentEditor* (*)(TComponent*, IDesigner*);
template <class E>
TComponentEditorClass ComponentEditorClass() {
  return [](TComponent* c, IDesigner* d) -> TComponentEditor* { return new E(c, d); };
}

void RegisterComponentEditor(TClass component_class, TComponentEditorClass editor);
// Never nil: without a registered editor the plain TComponentEditor (no verbs) is made.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, IDesigner* designer);

// ---- property editors ----

enum TPropertyAttribute {
  paValueList,
  paSubProperties,
  paDialog,
  paMultiSelect,
  paAutoUpdate,
  paSortList,
  paReadOnly,
  paRevertable
};
using TPropertyAttributes = TSet<TPropertyAttribute>;
using TTypeKinds = TSet<TTypeKind>;
TTypeKinds tkAny();
TTypeKinds tkProperties();  // everything but events
TTypeKinds tkMethods();     // the events

class TPropertyEditor;
using IProperty = std::shared_ptr<TPropertyEditor>;
using TGetStrProc = std::function<void(const std::string&)>;
using TGetPropProc = std::function<void(const IProperty&)>;

class TPropertyEditor {
 public:
  TPropertyEditor(IDesigner* designer, int prop_count);
  virtual ~TPropertyEditor() = default;

  virtual TPropertyAttributes GetAttributes();
  virtual std::string GetValue();
  virtual void SetValue(const std::string& value);
  virtual void GetValues(const TGetStrProc& proc);
  virtual void GetProperties(const TGetPropProc& proc);
  // The ellipsis button; the base does nothing.
  virtual void Edit();
  virtual std::string GetName() const;

  // Every value the editor offers for a value list, collected (sorted when the editor asks for it).
  std::vector<std::string> ValueList();

  IDesigner* Designer() const { return designer_; }
  int PropCount() const { return static_cast<int>(entries_.size()); }
  TPersistent* GetComponent(int index) const;
  const TPropInfo* GetPropInfo() const { return entries_.empty() ? nullptr : entries_[0].info; }
  const TTypeInfo* GetPropType() const;
  void SetPropEntry(int index, TPersistent* instance, const TPropInfo* info);

  int64_t GetOrdValue() const;
  void SetOrdValue(int64_t value);
  std::string GetStrValue() const;
  void SetStrValue(const std::string& value);
  double GetFloatValue() const;
  void SetFloatValue(double value);
  TObject* GetObjValue() const;
  void SetObjValue(TObject* value);
  // Tells the designer the form changed.
  void Modified();

 private:
  struct Entry {
    TPersistent* instance = nullptr;
    const TPropInfo* info = nullptr;
  };
  const TPropInfo& writable(int index) const;
  IDesigner* designer_;
  std::vector<Entry> entries_;
};

class TOrdinalProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

class TEnumProperty : public TOrdinalProperty {
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
  void GetValues(const TGetStrProc& proc) override;
};

// A set: shown as "[akLeft,akTop]" (its elements in ordinal order); takes the same text back, blanks allowed.
class TSetProperty : public TOrdinalProperty {
 public:
  using TOrdinalProperty::TOrdinalProperty;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

class TFloatProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

class TStringProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

// A component's Name: one name per component, so never offered for a multiple selection.
class TComponentNameProperty : public TStringProperty {
 public:
  using TStringProperty::TStringProperty;
  TPropertyAttributes GetAttributes() override;
};

// An object property: shown as "(ClassName)" and expanded into the object's own published properties.
class TClassProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetProperties(const TGetPropProc& proc) override;
};

// A reference to another component: shown by the component's name ("" for none) and chosen from the names of the
// designed form's components of the property's class.
class TComponentProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
  void GetValues(const TGetStrProc& proc) override;
};

// An event: shown as the name of the root's published method it is bound to ("" when unbound or bound in code),
// chosen among the root's published methods of the event's type; "" unbinds. The root is the designer's form, or
// the component's owner without a designer. A name the root does not publish with that type is refused.
class TMethodProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
  void GetValues(const TGetStrProc& proc) override;

 private:
  TComponent* LookupRoot() const;
};

// A collection property: the ellipsis opens the collection editor.
class TCollectionProperty : public TClassProperty {
 public:
  using TClassProperty::TClassProperty;
  TPropertyAttributes GetAttributes() override;
  void Edit() override;
};

using TPropertyEditorClass = TPropertyEditor* (*)(IDesigner*, int);
template <class E>
TPropertyEditorClass PropertyEditorClass() {
  return [](IDesigner* d, int n) -> TPropertyEditor* { return new E(d, n); };
}

void RegisterPropertyEditor(const TTypeInfo* type, TClass component_class, const std::string& name,
                            TPropertyEditorClass editor);
// The editor class for a property of a component of class component_class; nil for a kind without editor.
TPropertyEditorClass GetEditorClass(const TPropInfo* info, TClass component_class);

// Hands an editor for every published property of the selection whose kind is in kinds to proc. With more than one
// selected, only the properties all share (same name and type, same editor class) whose editor allows
// multi-select.
void GetComponentProperties(const IDesignerSelections& selection, TTypeKinds kinds, IDesigner* designer,
                            const TGetPropProc& proc);

// ---- collection editor ----

// The environment's collection editor, opened on a component's collection property. The installed handler sees
// what was opened; without one the call is only recorded by the designer host (if any) and nothing is edited.
using TCollectionEditorProc =
    std::function<void(IDesigner* designer, TPersistent* component, TCollection* collection, const std::string& name)>;
TCollectionEditorProc SetCollectionEditorProc(TCollectionEditorProc proc);
void ShowCollectionEditor(IDesigner* designer, TPersistent* component, TCollection* collection,
                          const std::string& name);

// ---- palette ----

struct TPalettePage {
  std::string Name;
  std::vector<TClass> Classes;
};
// Pages in the order first registered to.
const std::vector<TPalettePage>& PalettePages();
// Installs the palette as the class library's RegisterComponents target (returns the previous target).
TRegisterComponentsProc InstallPalette();

// Forgets what a package registered (its palette classes, with their class registrations, and its editors), as it
// unloads: the entries point into its code.
void ForgetRegistrationsIn(void* module);

// Forgets every registration (palette, component and property editors); for a fresh host.
void ClearDesignRegistrations();

}  // namespace vcl
