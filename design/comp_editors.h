#pragma once
// The component editors of the package (the verbs of a component's context menu in the form designer) and the
// lookup of the Object Inspector's editor for one named property, through which a verb opens the same dialog the
// inspector's ellipsis button would.
//
// Verb list entries are "caption=command", or a caption alone: the separator "-", or a verb the editor runs
// itself. Every menu starts with the product verb, the copyright verb (both show the about box) and a separator.
#include <memory>
#include <string>

#include "designer/designintf.h"
#include "vcl/classes/lists.h"

namespace Quorincube {

class TQuorinGrid;
class TQuorinViewSettings;

extern const char* const kProductVerb;    // "QuorinCube Pro VCL 1.3.0.19"
extern const char* const kCopyrightVerb;  // the package's copyright line

// Shows the package's about box (modal).
void show_package_about();

// The editor the Object Inspector would give the persistent's published property `name`, or nil when it offers
// none. Raises vcl::Exception "Property "<name>" not found!" when the class publishes no such property.
vcl::IProperty get_prop_editor(vcl::TPersistent* persistent, vcl::IDesigner* designer, const std::string& name);

class TQuorinLoadCompEditor : public vcl::TComponentEditor {
 public:
  TQuorinLoadCompEditor(vcl::TComponent* component, vcl::IDesigner* designer);
  ~TQuorinLoadCompEditor() override;

  int GetVerbCount() override;
  std::string GetVerb(int index) override;
  void ExecuteVerb(int index) override;

  // The editor found by the last property verb (nil before one ran).
  const vcl::IProperty& property_editor() const { return prop_editor_; }

 protected:
  // Adds the subclass' verbs; the base raises.
  virtual void fill_menu_items();
  // Runs the verb at `index` that has no command; the base raises "Unknown menu command (%d).".
  virtual void run_own_verb(int index);
  // The object whose published property a command names.
  virtual vcl::TPersistent* property_owner(const std::string& command);

  // Appends "caption" or "caption=command"; answers the entry's index.
  int add_verb(const std::string& caption, const std::string& command);
  // Opens the editor of the property the command names: false without an owner; raises when no editor is found.
  bool run_property_verb(const std::string& command);
  [[noreturn]] static void unknown_command(int index);

  bool about_verbs_ = true;
  int32_t own_verb_ = -1;

 private:
  void build_verbs();
  std::unique_ptr<vcl::TStringList> verbs_;
  vcl::IProperty prop_editor_;
};

// "Dims editor...", "Facts editor...", "-", "Add dims and facts from DataSet".
class TQuorinCubeEditor : public TQuorinLoadCompEditor {
 public:
  using TQuorinLoadCompEditor::TQuorinLoadCompEditor;

 protected:
  void fill_menu_items() override;
  void run_own_verb(int index) override;
};

// "Dims editor...", "-", "Add dims from QuorinCube".
class TQuorinSliceEditor : public TQuorinLoadCompEditor {
 public:
  using TQuorinLoadCompEditor::TQuorinLoadCompEditor;

 protected:
  void fill_menu_items() override;
  void run_own_verb(int index) override;
};

// "Facts editor...", "-", "Add facts from QuorinCube"; the facts live in the grid's view settings.
class TQuorinGridEditor : public TQuorinLoadCompEditor {
 public:
  using TQuorinLoadCompEditor::TQuorinLoadCompEditor;

 protected:
  void fill_menu_items() override;
  void run_own_verb(int index) override;
  vcl::TPersistent* property_owner(const std::string& command) override;
  virtual TQuorinViewSettings* view_settings();
  TQuorinGrid* grid() const;
};

}  // namespace Quorincube
