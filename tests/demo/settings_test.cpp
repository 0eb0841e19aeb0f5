// The demo's settings and its web folder server: only web addresses, only plain file paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "demo/settings.h"
#include "demo/web_server.h"
#include "support/temp_dir.h"
#include "vcl/rtl/exceptions.h"
#include "win/download.h"

namespace demo_test {
namespace {

// The body a GET of the url answers; false when it fails.
bool HttpGet(const std::string& url, std::string& body) {
  win::CacheFile file;
  // On failure the caller's body keeps what it held before; on success assign replaces it whole.
  if (win::URLDownloadToCacheFile(url, file) != S_OK) return false;
  std::ifstream in(file.path(), std::ios::binary);
  body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

TEST(Settings, OnlyHttpAndHttpsAddressesCount) {
  // The refused rows each break one rule: an upper-case scheme, another scheme, an empty host, a
  // space or a quote. "httpx" shows that starting with "http" is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/Cubes/", true},
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"http:///x", false},
      {"http://a b/", false},
      {"http://a/\"onclick", false},
      {"ftp://example.org/", false},
      {"httpx://example.org/", false},
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(demo::IsWebAddress(address), ok) << address;
}

TEST(Settings, IniFileThenEnvironment) {
  test_support::TempDir dir("demo-settings");
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("Data"));
  // The ini file lies in Data, a sibling of the bin folder passed to LoadSettings. One line ends
  // in CRLF and the other in LF, and the values expected below carry neither.
  std::ofstream(dir.file("Data/QCubeDemo.ini"))
      << "WebFolder=http://ini.example/Cubes/\r\nHomePage=https://ini.example/\n";
  // A value inherited from the shell would win over the ini file, so it is cleared first.
  unsetenv("QCUBE_DEMO_WEB_FOLDER");
  setenv("QCUBE_DEMO_ORDER_PAGE", "https://env.example/order", 1);
  demo::DemoSettings s = demo::LoadSettings(dir.file("bin"));
  // The environment belongs to the whole process, so each variable is removed after use to keep it
  // out of later loads and tests.
  unsetenv("QCUBE_DEMO_ORDER_PAGE");
  EXPECT_EQ(s.data_folder, dir.file("Data"));
  EXPECT_EQ(s.web_folder, "http://ini.example/Cubes/");
  EXPECT_EQ(s.home_page, "https://ini.example/");
  EXPECT_EQ(s.order_page, "https://env.example/order");
  // A page that is not on the web, or a web folder without "/Cubes/", is refused with a clear text.
  setenv("QCUBE_DEMO_HOME_PAGE", "file:///etc/passwd", 1);
  // The ini file still holds a valid home page, so the exception shows that a value from the
  // environment is checked as well.
  EXPECT_THROW(demo::LoadSettings(dir.file("bin")), vcl::Exception);
  unsetenv("QCUBE_DEMO_HOME_PAGE");
  setenv("QCUBE_DEMO_WEB_FOLDER", "http://x.example/other/", 1);
  // The message itself is compared, hence try and catch; without the ADD_FAILURE a load that did
  // not throw would pass silently.
  try {
    demo::LoadSettings(dir.file("bin"));
    ADD_FAILURE() << "no error";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "The web folder \"http://x.example/other/\" does not end with /Cubes/");
  }
  unsetenv("QCUBE_DEMO_WEB_FOLDER");
}

TEST(WebFolder, ResolvesOnlyPlainFilePaths) {
  test_support::TempDir root("demo-webroot");
  std::filesystem::create_directories(root.file("Cubes"));
  std::ofstream(root.file("Cubes/Sales.cube")) << "x";
  // This file really exists, so its refusal below comes from the leading dot and not from a
  // missing file.
  std::ofstream(root.file(".secret")) << "x";
  // A query is ignored when the file is looked up. The ".." row would reach an existing file if it
  // were normalised, yet it is refused; "/Cubes" exists but is a directory.
  const std::pair<const char*, bool> cases[] = {
      {"/Cubes/Sales.cube", true},
      {"/Cubes/Sales.cube?x=1", true},
      {"/Cubes/../Cubes/Sales.cube", false},
      {"/Cubes/%2e%2e/Sales.cube", false},
      {"/.secret", false},
      {"/Cubes", false},
      {"Cubes/Sales.cube", false},
      {"/Cubes//Sales.cube", false},
      {"/Cubes/Missing.cube", false},
      {"/Cubes\\Sales.cube", false},
  };
  // An empty result means refused, so a non-empty one is compared with the expected flag.
  for (const auto& [path, ok] : cases) EXPECT_EQ(!demo::ResolveWebPath(root.path(), path).empty(), ok) << path;
}

TEST(WebFolder, ServesFilesOverLoopbackUntilItEnds) {
  test_support::TempDir root("demo-webroot");
  std::filesystem::create_directories(root.file("Cubes"));
  // The explicit length of 6 is needed because the text begins with a NUL; without it the string
  // would be empty.
  std::ofstream(root.file("Cubes/a.bin"), std::ios::binary) << std::string("\0\1\2abc", 6);
  // Declared outside the block so that the same address can be tried again after the server is
  // destroyed.
  std::string url;
  {
    demo::WebFolderServer server(root.path());
    url = server.url("Cubes/a.bin");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the port open.
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
    std::string body;
    ASSERT_TRUE(HttpGet(url, body)) << url;
    EXPECT_EQ(body, std::string("\0\1\2abc", 6));
    EXPECT_FALSE(HttpGet(server.url("Cubes/none.bin"), body));
  }
  std::string body;
  EXPECT_FALSE(HttpGet(url, body)) << "the server stopped with its owner";
}

}  // namespace
}  // namespace demo_test
