/*
 * Drives the download layer against a loopback HTTP server and checks result codes, file contents
 * and file ownership. The fixture points TMP at its own folder, so a test sees a leaked temporary
 * file as a non-empty folder. A test asks the server for a fixed route, passes the URL to the
 * download call and compares the CacheFile it fills with what the route sent. Local paths take the
 * same call but must come back in place and survive a reset. The last tests reach the downloader
 * through a module handle and check how data paths are resolved.
 */
#include "win/download.h"
#include "win/module.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A loopback HTTP server with a few fixed routes.
class TinyServer : public test_support::LoopbackHttpServer {
 public:
  TinyServer() : test_support::LoopbackHttpServer(route) {}
  // The explicit length of 16 keeps the zero byte and what follows it; built from the pointer
  // alone, the string would end after "QCUBE". The zero and 0xff bytes show up a transfer or read
  // that treats the body as text.
  static std::string cube_body() { return std::string("QCUBE\0\x01\xff payload", 16); }

 private:
  static void route(const std::string& path, Reply& reply) {
    if (path == "/cube") {
      reply.send("200 OK", cube_body());
    } else if (path == "/redirect") {
      reply.send("302 Found", "", "Location: /cube\r\n");
    } else if (path == "/to-ftp") {
      reply.send("302 Found", "", "Location: ftp://127.0.0.1/cube\r\n");
    } else if (path == "/to-file") {
      // Following this would hand back a local file as if the server had sent it, so the redirect
      // must fail.
      reply.send("302 Found", "", "Location: file:///etc/hostname\r\n");
    } else if (path == "/big") {
      reply.send("200 OK", std::string(100000, 'x'));
    } else if (path == "/slow") {
      // Promises 1000000 bytes but sends one per 20 ms, which would take over five hours. Such a
      // transfer ends early only when the client gives up or the server is stopping.
      reply.raw("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
      while (!reply.stopping() && reply.raw("x")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      reply.send("404 Not Found", "no such cube");
    }
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads through stream buffer iterators, which skip no whitespace and convert nothing, so binary
  // bodies compare exactly. A file that can't be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs downloads against the loopback server with TMP pointing at a folder of our own, so that
// every test can check that no temporary file outlives its owner.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy named in the environment could otherwise be asked for the loopback URLs.
    for (const char* var : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(var);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
    // unset TMP is stored as empty, and TearDown then unsets it again.
    old_tmp_ = std::getenv("TMP") ? std::getenv("TMP") : "";
    ::setenv("TMP", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmp_.empty())
      ::unsetenv("TMP");
    else
      ::setenv("TMP", old_tmp_.c_str(), 1);
  }
  bool tmp_empty() const { return fs::is_empty(tmp_); }

  TinyServer server_;
  test_support::TempDir temp_{"download_test"};
  // Built from temp_, so it must stay declared after it.
  fs::path tmp_{temp_.path()};
  std::string old_tmp_;
};

TEST_F(Download, FetchesIntoAPrivateFileRemovedWithItsOwner) {
  win::CacheFile file;
  ASSERT_EQ(win::URLDownloadToCacheFile(server_.url("/cube"), file), S_OK);
  EXPECT_TRUE(file.temporary());
  EXPECT_EQ(fs::path(file.path()).parent_path(), tmp_);
  EXPECT_EQ(fs::path(file.path()).filename().string().find("cube"), std::string::npos) << "never named after the URL";
  EXPECT_EQ(read_file(file.path()), TinyServer::cube_body());
  struct stat st;
  ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
  // Only the owner may read or write the file, whatever else can reach the folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Moving hands over the duty to delete: the source becomes empty while the file stays on disk,
  // and it goes only when the new owner is reset.
  win::CacheFile moved = std::move(file);
  EXPECT_TRUE(file.empty());
  EXPECT_FALSE(tmp_empty());
  moved.reset();
  EXPECT_TRUE(tmp_empty());
}

TEST_F(Download, FollowsAnHttpRedirect) {
  win::CacheFile file;
  ASSERT_EQ(win::URLDownloadToCacheFile(server_.url("/redirect"), file), S_OK);
  EXPECT_EQ(read_file(file.path()), TinyServer::cube_body());
}

// Each case gets a fresh CacheFile and must leave it empty, fill in the detail text and leave
// nothing in TMP. The HTTP status sits in the low bits of the first code: 0x194 is 404. The two
// redirect cases and the two direct URLs share one result, so a refused scheme looks the same
// whether asked for or redirected to.
TEST_F(Download, FailuresLeaveNoFileBehind) {
  struct Case {
    std::string url;
    HRESULT expected;
  } cases[] = {
      {server_.url("/missing"), static_cast<HRESULT>(0x800C0194u)},  // HTTP 404
      {server_.url("/to-ftp"), win::CurlResult(1)},                  // redirect to a refused scheme
      {server_.url("/to-file"), win::CurlResult(1)},
      {"ftp://127.0.0.1/cube", win::CurlResult(1)},
      {"gopher://127.0.0.1/cube", win::CurlResult(1)},
  };
  for (const auto& c : cases) {
    win::CacheFile file;
    std::string detail;
    EXPECT_EQ(win::URLDownloadToCacheFile(c.url, file, {}, &detail), c.expected) << c.url << ": " << detail;
    EXPECT_TRUE(file.empty()) << c.url;
    EXPECT_FALSE(detail.empty()) << c.url;
    EXPECT_TRUE(tmp_empty()) << c.url;
  }
}

TEST_F(Download, SizeCapStopsALargeTransfer) {
  win::DownloadOptions options;
  // The route sends 100000 bytes, a hundred times the cap.
  options.max_bytes = 1000;
  win::CacheFile file;
  EXPECT_EQ(win::URLDownloadToCacheFile(server_.url("/big"), file, options), win::CurlResult(63));
  EXPECT_TRUE(file.empty());
  EXPECT_TRUE(tmp_empty());
}

TEST_F(Download, AbortHookStopsASlowTransferPromptly) {
  // Written by the stopper thread and read by the hook during the transfer, so it has to be
  // atomic.
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop = true;
  });
  win::DownloadOptions options;
  options.aborted = [&] { return stop.load(); };
  win::CacheFile file;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(win::URLDownloadToCacheFile(server_.url("/slow"), file, options), E_ABORT);
  // Taken before the join, so the figure covers the download call alone. The hook turns true after
  // about 150 ms, which leaves the 3 second bound wide room for a busy machine.
  auto took = std::chrono::steady_clock::now() - start;
  stopper.join();
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(file.empty());
  EXPECT_TRUE(tmp_empty());
}

TEST_F(Download, ATransferSlowerThanTheLowSpeedLimitTimesOut) {
  // The slow route sends some fifty bytes a second: alive, but far below a kilobyte a second.
  auto start = std::chrono::steady_clock::now();
  win::DownloadOptions options;
  options.stall_timeout_s = 1;
  // A backstop: if the one second stall limit fails to act, the hook ends the transfer after 8
  // seconds with an abort, and the comparison below fails instead of the test hanging.
  options.aborted = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(8); };
  win::CacheFile file;
  EXPECT_EQ(win::URLDownloadToCacheFile(server_.url("/slow"), file, options), win::CurlResult(28));
  EXPECT_TRUE(file.empty());
  EXPECT_TRUE(tmp_empty());
}

