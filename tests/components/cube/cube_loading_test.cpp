// Background loading of cube files from local paths and from a loopback HTTP server, and the module loader.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "components/cube/loading_thread.h"
#include "components/base/module_loader.h"
#include "components/cube/quorin_cube.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "vcl/classes/application.h"
#include "vcl/db/memory_dataset.h"

namespace {

using namespace Quorincube;
namespace fs = std::filesystem;

// A loopback HTTP server: /cube serves the given bytes, /page an HTML page, /slow a body that never ends,
// anything else 404.
class LoopbackServer : public test_support::LoopbackHttpServer {
 public:
  explicit LoopbackServer(std::string cube)
      : test_support::LoopbackHttpServer([cube = std::move(cube)](const std::string& path, Reply& reply) {
          if (path == "/cube") {
            reply.send("200 OK", cube);
          } else if (path == "/page") {
            reply.send("200 OK", "<html><body>Not a cube</body></html>");
          } else if (path == "/slow") {
            reply.raw("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n");
            while (!reply.stopping() && reply.raw("x")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          } else {
            reply.send("404 Not Found", "no such cube");
          }
        }) {}
};

class Loading : public ::testing::Test {
 protected:
  Loading() {
    fs::create_directories(dir / "tmp");
    old_tmp = std::getenv("TMP") ? std::getenv("TMP") : "";
    ::setenv("TMP", (dir / "tmp").c_str(), 1);
    // A cube file to load.
    auto* ds = new vcl::TMemoryDataSet(&form);
    ds->FieldDefs()->Add("STORE", vcl::ftInteger);
    ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
    ds->CreateDataSet();
    for (int i = 0; i < 20; ++i) ds->AppendRecord({int64_t{i % 4}, i * 1.5});
    auto* source = new vcl::TDataSource(&form);
    source->SetDataSet(ds);
    TQuorinCube maker(nullptr);
    maker.Dims()->Add("STORE", oft_None);
    maker.Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
    maker.set_data_source(source);
    maker.set_active(true);
    file = (dir / "sales.cube").string();
    maker.SaveCube(file);
    cube = new TQuorinCube(&form);
    cube->OnCubeLoaded = vcl::TNotifyEvent(&sink, &Sink::loaded);
    cube->OnErrorLoadingCube = TErrorLoadingEvent(&sink, &Sink::error);
  }
  ~Loading() override {
    delete cube;
    // A detached download ends by itself within its abort polling; nothing may stay behind. A thread that has not
    // yet made its cache file leaves the folder empty for a while: wait for the threads, then look.
    vcl::Application->RunUntil([&] { return TLoadingThread::Instances() == 0 && fs::is_empty(dir / "tmp"); }, 20000);
    EXPECT_EQ(TLoadingThread::Instances(), 0);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    if (old_tmp.empty())
      ::unsetenv("TMP");
    else
      ::setenv("TMP", old_tmp.c_str(), 1);
  }
  std::string cube_bytes() const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  struct Sink : vcl::TObject {
    int loaded_calls = 0;
    std::vector<std::string> errors;
    std::vector<std::unique_ptr<vcl::Exception>> shown_errors;
    void loaded(vcl::TObject*) { ++loaded_calls; }
    void shown(vcl::TObject*, vcl::Exception* e) { shown_errors.push_back(e->clone()); }
    void error(vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool& throw_it) {
      errors.push_back(e->Message());
      throw_it = false;
    }
  } sink;
  vcl::TComponent form{nullptr};
  TQuorinCube* cube;
  test_support::TempDir temp{"cube_loading"};
  fs::path dir{temp.path()};
  std::string file;
  std::string old_tmp;
};

TEST_F(Loading, LocalPathsLoadInTheBackground) {
  for (const std::string& path : {file, "file://" + file, fs::relative(file).string()}) {
    cube->LoadCube(path);
    EXPECT_TRUE(cube->loading());
    cube->LoadCube("/elsewhere.cube");  // ignored while a load runs
    EXPECT_EQ(cube->DataPath(), path);
    cube->Wait4LoadingCube();
    EXPECT_FALSE(cube->loading());
    ASSERT_TRUE(cube->Active()) << path << (sink.errors.empty() ? "" : sink.errors.back());
    EXPECT_EQ(cube->datacube()->record_count(), 4u);
    EXPECT_FALSE(cube->PreGrouping());
    cube->set_active(false);
  }
  EXPECT_EQ(sink.loaded_calls, 3);
  EXPECT_TRUE(sink.errors.empty());
  cube->Wait4LoadingCube();  // no load: returns at once
}

TEST_F(Loading, FailuresReachTheErrorEventAndLeaveTheCubeInactive) {
  LoopbackServer server(cube_bytes());
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::string missing = (dir / "missing.cube").string();
  const Case cases[] = {
      {missing, "Error on loading " + missing + "."},
      {server.url("/nothing"),
       "File download failed with the error code: 800c0194\nError on loading " + server.url("/nothing") + "."},
      {server.url("/page"), "Or invalid path " + server.url("/page") + "."},
  };
  for (const Case& c : cases) {
    sink.errors.clear();
    const int calls = sink.loaded_calls;
    cube->LoadCube(c.path);
    cube->Wait4LoadingCube();
    EXPECT_FALSE(cube->Active()) << c.path;
    ASSERT_EQ(sink.errors.size(), 1u) << c.path;
    EXPECT_NE(sink.errors[0].find(c.expected), std::string::npos) << sink.errors[0];
    EXPECT_EQ(sink.loaded_calls, calls + 1);  // the handler suppressed the error: the load is still announced
  }
  // Without a handler the error leaves the hand-over's timer event and reaches the application's handler.
  cube->OnErrorLoadingCube = nullptr;
  vcl::Application->OnException = vcl::TExceptionEvent(&sink, &Sink::shown);
  cube->LoadCube(missing);
  cube->Wait4LoadingCube();
  vcl::Application->OnException = nullptr;
  EXPECT_FALSE(cube->loading());
  ASSERT_EQ(sink.shown_errors.size(), 1u);
  EXPECT_TRUE(dynamic_cast<OLAPLoadException*>(sink.shown_errors[0].get()));
}

TEST_F(Loading, HttpDownloadAndStopMidway) {
  LoopbackServer server(cube_bytes());
  cube->LoadCube(server.url("/cube"));
  cube->Wait4LoadingCube();
  ASSERT_TRUE(cube->Active()) << (sink.errors.empty() ? "" : sink.errors.back());
  EXPECT_EQ(cube->datacube()->record_count(), 4u);
  EXPECT_EQ(cube->DataPath(), server.url("/cube"));
  // A slow download stopped midway: no hand-over, the thread ends by itself, and the cube is given back its path
  // and definitions as after a refused file, inactive.
  const int calls = sink.loaded_calls;
  cube->LoadCube(server.url("/slow"));
  ASSERT_TRUE(cube->loading());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cube->set_active(false);
  EXPECT_FALSE(cube->loading());
  vcl::Application->RunUntil([] { return false; }, 300);
  EXPECT_EQ(sink.loaded_calls, calls);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_FALSE(cube->Active());
  EXPECT_EQ(cube->DataPath(), server.url("/cube"));
  EXPECT_EQ(cube->Facts()->Count(), 1);
  // The form goes while a load runs.
  cube->LoadCube(server.url("/slow"));
  delete cube;
  cube = nullptr;
}

TEST(DataPath, ResolvesAsTheLoaderShowsIt) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(resolve_data_path("data/../sales.cube"), cwd + "/sales.cube");
  EXPECT_EQ(resolve_data_path("data\\sales.cube"), cwd + "/data/sales.cube");
  EXPECT_EQ(resolve_data_path("/x/./y.cube"), "/x/y.cube");
  EXPECT_EQ(resolve_data_path("http://host/a/../b.cube"), "http://host/a/../b.cube");
}

TEST(ModuleLoader, LoadsOnceAndNamesWhatIsMissing) {
  HMODULE a = Dynamic::load_module_once("urlmon.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Dynamic::load_module_once("urlmon.dll"), a);
  EXPECT_NE(Dynamic::get_module_proc("urlmon.dll", "URLDownloadToCacheFileA", true), nullptr);
  EXPECT_EQ(Dynamic::load_module_once("no-such-module.so"), nullptr);
  EXPECT_EQ(Dynamic::get_module_proc("no-such-module.so", "f", false), nullptr);
  try {
    Dynamic::get_module_proc("no-such-module.so", "f", true);
    ADD_FAILURE();
  } catch (const vcl::EOSError& e) {
    EXPECT_EQ(e.Message().rfind("Error loading module 'no-such-module.so'.\r\n", 0), 0u) << e.Message();
  }
  try {
    Dynamic::get_module_proc("urlmon.dll", "NoSuchProc", true);
    ADD_FAILURE();
  } catch (const vcl::EOSError& e) {
    EXPECT_EQ(e.Message().rfind("Can not find procedure 'NoSuchProc' in module 'urlmon.dll'.\r\n", 0), 0u)
        << e.Message();
  }
}

}  // namespace
