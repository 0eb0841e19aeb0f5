// A demo main form over a private data folder of generated sample tables (a smaller Sales, the same generator),
// with the message boxes and the shell recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/main_form.h"
#include "demo/sample_data.h"
#include "support/temp_dir.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/test_input.h"
#include "vcl/graphics/text_backend.h"

namespace demo_test {

constexpr int kSalesRecords = 3000;

// The data folder is made once per test program: every form reads it, none writes it.
inline const std::string& shared_data_folder() {
  static test_support::TempDir dir("demo-data");
  static bool written = [] {
    demo::WriteSampleData(dir.path(), kSalesRecords);
    return true;
  }();
  (void)written;
  return dir.path();
}

inline demo::DemoSettings test_settings(const std::string& data = shared_data_folder()) {
  demo::DemoSettings s;
  s.data_folder = data;
  s.web_folder = "http://127.0.0.1:9/Cubes/";
  s.home_page = "https://home.example.org/";
  s.order_page = "https://home.example.org/order";
  return s;
}

struct DemoWorld {
  std::vector<vcl::TMessageBoxRequest> boxes;
  std::vector<std::pair<std::string, std::string>> shell;
  std::unique_ptr<demo::TMainForm> form;

  explicit DemoWorld(demo::DemoSettings settings = test_settings()) {
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
    ui::test::Reset();
    vcl::SetMessageBoxHandler([this](const vcl::TMessageBoxRequest& r) {
      boxes.push_back(r);
      return r.Default;
    });
    demo::SetShellHook([this](const std::string& verb, const std::string& target) { shell.emplace_back(verb, target); });
    form = std::make_unique<demo::TMainForm>(nullptr, std::move(settings));
    form->Show();
  }
  ~DemoWorld() {
    form.reset();
    demo::SetShellHook(nullptr);
    vcl::SetMessageBoxHandler(nullptr);
  }
  demo::TMainForm* operator->() const { return form.get(); }
  std::string status() const { return form->StatusBar->SimpleText(); }
  // A left click in the middle of a data cell of the grid, as the user makes it.
  void click_cell(int col, int row) const {
    Quorincube::TOLAPDataGrid* cells = form->QuorinGrid1->data_grid();
    ui::test::Pump();
    const vcl::TRect r = cells->CellRect(col, row);
    ASSERT_LT(r.left, r.right) << "cell " << col << ", " << row << " is out of view";
    ui::test::Click(cells, vcl::TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
};

inline std::string artifact(const std::string& name) {
  return std::string(Q_BINARY_DIR) + "/test-artifacts/demo/" + name + ".png";
}

}  // namespace demo_test
