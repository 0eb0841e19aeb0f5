// QCubeDemo: the demonstration program. Serves its web cubes from a loopback web folder of its own, then shows the
// main form in a window when a display is there, and otherwise takes a short scripted tour that writes its
// pictures and exports to a folder.
//
//   QCubeDemo                         window with DISPLAY, else the headless tour; both work in ../demo-out
//   QCubeDemo --script FILE [--snapshot OUT.png] [--out DIR]
//   QCubeDemo --tour [--out DIR]
//   QCubeDemo --help
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "demo/demo_controls.h"
#include "demo/main_form.h"
#include "demo/script.h"
#include "demo/settings.h"
#include "demo/web_server.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/x11/x11.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string script, snapshot, out;
  bool tour = false, help = false;
};

const char kUsage[] = "usage: QCubeDemo [--tour | --script FILE [--snapshot OUT.png]] [--out DIR] | --help\n";

void print_help() {
  std::cout << kUsage
            << "\n"
               "The demonstration program of the Quorin OLAP components, on its sample data (the Data and web folders\n"
               "beside its bin folder).\n"
               "\n"
               "Options:\n"
               "  (none)              a window when DISPLAY names a desktop, otherwise the tour\n"
               "  --tour              the scripted tour: pictures of each step and an HTML export\n"
               "  --script FILE       run the commands of FILE (below); stops at the first failing line\n"
               "  --snapshot OUT.png  after the script, write a picture of the whole form\n"
               "  --out DIR           the folder the program works in and writes every file to: the tour's and\n"
               "                      scripts' files, the window's exports, the grid statistics window's files\n"
               "                      (default: ../demo-out beside the program's folder)\n"
               "  --help, -h          this text\n"
               "\n"
               "Environment: QCUBE_DEMO_WEB_FOLDER, QCUBE_DEMO_HOME_PAGE, QCUBE_DEMO_ORDER_PAGE (http or https\n"
               "addresses; the web folder ends with /Cubes/; without it the program serves its own web folder).\n"
               "\n"
            << demo::ScriptCommandsHelp();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string* value = arg == "--script"     ? &o.script
                         : arg == "--snapshot" ? &o.snapshot
                         : arg == "--out"      ? &o.out
                                               : nullptr;
    if (arg == "--tour") {
      o.tour = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (value && i + 1 < argc) {
      *value = argv[++i];
    } else {
      return false;
    }
  }
  // The program works in its output folder: the paths given are taken from where it was started.
  for (std::string* path : {&o.script, &o.snapshot})
    if (!path->empty()) *path = fs::absolute(*path).string();
  return true;
}

// Closing the main form ends the program.
struct Quitter : vcl::TObject {
  void closed(vcl::TObject*, vcl::TCloseAction&) { vcl::Application->Terminate(); }
};

int run(const Options& o) {
  const std::string program = demo::ProgramFolder();
  // The web folder is ours unless the environment names another one.
  std::unique_ptr<demo::WebFolderServer> server;
  if (!std::getenv("QCUBE_DEMO_WEB_FOLDER")) {
    server = std::make_unique<demo::WebFolderServer>(fs::weakly_canonical(fs::path(program) / ".." / "web").string());
    setenv("QCUBE_DEMO_WEB_FOLDER", server->url("Cubes/").c_str(), 1);
  }
  demo::DemoSettings settings = demo::LoadSettings(program);
  const std::string out =
      fs::weakly_canonical(o.out.empty() ? fs::path(program) / ".." / "demo-out" : fs::absolute(o.out)).string();
  settings.export_folder = out;
  // The program works in its output folder: what the components write to the current folder (the statistics
  // window's view dump and CSV file) lands beside the exports, never in the folder the program was started from.
  std::error_code error;
  fs::create_directories(out, error);
  if (error) throw vcl::Exception("Can't create the output folder " + out + ": " + error.message());
  fs::current_path(out, error);
  if (error) throw vcl::Exception("Can't work in the output folder " + out + ": " + error.message());
  vcl::Application->SetTitle("QuorinCube Pro VCL Demo");
  auto form = std::make_unique<demo::TMainForm>(nullptr, settings);
  vcl::Application->SetMainForm(form.get());
  vcl::SetMainForm(form.get());

  const bool scripted = !o.script.empty() || o.tour;
  if (!scripted && vcl::x11::StartFromEnvironment()) {
    form->SetOpenExports(true);
    Quitter quitter;
    form->OnClose = vcl::TCloseEvent(&quitter, &Quitter::closed);
    form->Show();
    vcl::Application->Run();
    form.reset();
    vcl::x11::Stop();
    return 0;
  }

  std::string text;
  if (!o.script.empty()) {
    std::ifstream file(o.script);
    if (!file) throw vcl::Exception("Cannot read the script " + o.script);
    std::stringstream contents;
    contents << file.rdbuf();
    text = contents.str();
  } else {
    text = demo::HeadlessTour();
    std::cout << "QCubeDemo: no display; taking the scripted tour (web folder " << settings.web_folder << ")\n";
  }
  form->Show();
  demo::ScriptResult result;
  int status = 0;
  try {
    // The tour shows what works and names what does not; a script of the user's stops at its first failure.
    result = demo::RunScript(form.get(), text, out, o.script.empty());
  } catch (const vcl::Exception& e) {
    std::cerr << "QCubeDemo: " << e.Message() << "\n";
    status = 1;
  }
  for (const std::string& line : result.log) std::cout << "  " << line << "\n";
  for (const std::string& error : result.errors) std::cerr << "QCubeDemo: " << error << "\n";
  if (!o.snapshot.empty()) {
    ui::input_driver::Pump();
    ui::input_driver::SavePNG(form.get(), o.snapshot);
    result.files.push_back(o.snapshot);
  }
  for (const std::string& path : result.files) std::cout << path << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << kUsage << "QCubeDemo --help lists the options and the script commands.\n";
    return 2;
  }
  if (options.help) {
    print_help();
    return 0;
  }
  // What a person sees is drawn with real fonts.
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  try {
    return run(options);
  } catch (const vcl::Exception& e) {
    std::cerr << "QCubeDemo: " << e.Message() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "QCubeDemo: " << e.what() << "\n";
  }
  return 1;
}
