/*
 * Builds the demo's settings in layers, each overwriting the one before: built-in defaults, the
 * ini file, then the environment. LoadSettings needs the data folder first, because the ini file
 * lies in it, and checks the addresses last, so a bad address that a later layer replaced does no
 * harm.
 */
#include "demo/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vcl/rtl/exceptions.h"

namespace demo {
namespace {

// An unset or empty variable leaves the target as it was, so it cannot blank an address.
void take(std::string& target, const char* variable) {
  if (const char* value = std::getenv(variable); value && *value) target = value;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  size_t scheme = address.starts_with("http://") ? 7 : address.starts_with("https://") ? 8 : 0;
  if (scheme == 0 || address.size() == scheme || address[scheme] == '/') return false;
  for (unsigned char byte : address)
    if (byte <= 0x20 || byte == 0x7f || byte == '"' || byte == '<' || byte == '>' || byte == '\\') return false;
  return true;
}

void CheckSettings(const DemoSettings& s) {
  const std::pair<const char*, const std::string*> addresses[] = {
      {"web folder", &s.web_folder}, {"home page", &s.home_page}, {"order page", &s.order_page}};
  for (const auto& [what, value] : addresses)
    if (!IsWebAddress(*value))
      throw vcl::Exception("The " + std::string(what) + " \"" + *value + "\" is not an http or https address");
  const std::string tail = "/Cubes/";
  // The size test comes first, or the subtraction would wrap for a short address.
  if (s.web_folder.size() < tail.size() || s.web_folder.compare(s.web_folder.size() - tail.size(), tail.size(), tail))
    throw vcl::Exception("The web folder \"" + s.web_folder + "\" does not end with " + tail);
}

DemoSettings LoadSettings(const std::string& program_folder) {
  DemoSettings settings;
  std::error_code error;
  auto data = std::filesystem::weakly_canonical(std::filesystem::path(program_folder) / ".." / "Data", error);
  settings.data_folder = error ? program_folder + "/../Data" : data.string();
  settings.web_folder = "http://127.0.0.1:8080/Cubes/";
  settings.home_page = "https://quorincube.example.org/";
  settings.order_page = "https://quorincube.example.org/order.html";
  // A missing ini file just ends the loop at once and the defaults stay.
  std::ifstream ini(settings.data_folder + "/QCubeDemo.ini");
  for (std::string line; std::getline(ini, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Splits at the first '=', so a value may contain more of them. Nothing is trimmed: "HomePage
    // =x" is not recognised.
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "WebFolder") settings.web_folder = value;
    if (key == "HomePage") settings.home_page = value;
    if (key == "OrderPage") settings.order_page = value;
  }
  take(settings.web_folder, "QCUBE_DEMO_WEB_FOLDER");
  take(settings.home_page, "QCUBE_DEMO_HOME_PAGE");
  take(settings.order_page, "QCUBE_DEMO_ORDER_PAGE");
  CheckSettings(settings);
  return settings;
}

std::string ProgramFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

}  // namespace demo