TEST_F(Download, LocalPathsAndFileUrlsAreUsedInPlace) {
  fs::path dir = tmp_ / "my data";
  fs::create_directories(dir);
  std::string path = (dir / "sales.cub").string();
  std::ofstream(path) << "local";

  // Four spellings of one file: a plain path, a file URL with a raw space, one with an upper-case
  // scheme and the localhost host, and one with the space written as %20. The reported path must
  // be the decoded one each time.
  for (const std::string& url :
       {path, "file://" + path, "FILE://localhost" + path, "file://" + tmp_.string() + "/my%20data/sales.cub"}) {
    win::CacheFile file;
    ASSERT_EQ(win::URLDownloadToCacheFile(url, file), S_OK) << url;
    EXPECT_EQ(file.path(), path) << url;
    EXPECT_FALSE(file.temporary());
    file.reset();
    EXPECT_TRUE(fs::exists(path)) << "a local file is never removed";
  }

  win::CacheFile file;
  EXPECT_EQ(win::URLDownloadToCacheFile((dir / "absent.cub").string(), file), win::ErrnoResult(ENOENT));
  EXPECT_EQ(win::URLDownloadToCacheFile(dir.string(), file), win::ErrnoResult(EISDIR));
  // A host other than localhost is refused like an unsupported scheme. The next two fail in
  // decoding: %00 would put a zero byte in the path, and %4 lacks its second hex digit.
  EXPECT_EQ(win::URLDownloadToCacheFile("file://elsewhere" + path, file), win::CurlResult(1));
  EXPECT_EQ(win::URLDownloadToCacheFile("file://" + path + "%00", file), win::ErrnoResult(EINVAL));
  EXPECT_EQ(win::URLDownloadToCacheFile("file://" + path + "%4", file), win::ErrnoResult(EINVAL));
  EXPECT_TRUE(file.empty());
}

