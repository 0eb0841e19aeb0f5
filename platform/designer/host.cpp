/*
 * Runs one design session: the constructor makes the form, diverts component registration and
 * collection editing to this host, and the destructor puts the earlier handlers back.
 * InstallPackage runs a package's registration exports, which fill the palette that AddFromPalette
 * searches to create components owned by the form. Verbs, property editors and the form itself
 * share designer_, while Select rebuilds the selection that Properties reads. Package code backs
 * live components and registrations, so both teardown paths drop what depends on a module before
 * they free it.
 */
#include "designer/host.h"

#include <algorithm>
#include <cctype>

#include "vcl/classes/streams.h"

namespace vcl {

TDesignerHost::TDesignerHost(TClass form_class) : selection_(CreateSelectionList()) {
  // The form first: when it cannot be made, nothing process-wide has been touched yet.
  if (form_class && !form_class->InheritsFrom(TForm::StaticClass()))
    throw EDesignError("Cannot design a " + form_class->ClassName() + ": it is no form");
  root_ = form_class ? As<TForm>(form_class->Create(nullptr)) : new TForm(nullptr);
  ClearDesignRegistrations();
  // Both former handlers are kept because the destructor has to restore them; the collection
  // editor lambda captures this and must not outlive the host.
  previous_register_ = InstallPalette();
  previous_collection_editor_ = SetCollectionEditorProc(
      [this](IDesigner*, TPersistent* component, TCollection* collection, const std::string& name) {
        collection_edits_.push_back({component, collection, name});
      });
  root_->SetName("Form1");
  root_->SetDesigning(true);
  root_->SetDesigner(&designer_);
  designer_.SetRoot(root_);
  // A press the designer keeps selects the control, as clicking a component on a designed form does.
  designer_.OnDesignMouse = [this](TControl* control, const TMessage& message) {
    if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN) Select({control});
  };
}

TDesignerHost::~TDesignerHost() {
  // The form goes first, while the packages that may hold its components' destructors are still
  // loaded and designer_, a member, is still alive.
  delete root_;
  // Registrations point into the packages' code: drop them before the code goes.
  ClearDesignRegistrations();
  while (!packages_.empty()) {
    // FreeLibrary is called directly because UnloadPackage throws on failure, which a destructor
    // must not do.
    HMODULE m = packages_.back();
    packages_.pop_back();
    FreeLibrary(m);
  }
  SetCollectionEditorProc(previous_collection_editor_);
  RegisterComponentsProc = previous_register_;
}

TComponent* TDesignerHost::AddFromPalette(const std::string& class_name) {
  for (const TPalettePage& page : PalettePages())
    for (TClass c : page.Classes) {
      if (!c->ClassNameIs(class_name)) continue;
      TObject* made = c->Create(root_);
      auto* component = dynamic_cast<TComponent*>(made);
      if (!component) {
        delete made;
        throw EDesignError("Cannot create a " + class_name);
      }
      // The leading T is dropped and the first free number is appended: TQuorinCube gives
      // QuorinCube1, or QuorinCube2 when the form already owns a QuorinCube1. A class named just
      // "T" keeps its name as the stem.
      std::string stem = class_name.size() > 1 && class_name[0] == 'T' ? class_name.substr(1) : class_name;
      for (int n = 1;; ++n)
        if (!root_->FindComponent(stem + std::to_string(n))) {
          component->SetName(stem + std::to_string(n));
          break;
        }
      component->SetDesigning(true);
      designer_.Modified();
      return component;
    }
  throw EDesignError("Class " + class_name + " is not on the palette");
}

void TDesignerHost::Select(const std::vector<TPersistent*>& items) {
  selection_ = CreateSelectionList();
  for (TPersistent* p : items) selection_->Add(p);
}

