#pragma once
// A designer host with the design-time package installed from the plug-in folder, a form holding a live cube over
// a small dataset with a slice on it, and recorders for message boxes and modal forms (the about box, the
// rich-text dialog). Everything a test drops goes on the host's form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "designer/host.h"
#include "vcl/classes/dialogs.h"
#include "vcl/db/memory_dataset.h"

namespace design_test {

using namespace Quorincube;

// Expects the statement to raise an E (or a subclass) with exactly this message.
#define EXPECT_VCL_ERROR(statement, E, text)         \
  do {                                               \
    try {                                            \
      statement;                                     \
      ADD_FAILURE() << #statement " raised nothing"; \
    } catch (const E& e) {                           \
      EXPECT_EQ(e.Message(), text) << #statement;    \
    }                                                \
  } while (0)

inline std::vector<std::string> strings_of_fields(TOLAPFields* f) {
  std::vector<std::string> out;
  for (int i = 0; i < f->Count(); ++i) out.push_back(f->get_item(i)->FieldName());
  return out;
}

inline std::vector<std::string> strings_of(vcl::TStrings* s) {
  std::vector<std::string> out;
  for (int i = 0; i < s->Count(); ++i) out.push_back(s->Strings(i));
  return out;
}

class DesignTest : public ::testing::Test {
 protected:
  DesignTest() {
    vcl::SetPackageFolder(Q_DESIGN_PACKAGE_DIR);
    previous_box_ = vcl::SetMessageBoxHandler([this](const vcl::TMessageBoxRequest& r) {
      boxes.push_back(r.Text);
      return box_answer;
    });
    previous_modal_ = vcl::SetModalHandler([this](vcl::TCustomForm* form) {
      modal_forms.push_back(form->Caption());
      if (on_modal) on_modal(form);
    });
  }
  ~DesignTest() override {
    vcl::SetModalHandler(previous_modal_);
    vcl::SetMessageBoxHandler(previous_box_);
    vcl::SetPackageFolder("");
  }

  void install() { host.InstallPackage("QCubeDsn60.bpl"); }

  // A cube over REGION, COUNTRY (text), STORE (integer) and AMOUNT, PRICE (float), with the dims REGION, COUNTRY,
  // a year of SALEDATE, and the facts AMOUNT (sum) and a count of AMOUNT.
  void make_cube() {
    ds = new vcl::TMemoryDataSet(host.Root());
    ds->FieldDefs()->Add("REGION", vcl::ftString, 10);
    ds->FieldDefs()->Add("COUNTRY", vcl::ftString, 10);
    ds->FieldDefs()->Add("STORE", vcl::ftInteger);
    ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
    ds->FieldDefs()->Add("PRICE", vcl::ftFloat);
    ds->CreateDataSet();
    ds->AppendRecord({std::string("north"), std::string("fr"), int64_t{1}, 10.5, 2.0});
    ds->AppendRecord({std::string("south"), std::string("es"), int64_t{2}, 7.25, 1.5});
    source = new vcl::TDataSource(host.Root());
    source->SetDataSet(ds);
    cube = host.Add<TQuorinCube>("QuorinCube1");
    cube->set_data_source(source);
    cube->Dims()->Add("REGION", oft_String);
    cube->Dims()->Add("COUNTRY", oft_String);
    cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
    cube->Facts()->Add("AMOUNT_COUNT", "AMOUNT", fam_COUNT);
    slice = host.Add<TQuorinSlice>("QuorinSlice1");
    slice->set_cube(cube);
    slice->CreateDimsFromCube(0);
    host.Designer().ResetModifiedCount();
  }

  vcl::TDesignerHost host;
  vcl::TMemoryDataSet* ds = nullptr;
  vcl::TDataSource* source = nullptr;
  TQuorinCube* cube = nullptr;
  TQuorinSlice* slice = nullptr;

  std::vector<std::string> boxes;  // texts of the message boxes shown
  vcl::TModalResult box_answer = vcl::mrYes;
  std::vector<std::string> modal_forms;  // captions of the modal forms shown
  std::function<void(vcl::TCustomForm*)> on_modal;

 private:
  vcl::TMessageBoxHandler previous_box_;
  vcl::TModalHandler previous_modal_;
};

}  // namespace design_test
