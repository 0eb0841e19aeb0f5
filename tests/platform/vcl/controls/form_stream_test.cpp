/*
 * Converts a textual form description to binary, reads it into the fixture's form and checks the
 * resulting controls by using them. The data goes from a text stream through ObjectTextToBinary
 * into a memory stream, which is rewound and handed to TReader. One test then runs the loaded form
 * modally; the other makes the read fail midway and checks what survives.
 */
#include "fixture.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

// A form read from a description gets its controls with their parents; handlers are bound in code afterwards.
TEST_F(FormTest, FormDescriptionGivesControlsTheirParents) {
  // The stream names its classes only as text, so they have to be registered before the read.
  RegisterClasses({TPanel::StaticClass(), TButton::StaticClass(), TLabel::StaticClass()});
  const char* text =
      "object Form1: TForm\n"
      "  Left = 10\n  Top = 20\n  Width = 300\n  Height = 200\n  Caption = 'About'\n"
      "  Position = poDesktopCenter\n  BorderStyle = bsDialog\n"
      "  object pnlBottom: TPanel\n"
      "    Left = 0\n    Top = 130\n    Width = 294\n    Height = 41\n    Align = alBottom\n"
      "    BevelOuter = bvNone\n"
      "    object btnOK: TButton\n"
      "      Left = 10\n      Top = 8\n      Width = 75\n      Height = 25\n      Caption = 'OK'\n"
      "      Default = True\n      ModalResult = 1\n      TabOrder = 0\n"
      "    end\n"
      "  end\n"
      "  object lblURL: TLabel\n"
      "    Left = 8\n    Top = 8\n    Caption = 'www'\n    Font.Color = clBlue\n    ParentFont = False\n"
      "  end\n"
      "end\n";
  TStringStream in(text);
  TMemoryStream bin;
  ObjectTextToBinary(&in, &bin);
  // The conversion leaves the position after the data it wrote; without the rewind the reader
  // would start at the end.
  bin.SetPosition(0);
  TReader reader(&bin);
  reader.ReadRootComponent(form);
  // The form finds btnOK too, although the panel is its parent: the form is the owner of what is
  // read into it.
  auto* panel = dynamic_cast<TPanel*>(form->FindComponent("pnlBottom"));
  auto* ok = dynamic_cast<TButton*>(form->FindComponent("btnOK"));
  auto* url = dynamic_cast<TLabel*>(form->FindComponent("lblURL"));
  ASSERT_TRUE(panel && ok && url);
  EXPECT_EQ(panel->Parent(), form);
  EXPECT_EQ(ok->Parent(), panel);
  EXPECT_EQ(url->Parent(), form);
  EXPECT_EQ(form->Caption(), "About");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(panel->Align(), alBottom);
  EXPECT_EQ(panel->BevelOuter(), bvNone);
  EXPECT_TRUE(ok->Default());
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_EQ(static_cast<int32_t>(url->Font()->Color()), static_cast<int32_t>(clBlue));
  EXPECT_EQ(url->Width(), 3 * 6);  // auto-sized to its caption
  int clicked = 0;
  url->OnClick = [&](TObject*) { ++clicked; };  // bound in code, after reading
  // The handler has to be set before ShowModal, which calls it while the form is open. Clicking
  // the label only raises the count; Return presses the default btnOK, whose ModalResult of 1 is
  // mrOk and ends the modal run.
  SetModalHandler([&](TCustomForm*) {
    ui::input_driver::Click(url);
    ui::input_driver::SavePNG(form, ArtifactPath());
    ui::input_driver::Press(VK_RETURN);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(clicked, 1);
}

// A read error that nobody handles: the form keeps what was read whole before it, loaded and usable; the panel
// being read is gone, and with it the button it held, although that button was read whole.
TEST_F(FormTest, AFailedReadLeavesTheFormWithWhatWasReadWhole) {
  RegisterClasses({TPanel::StaticClass(), TButton::StaticClass(), TLabel::StaticClass()});
  const char* text =
      "object Form1: TForm\n"
      "  Width = 300\n  Height = 200\n"
      "  object lblFirst: TLabel\n    Left = 8\n    Top = 8\n    Caption = 'first'\n  end\n"
      "  object pnlBottom: TPanel\n    Top = 130\n    Width = 294\n    Height = 41\n"
      "    object btnOK: TButton\n      Caption = 'OK'\n    end\n"
      "    object btnBad: TButton\n      Bogus = 1\n    end\n"
      "  end\n"
      "  object lblAfter: TLabel\n    Caption = 'after'\n  end\n"
      "end\n";
  TStringStream in(text);
  TMemoryStream bin;
  // The unknown property Bogus passes this conversion; the error comes only when the reader tries
  // to set it on a TButton.
  ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  TReader reader(&bin);
  EXPECT_THROW(reader.ReadRootComponent(form), EReadError);
  auto* first = dynamic_cast<TLabel*>(form->FindComponent("lblFirst"));
  ASSERT_NE(first, nullptr);
  // Of the five components described only lblFirst is left: pnlBottom went with btnOK and btnBad,
  // and lblAfter stands behind the error.
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(form->ControlCount(), 1);
  EXPECT_FALSE(form->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form->ComponentState().Contains(csReading));
  EXPECT_FALSE(first->ComponentState().Contains(csLoading));
  int clicked = 0;
  first->OnClick = [&](TObject*) { ++clicked; };
  form->Show();
  ui::input_driver::Click(first);
  EXPECT_EQ(clicked, 1);
  form->Hide();
}

}  // namespace
}  // namespace qtest
