// A demo main form over a private data folder of generated sample tables (a smaller Sales, the same generator),
// with the message boxes and the shell recorded instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo/main_form.h"
#include "demo/sample_data.h"
#include "support/temp_dir.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/input_driver.h"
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

// The amount and number of each year of the generated Sales rows, summed by SQLite: year -> (amount, number).
inline std::map<std::string, std::pair<double, double>> sqlite_sales_by_year() {
  std::map<std::string, std::pair<double, double>> totals;
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    ADD_FAILURE() << "sqlite3_open";
    sqlite3_close(db);
    return totals;
  }
  sqlite3_exec(db, "CREATE TABLE s(year TEXT, amount REAL, number INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO s VALUES(?,?,?)", -1, &ins, nullptr);
  const std::vector<demo::SampleTable> tables = demo::MakeSampleTables(kSalesRecords);
  for (const auto& row : tables[0].rows) {
    sqlite3_bind_text(ins, 1, std::get<std::string>(row[0]).substr(0, 4).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 2, std::get<double>(row[6]));
    sqlite3_bind_int64(ins, 3, std::get<int64_t>(row[7]));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT year, SUM(amount), SUM(number) FROM s GROUP BY year", -1, &q, nullptr);
  while (sqlite3_step(q) == SQLITE_ROW)
    totals[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = {sqlite3_column_double(q, 1),
                                                                        sqlite3_column_double(q, 2)};
  sqlite3_finalize(q);
  sqlite3_close(db);
  return totals;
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

  // `text`: the text backend the form is built and drawn with (the pictures drawn at construction keep it).
  explicit DemoWorld(demo::DemoSettings settings = test_settings(),
                     vcl::TextBackendKind text = vcl::TextBackendKind::Fixed) {
    vcl::SetTextBackend(text);
    ui::input_driver::Reset();
    vcl::SetMessageBoxHandler([this](const vcl::TMessageBoxRequest& r) {
      boxes.push_back(r);
      return r.Default;
    });
    demo::SetShellHook(
        [this](const std::string& verb, const std::string& target) { shell.emplace_back(verb, target); });
    form = std::make_unique<demo::TMainForm>(nullptr, std::move(settings));
    form->Show();
  }
  ~DemoWorld() {
    form.reset();
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
    demo::SetShellHook(nullptr);
    vcl::SetMessageBoxHandler(nullptr);
  }
  demo::TMainForm* operator->() const { return form.get(); }
  std::string status() const { return form->StatusBar->SimpleText(); }
  // A left click in the middle of a data cell of the grid, as the user makes it.
  void click_cell(int col, int row) const {
    Quorincube::TOLAPDataGrid* cells = form->QuorinGrid1->data_grid();
    ui::input_driver::Pump();
    const vcl::TRect r = cells->CellRect(col, row);
    ASSERT_LT(r.left, r.right) << "cell " << col << ", " << row << " is out of view";
    ui::input_driver::Click(cells, vcl::TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
};

// Chooses `item` (its caption, "&" ignored; a sub-menu's item too) from the menu bar's `top` menu, opened by a
// press on the bar, as a user picks it. The item is clicked once the menu has closed, before this returns.
inline void choose_from_menu_bar(demo::TMainForm* form, const std::string& top, const std::string& item) {
  vcl::TMenuItem* opened = form->MainMenu->Items()->Find(top);
  ASSERT_NE(opened, nullptr) << top;
  std::vector<std::string> asked;
  vcl::TMenuBarHandler before =
      vcl::SetMenuBarHandler([&](vcl::TMainMenu*, vcl::TMenuItem* menu, int, int) -> vcl::TMenuItem* {
        asked.push_back(menu->Caption());
        std::vector<vcl::TMenuItem*> pending{menu};
        while (!pending.empty()) {
          vcl::TMenuItem* m = pending.back();
          pending.pop_back();
          if (vcl::TMenuItem* found = m->Find(item)) return found;
          for (int i = 0; i < m->Count(); ++i) pending.push_back(m->Items(i));
        }
        return nullptr;
      });
  const vcl::TRect r = form->MenuItemRect(opened);
  ui::input_driver::Click(form, form->ScreenToClient(vcl::TPoint{form->Left() + r.left + 4, form->Top() + r.top + 4}));
  ui::input_driver::Pump();
  vcl::SetMenuBarHandler(before);
  EXPECT_EQ(asked, std::vector<std::string>{opened->Caption()}) << "the press opens " << top;
}

// Chooses `item` from the menu a drop-down tool button shows (a press on its arrow) or a pop-up menu shows
// (`open` does what opens it).
template <class Open>
void choose_from_popup(const std::string& item, Open open) {
  vcl::TPopupHandler before = vcl::SetPopupHandler([&](vcl::TPopupMenu* menu, int, int) {
    vcl::TMenuItem* found = menu->Items()->Find(item);
    EXPECT_NE(found, nullptr) << item;
    return found;
  });
  open();
  ui::input_driver::Pump();
  vcl::SetPopupHandler(before);
}

inline void choose_from_drop_down(vcl::TToolButton* button, const std::string& item) {
  choose_from_popup(item, [button] {
    ui::input_driver::Click(button, vcl::TPoint{button->Width() - 4, button->Height() / 2});
  });
}

// A click on a tool button, as the user makes it, and what follows from it.
inline void press(const vcl::TToolButton* button) {
  ui::input_driver::Click(button);
  ui::input_driver::Pump();
}

inline std::string artifact(const std::string& name) {
  return std::string(Q_BINARY_DIR) + "/test-artifacts/demo/" + name + ".png";
}

}  // namespace demo_test
