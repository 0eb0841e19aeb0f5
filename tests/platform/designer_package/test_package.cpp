// A tiny design-time package for the designer's package tests: one component on its own palette page, a component
// editor for it, and exports reached by name through the export table and by plain symbol.
#include "designer/designintf.h"
#include "win/module.h"

namespace testpkg {

class TGadget : public vcl::TComponent {
  VCL_CLASS(TGadget, vcl::TComponent)
 public:
  using CreateArg = vcl::TComponent;
  explicit TGadget(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  std::string Label;
  static void Published(vcl::TPropList& p) { p.Add<TGadget>("Label", &TGadget::Label, &TGadget::Label); }
};

class TGadgetEditor : public vcl::TComponentEditor {
 public:
  using vcl::TComponentEditor::TComponentEditor;
  int GetVerbCount() override { return 1; }
  std::string GetVerb(int index) override { return index == 0 ? "Poke gadget" : ""; }
  void ExecuteVerb(int index) override {
    if (index != 0) return;
    static_cast<TGadget*>(Component())->Label = "poked";
    Designer()->Modified();
  }
};

void Register() {
  vcl::RegisterComponents("Gadgets", {TGadget::StaticClass()});
  vcl::RegisterComponentEditor(TGadget::StaticClass(), vcl::ComponentEditorClass<TGadgetEditor>());
}

int Answer() {
  return 42;
}

}  // namespace testpkg

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Testpkg@Register$qqrv", &testpkg::Register)
Q_PACKAGE_EXPORT("@Testpkg@Answer$qqrv", &testpkg::Answer)
Q_PACKAGE_EXPORTS_END

extern "C" __attribute__((visibility("default"))) int testpkg_plain_answer() {
  return 7;
}