std::vector<std::string> TDesignerHost::Verbs(TComponent* component) {
  auto editor = GetComponentEditor(component, &designer_);
  std::vector<std::string> verbs;
  // A verb's position in the result is the index ExecuteVerb expects; each call asks for the
  // component's editor anew.
  for (int i = 0, n = editor->GetVerbCount(); i < n; ++i) verbs.push_back(editor->GetVerb(i));
  return verbs;
}

void TDesignerHost::ExecuteVerb(TComponent* component, int index) {
  GetComponentEditor(component, &designer_)->ExecuteVerb(index);
}

void TDesignerHost::EditComponent(TComponent* component) {
  GetComponentEditor(component, &designer_)->Edit();
}

std::vector<IProperty> TDesignerHost::Properties(TTypeKinds kinds) {
  std::vector<IProperty> editors;
  GetComponentProperties(selection_, kinds, &designer_, [&](const IProperty& p) { editors.push_back(p); });
  return editors;
}

std::vector<IProperty> TDesignerHost::Properties(TPersistent* item, TTypeKinds kinds) {
  // A temporary selection of one item is used, so the host's current selection stays as it was.
  auto selection = CreateSelectionList();
  selection->Add(item);
  std::vector<IProperty> editors;
  GetComponentProperties(selection, kinds, &designer_, [&](const IProperty& p) { editors.push_back(p); });
  return editors;
}

IProperty TDesignerHost::Property(TPersistent* item, const std::string& name) {
  // Matching compares property info pointers, not displayed names. Editors without property info
  // are skipped, so an unknown name cannot match them by both being null.
  for (const IProperty& p : Properties(item, tkAny()))
    if (p->GetPropInfo() && p->GetPropInfo() == GetPropInfo(item, name)) return p;
  return nullptr;
}

HMODULE TDesignerHost::InstallPackage(const std::string& name) {
  HMODULE module = LoadPackage(name);
  // Recorded before registration runs, so if a registration procedure throws, the destructor still
  // frees the module.
  packages_.push_back(module);
  static const std::string suffix = "@Register$qqrv";
  for (const std::string& export_name : PackageExportNames(module))
    if (export_name.size() > suffix.size() + 1 && export_name[0] == '@' &&
        export_name.compare(export_name.size() - suffix.size(), suffix.size(), suffix) == 0)
      if (FARPROC proc = GetProcAddress(module, export_name.c_str())) proc();
  return module;
}

TBitmap* TDesignerHost::PaletteBitmap(TClass cls) {
  if (!cls) return nullptr;
  std::string name = cls->ClassName();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto cached = bitmaps_.find(name);
  if (cached != bitmaps_.end()) return cached->second.get();
  // The newest package is asked first, and an unreadable bitmap moves the search on to the next
  // older one. Only successes are cached, so a class without a bitmap is searched for again on the
  // next call.
  for (auto it = packages_.rbegin(); it != packages_.rend(); ++it) {
    const QPackageResource* r = FindPackageResource(*it, "BITMAP", name);
    if (!r) continue;
    auto bitmap = std::make_unique<TBitmap>();
    TMemoryStream stream;
    stream.WriteBuffer(r->data, static_cast<int64_t>(r->size));
    // Writing left the position at the end of the stream; loading has to start at the beginning.
    stream.SetPosition(0);
    try {
      bitmap->LoadFromStream(&stream);
    } catch (const Exception&) {
      continue;  // a damaged resource shows as no bitmap, as the environment shows a default glyph
    }
    return (bitmaps_[name] = std::move(bitmap)).get();
  }
  return nullptr;
}

// Accepts only handles this host installed. Bitmap pointers handed out by PaletteBitmap become
// invalid here, and registrations are forgotten while the module is still mapped.
void TDesignerHost::UninstallPackage(HMODULE module) {
  auto it = std::find(packages_.begin(), packages_.end(), module);
  if (it == packages_.end()) throw EPackageError("Invalid package handle");
  bitmaps_.clear();  // they came from the packages' resources
  ForgetRegistrationsIn(module);
  packages_.erase(it);
  UnloadPackage(module);
}

}  // namespace vcl
