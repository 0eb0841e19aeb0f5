// Where the demo finds its things: the data folder beside the program, and three web addresses (the folder of the
// web cubes, the home page, the order page) from an ini file in the data folder or from the environment, which
// wins. Addresses must be http or https; anything else is refused with a clear message, so nothing but a web page
// is ever handed to the shell or the downloader.
#pragma once

#include <string>

namespace demo {

struct DemoSettings {
  std::string data_folder;  // no trailing separator
  std::string web_folder;   // ends with "/Cubes/"
  std::string home_page;
  std::string order_page;
  // Where exports are written (made when missing); empty: the current folder. The program sets it.
  std::string export_folder;
  // Exported files are handed to the desktop's opener, when there is one: set when a desktop window shows.
  bool open_exports = false;
};

// True for "http://..." and "https://..." addresses with a host and no blanks or control characters.
bool IsWebAddress(const std::string& address);

// Data folder: the program's folder followed by "/../Data" (made absolute). Then QCubeDemo.ini in that folder
// (lines "WebFolder=", "HomePage=", "OrderPage="), then QCUBE_DEMO_WEB_FOLDER, QCUBE_DEMO_HOME_PAGE and
// QCUBE_DEMO_ORDER_PAGE. Raises vcl::Exception for an address that is not http(s) or a web folder not ending in
// "/Cubes/".
DemoSettings LoadSettings(const std::string& program_folder);
void CheckSettings(const DemoSettings& s);

// The folder of the running program.
std::string ProgramFolder();

}  // namespace demo
