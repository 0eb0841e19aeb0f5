// The seams the controls layer builds on: parents in form streams, palette registration, the message pump.
#include <gtest/gtest.h>

#include "support/oracle.h"

#include <cstdio>
#include <string>

#include "support/fpc_oracle.h"
#include "vcl/classes/application.h"
#include "vcl/classes/component.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"

using namespace vcl;

namespace {

// A component that lives inside another, as a control inside a panel: the form owns it, its parent holds it.
class TBox : public TComponent {
  VCL_CLASS(TBox, TComponent)
  explicit TBox(TComponent* owner) : TComponent(owner) {}
  // Holds no ownership: the boxes are freed by the form that owns them.
  TComponent* parent = nullptr;
  int32_t Width = 0;
  // True even while parent is null, so a box does not count as a component without a parent and
  // its container has to list it.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return parent; }
  void SetParentComponent(TComponent* value) override { parent = value; }
  // The parent must be taken here, during the read, because the reader's Parent is null again once
  // the root has been read.
  void ReadState(TReader* reader) override {
    parent = reader->Parent();
    TComponent::ReadState(reader);
  }
  // Ownership is flat, so the children are sought among the root's components rather than this
  // box's own. They come out in the order the root holds them.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override {
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TBox*>(root->Components(i)); b && b->parent == this) proc(b);
  }
  // With a default of 0, a box of zero width writes no Width line, as Label1 shows in the expected
  // text.
  static void Published(TPropList& p) { p.Add<TBox>("Width", &TBox::Width, &TBox::Width).Default(0); }
};

class TBoxForm : public TComponent {
  VCL_CLASS(TBoxForm, TComponent)
  explicit TBoxForm(TComponent* owner) : TComponent(owner) {}
  // Boxes directly on the form follow the plain components. Button1 fails the parent check here
  // and is written by Panel1 instead, so it appears once.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override {
    TComponent::GetChildren(proc, root);  // the components without a parent
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TBox*>(Components(i)); b && b->parent == this) proc(b);
  }
};

std::string Hex(TMemoryStream& m) {
  std::string s;
  // Two hex digits and the terminating zero.
  char buf[3];
  for (int64_t i = 0; i < m.Size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", m.Memory()[i]);
    s += buf;
  }
  return s;
}

TEST(ComponentParents, FormStreamsNestChildrenUnderTheirParents) {
  // The reader creates the nested objects from the class names in the stream, so these classes
  // must be registered before it runs.
  RegisterClasses({TBox::StaticClass(), TBoxForm::StaticClass(), TComponent::StaticClass()});
  TBoxForm form(nullptr);
  form.SetName("Form1");
  auto* plain = new TComponent(&form);
  plain->SetName("Timer1");
  auto* panel = new TBox(&form);
  panel->SetName("Panel1");
  panel->parent = &form;
  panel->Width = 100;
  auto* button = new TBox(&form);  // created before its sibling, parented into the panel
  button->SetName("Button1");
  button->parent = panel;
  button->Width = 75;
  auto* label = new TBox(&form);
  label->SetName("Label1");
  label->parent = panel;
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(&form);
  // An independent program turns the binary form into text, so a mistake shared by the writer and
  // the reader cannot hide.
  std::string oracle = vcl_test::FpcOracle("filer_oracle");
  std::string text = test_support::run_oracle("'" + oracle + "' totext", Hex(m) + "\n");
  EXPECT_EQ(text,
            "object Form1: TBoxForm\n  object Timer1: TComponent\n  end\n  object Panel1: TBox\n    Width = 100\n"
            "    object Button1: TBox\n      Width = 75\n    end\n    object Label1: TBox\n    end\n  end\nend\n");

  // Writing left the position at the end of the stream.
  m.SetPosition(0);
  TReader r(&m);
  TBoxForm copy(nullptr);
  EXPECT_EQ(r.Parent(), nullptr);
  r.ReadRootComponent(&copy);
  EXPECT_EQ(r.Parent(), nullptr) << "the parent is put back after the children";
  // All three boxes are found directly on the copy because it owns them, however deeply they are
  // nested.
  auto* p = dynamic_cast<TBox*>(copy.FindComponent("Panel1"));
  auto* b = dynamic_cast<TBox*>(copy.FindComponent("Button1"));
  auto* l = dynamic_cast<TBox*>(copy.FindComponent("Label1"));
  ASSERT_TRUE(p && b && l);
  EXPECT_EQ(p->parent, &copy);
  EXPECT_EQ(b->parent, p);
  EXPECT_EQ(l->parent, p);
  EXPECT_EQ(b->Width, 75);
  EXPECT_EQ(b->Owner(), &copy) << "children belong to the form, whoever their parent is";
  EXPECT_NE(copy.FindComponent("Timer1"), nullptr);
}

