/*
 * Gives the cube, slice and grid components their design-time context menus. The base class keeps
 * the menu as strings, "caption=command" or a bare caption, built on first use from the about
 * entries and the fill_menu_items of the derived editor. ExecuteVerb sends a command to the about
 * box or to the property editor of that name, and an entry without a command to run_own_verb. The
 * derived editors remember the index of their own entry and open property editors once it has
 * created something.
 */
#include "design/comp_editors.h"

#include "components/grid/about_box.h"
#include "components/base/exceptions.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace Quorincube {

// Both texts serve as menu captions and so must not contain '=', where caption_of would cut them
// off.
const char* const kProductVerb = "QuorinCube Pro VCL 1.3.0.19";
const char* const kCopyrightVerb = "Copyright (c) QuorinCube. All rights reserved.";

namespace {

// Reserved as a command while the about entries are shown; other commands are property names.
const char* const kAboutCommand = "ABOUT";

std::string caption_of(const std::string& entry) {
  size_t equals = entry.find('=');
  return equals == std::string::npos ? entry : entry.substr(0, equals);
}

}  // namespace

void show_package_about() {
  ShowQAbout();
}

// Finds the editor by collecting the property editors for the property's type kind and keeping the
// one whose name matches, ignoring case. A null object or an unknown property raises an exception,
// while a known property without a matching editor gives a null result that the caller must check.
vcl::IProperty get_prop_editor(vcl::TPersistent* persistent, vcl::IDesigner* designer, const std::string& name) {
  const vcl::TPropInfo* info = persistent ? vcl::GetPropInfo(persistent, name) : nullptr;
  if (!info || !info->PropType) throw vcl::Exception("Property \"" + name + "\" not found!");
  vcl::IProperty result;
  auto selection = vcl::CreateSelectionList();
  selection->Add(persistent);
  vcl::GetComponentProperties(selection, vcl::TTypeKinds{info->PropType->Kind}, designer,
                              [&](const vcl::IProperty& editor) {
                                if (vcl::AnsiCompareText(editor->GetName(), name) == 0) result = editor;
                              });
  return result;
}

// ---- TQuorinLoadCompEditor ----

TQuorinLoadCompEditor::TQuorinLoadCompEditor(vcl::TComponent* component, vcl::IDesigner* designer)
    : vcl::TComponentEditor(component, designer), verbs_(std::make_unique<vcl::TStringList>()) {}

TQuorinLoadCompEditor::~TQuorinLoadCompEditor() = default;

void TQuorinLoadCompEditor::unknown_command(int index) {
  throw vcl::Exception(vcl::Format("Unknown menu command (%d).", {index}));
}

// Returns the index of the new entry, which derived editors keep to recognise their own verb. An
// empty command stores the caption alone, without '='.
int TQuorinLoadCompEditor::add_verb(const std::string& caption, const std::string& command) {
  return verbs_->Add(command.empty() ? caption : caption + "=" + command);
}

// The about entries come first and shift the later ones by three: the cube editor's own verb has
// index 6 with them and 3 without.
void TQuorinLoadCompEditor::build_verbs() {
  if (about_verbs_) {
    add_verb(kProductVerb, kAboutCommand);
    add_verb(kCopyrightVerb, kAboutCommand);
    verbs_->Add("-");
  }
  fill_menu_items();
}

// An empty list means the menu is not built yet. GetVerb and ExecuteVerb make the same test, so
// the three may be called in any order.
int TQuorinLoadCompEditor::GetVerbCount() {
  if (verbs_->Count() == 0) build_verbs();
  return verbs_->Count();
}

std::string TQuorinLoadCompEditor::GetVerb(int index) {
  if (verbs_->Count() == 0) build_verbs();
  if (index >= 0 && index < verbs_->Count()) return caption_of(verbs_->Strings(index));
  return vcl::TComponentEditor::GetVerb(index);
}