TEST_F(Download, LateBoundEntryPointOfTheBuiltinUrlmon) {
  HMODULE urlmon = LoadLibraryA("urlmon.dll");
  ASSERT_NE(urlmon, nullptr);
  EXPECT_EQ(LoadLibraryA("URLMON.DLL"), urlmon) << "one module for any number of loads";
  using Download = HRESULT (*)(void*, const char*, char*, DWORD, DWORD, void*);
  auto download = reinterpret_cast<Download>(GetProcAddress(urlmon, "URLDownloadToCacheFileA"));
  ASSERT_NE(download, nullptr);

  char name[4096] = {0};
  // The caller gets only a name in a plain buffer, with no CacheFile to own the file, so it must
  // be given back through ReleaseCacheFile. The size passed is one below the buffer's 4096.
  ASSERT_EQ(download(nullptr, server_.url("/cube").c_str(), name, 4095, 0, nullptr), S_OK);
  EXPECT_EQ(read_file(name), TinyServer::cube_body());
  win::ReleaseCacheFile(name);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_TRUE(tmp_empty());

  EXPECT_EQ(download(nullptr, server_.url("/missing").c_str(), name, 4095, 0, nullptr),
            static_cast<HRESULT>(0x800C0194u));
  // The transfer itself can succeed here; the failure comes from a path longer than the 8
  // characters offered, and the file must then be deleted because the caller never learns its
  // name.
  EXPECT_EQ(download(nullptr, server_.url("/cube").c_str(), name, 8, 0, nullptr), E_OUTOFMEMORY);
  EXPECT_TRUE(tmp_empty()) << "a name that does not fit leaves no file";

  win::DownloadOptions abort_at_once;
  abort_at_once.aborted = [] { return true; };
  // The last argument carries the DownloadOptions as an untyped pointer, which is how a late-bound
  // caller supplies an abort hook.
  EXPECT_EQ(download(nullptr, server_.url("/slow").c_str(), name, 4095, 0, &abort_at_once), E_ABORT);
  EXPECT_TRUE(tmp_empty());
  EXPECT_EQ(FreeLibrary(urlmon), 1);
}

// URLs pass through untouched, even with ".." inside, while paths are made absolute and tidied: in
// "/data/./cubes/../x.cub" the "." drops out and "cubes/.." cancels, leaving "/data/x.cub". An
// empty string stays empty instead of becoming the current folder.
TEST(DataPath, UrlsKeepTheirFormAndPathsBecomeAbsolute) {
  std::string cwd = fs::current_path().string();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"http://host/a/../b.cub", "http://host/a/../b.cub"},
      {"HTTPS://host/x.cub", "HTTPS://host/x.cub"},
      {"file:///tmp/x.cub", "file:///tmp/x.cub"},
      {"/data/./cubes/../x.cub", "/data/x.cub"},
      {"cubes/x.cub", cwd + "/cubes/x.cub"},
      {"./x.cub", cwd + "/x.cub"},
      {"C:\\data\\x.cub", cwd + "/C:\\data\\x.cub"},  // a drive letter has no "//": a relative path here
  };
  for (const auto& c : cases) EXPECT_EQ(win::ResolveDataPath(c.in), c.out) << c.in;
  // A scheme may contain "+", but it must be followed by "//" and can't start with a digit.
  EXPECT_TRUE(win::IsURL("svn+ssh://h/x"));
  EXPECT_FALSE(win::IsURL("C:/data/x.cub"));
  EXPECT_FALSE(win::IsURL("1http://x"));
}

}  // namespace