TEST(ComponentParents, RegisterComponentsNeedsAHost) {
  // Holds only while no host has set RegisterComponentsProc, so this call has to come before the
  // assignment below.
  EXPECT_THROW(RegisterComponents("Quorin", {TBox::StaticClass()}), EComponentError);
  std::string page;
  size_t count = 0;
  RegisterComponentsProc = [&](const std::string& p, const std::vector<TClass>& classes) {
    page = p;
    count = classes.size();
  };
  RegisterComponents("Quorin", {TBox::StaticClass(), TBoxForm::StaticClass()});
  // The callback refers to locals of this test and must not outlive it.
  RegisterComponentsProc = nullptr;
  EXPECT_EQ(page, "Quorin");
  EXPECT_EQ(count, 2u);
}

TEST(ApplicationPump, PassesRunUntilThePumpIsDryAndErrorsGoToTheHandler) {
  int work = 3, passes = 0;
  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message()); };
  Application->SetMessagePump([&] {
    ++passes;
    // Thrown before work is touched, so the failed pass uses up none of it.
    if (passes == 2) throw Exception("paint failed");
    // Work goes 3 to 2 in pass 1, to 1 in pass 3 and to 0 in pass 4. Pass 5 returns false but
    // still decrements, leaving -1.
    return work-- > 0;
  });
  Application->ProcessMessages();
  EXPECT_EQ(work, -1);
  EXPECT_EQ(passes, 5) << "1 work, 2 raised (counts as busy), 3 and 4 work, 5 dry";
  EXPECT_EQ(errors, std::vector<std::string>{"paint failed"});
  // A busy pump keeps HandleMessage from waiting; a pump that is never dry is bounded.
  passes = 0;
  Application->SetMessagePump([&] {
    ++passes;
    return true;
  });
  Application->HandleMessage();
  // The lower bound shows that a busy pump is called again within one HandleMessage, and the upper
  // one that the call returns although the pump never runs dry.
  EXPECT_GE(passes, 2);
  EXPECT_LE(passes, 1 + 100);
  // Application is shared by the tests, and both callbacks capture locals by reference, so they
  // are removed before the test ends.
  Application->SetMessagePump(nullptr);
  Application->OnException = nullptr;
  EXPECT_FALSE(Application->HasMessagePump());
}

TEST(ApplicationPump, HintAndMainFormAndScreen) {
  int hints = 0;
  Application->OnHint = [&](TObject*) { ++hints; };
  Application->SetHint("Drag to pivot");
  // Setting the same text again is no change, so OnHint has fired once.
  Application->SetHint("Drag to pivot");
  EXPECT_EQ(hints, 1);
  EXPECT_EQ(Application->Hint(), "Drag to pivot");
  // Empties the hint for later tests. The count has already been checked, so a further OnHint call
  // does no harm.
  Application->SetHint("");
  Application->OnHint = nullptr;
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Screen->DesktopWidth(), 1280);
  EXPECT_EQ(Screen->DesktopHeight(), 1024);
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

}  // namespace