// The command is looked up by caption, not by index, so two entries with the same caption both run
// the command of the first. "Dims editor...=Dims" yields the command "Dims"; a separator has no
// command and does nothing.
void TQuorinLoadCompEditor::ExecuteVerb(int index) {
  if (verbs_->Count() == 0) build_verbs();
  if (index < 0 || index >= verbs_->Count()) unknown_command(index);
  // The command of the first entry with this caption.
  const std::string caption = caption_of(verbs_->Strings(index));
  std::string command;
  for (int i = 0; i < verbs_->Count(); ++i) {
    const std::string entry = verbs_->Strings(i);
    if (caption_of(entry) != caption) continue;
    size_t equals = entry.find('=');
    if (equals != std::string::npos) command = entry.substr(equals + 1);
    break;
  }
  if (!command.empty()) {
    if (about_verbs_ && command == kAboutCommand)
      show_package_about();
    else
      run_property_verb(command);
    return;
  }
  if (verbs_->Strings(index) != "-") run_own_verb(index);
}

// Has to be overridden: the base version raises, and build_verbs calls it for every menu.
void TQuorinLoadCompEditor::fill_menu_items() {
  throw vcl::Exception("fill_menu_items cannot be called.");
}

// Reached for an entry that has neither a command nor a "-" caption; an editor that adds one must
// override this.
void TQuorinLoadCompEditor::run_own_verb(int index) {
  unknown_command(index);
}

// The object whose property a command names, by default the component itself. A null result makes
// run_property_verb return false without opening an editor.
vcl::TPersistent* TQuorinLoadCompEditor::property_owner(const std::string&) {
  return Component();
}

bool TQuorinLoadCompEditor::run_property_verb(const std::string& command) {
  vcl::TPersistent* owner = property_owner(command);
  if (!owner) return false;
  // The editor is held in a member, so it stays referenced after Edit returns.
  prop_editor_ = get_prop_editor(owner, Designer(), command);
  if (!prop_editor_) throw OLAPException("Property editor for '%s' can not be found. Use Object Inspector.", {command});
  prop_editor_->Edit();
  return true;
}

// ---- the component editors ----

void TQuorinCubeEditor::fill_menu_items() {
  add_verb("Dims editor...", "Dims");
  add_verb("Facts editor...", "Facts");
  add_verb("-", "");
  own_verb_ = add_verb("Add dims and facts from DataSet", "");
}

// The two property editors open only when CreateFieldsFromDS reports true, first for the dims and
// then for the facts.
void TQuorinCubeEditor::run_own_verb(int index) {
  if (index != own_verb_) unknown_command(index);
  if (static_cast<TQuorinCube*>(Component())->CreateFieldsFromDS(TQuorinCube::cf_ask)) {
    run_property_verb("Dims");
    run_property_verb("Facts");
  }
}

void TQuorinSliceEditor::fill_menu_items() {
  add_verb("Dims editor...", "Dims");
  add_verb("-", "");
  own_verb_ = add_verb("Add dims from QuorinCube", "");
}

// The Dims editor follows only if CreateDimsFromCube returns a true value.
void TQuorinSliceEditor::run_own_verb(int index) {
  if (index != own_verb_) unknown_command(index);
  if (static_cast<TQuorinSlice*>(Component())->CreateDimsFromCube(1)) run_property_verb("Dims");
}

TQuorinGrid* TQuorinGridEditor::grid() const {
  return static_cast<TQuorinGrid*>(Component());
}

void TQuorinGridEditor::fill_menu_items() {
  add_verb("Facts editor...", "Facts");
  add_verb("-", "");
  own_verb_ = add_verb("Add facts from QuorinCube", "");
}

void TQuorinGridEditor::run_own_verb(int index) {
  if (index != own_verb_) unknown_command(index);
  if (grid()->view()->CreateFactsFromCube(1)) run_property_verb("Facts");
}

// "Facts" is a property of the grid's view settings, not of the grid, so both the menu entry and
// run_own_verb reach its editor through this override.
vcl::TPersistent* TQuorinGridEditor::property_owner(const std::string& command) {
  if (command == "Facts") return view_settings();
  return grid();
}

TQuorinViewSettings* TQuorinGridEditor::view_settings() {
  return grid()->ViewSettings();
}

}  // namespace Quorincube
