// Writes the demo's sample data below a build folder: the dBase tables and the ODBC file data source in Data/,
// and the web cubes in web/Cubes/, each saved by the demo's own form after opening its table, so a cube file
// brings back the grid's layout and the charts with it. `--large` also builds the 500'000 records cube
// (Data/500000.cube and web/Cubes/500000.cube) from its own generated table.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "demo/main_form.h"
#include "demo/sample_data.h"
#include "vcl/classes/application.h"
#include "vcl/rtl/exceptions.h"

namespace fs = std::filesystem;

namespace {

void save_cube(demo::TMainForm* form, const std::string& title, const std::vector<std::string>& targets) {
  form->QuorinGrid1->SetTitle(title);
  for (const std::string& target : targets) {
    fs::create_directories(fs::path(target).parent_path());
    form->QuorinCube1->SaveCube(target);
  }
}

int run(const std::string& root, bool large, int large_records) {
  const std::string data = root + "/Data", cubes = root + "/web/Cubes";
  demo::DemoSettings settings;
  settings.data_folder = data;
  settings.web_folder = "http://127.0.0.1/Cubes/";
  settings.home_page = settings.order_page = "http://127.0.0.1/";
  // Nobody answers message boxes here: a failure must end the run, not wait.
  vcl::SetMessageBoxHandler(
      [](const vcl::TMessageBoxRequest& r) -> vcl::TModalResult { throw vcl::Exception(r.Text); });
  if (!large) {
    demo::WriteSampleData(data);
    demo::TMainForm form(nullptr, settings);
    for (const char* table : {"Sales", "Marketing", "Budget", "Balance"}) {
      form.OpenTable(std::string(table) + ".dbf");
      save_cube(&form, table, {cubes + "/" + table + ".cube"});
      std::cout << "make_demo_data: " << cubes << "/" << table << ".cube\n";
    }
    return 0;
  }
  // The large table lives only as long as its cube is being built.
  const std::string work = root + "/large-work";
  demo::WriteTable(work, demo::MakeLargeSales(large_records));
  demo::WriteSampleData(work, 10);
  settings.data_folder = work;
  {
    demo::TMainForm form(nullptr, settings);
    form.OpenTable("Sales500k.dbf");
    save_cube(&form, "500000", {data + "/500000.cube", cubes + "/500000.cube"});
  }
  fs::remove_all(work);
  std::cout << "make_demo_data: " << data << "/500000.cube (" << large_records << " records)\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_demo_data BUILD_FOLDER [--large [RECORDS]]\n";
    return 2;
  }
  bool large = argc >= 3 && std::strcmp(argv[2], "--large") == 0;
  int records = argc >= 4 ? std::atoi(argv[3]) : 500000;
  if (records <= 0) records = 500000;
  vcl::Application->SetTitle("make_demo_data");
  try {
    return run(argv[1], large, records);
  } catch (const vcl::Exception& e) {
    std::cerr << "make_demo_data: " << e.Message() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_demo_data: " << e.what() << "\n";
  }
  return 1;
}
