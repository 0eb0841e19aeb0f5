/*
 * Checks that opening a document starts xdg-open with the text as a single, uninterpreted
 * argument. The fixture puts a script of that name first on PATH; it records its arguments in a
 * file, and the test polls for that file. PATH is changed for the whole process and put back in
 * TearDown.
 */
#include "win/shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Puts a fake "xdg-open" first on PATH that writes its arguments, one a line, to a file.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = dir_ / "args.txt";
    fs::path script = dir_ / "xdg-open";
    // Writes to a .tmp name and then renames it within the same folder, so the polling test never
    // sees a half-written args.txt.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out_.string()
                          << ".tmp\"\nmv \"" << out_.string() << ".tmp\" \"" << out_.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }
  // Polls because the script may still be running when ShellExecuteA returns. After 3 seconds
  // without a file it returns an empty string, which fails the caller's comparison.
  std::string wait_for_args() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!fs::exists(out_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(out_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::TempDir temp_{"shell_test"};
  fs::path dir_{temp_.path()}, out_;
  std::string old_path_;
};

TEST_F(FakeOpener, PassesTheTextAsOneArgumentWithoutAShell) {
  // A shell would run the touch command and create "pwned"; splitting at the space would record
  // two lines instead of one.
  std::string url = "http://example.invalid/a b?x=1&y=$(touch " + (dir_ / "pwned").string() + ");'\"`id`";
  HANDLE h = ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, 0);
  // By the Windows convention, values up to 32 are errors.
  EXPECT_GT(reinterpret_cast<intptr_t>(h), 32);
  EXPECT_EQ(wait_for_args(), url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(FakeOpener, RefusesOtherVerbsAndMissingOpener) {
  // The opener is on PATH here, so the refusal comes from the verb alone.
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "x.txt", nullptr, nullptr, 0)), SE_ERR_NOASSOC);
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "x.txt", nullptr, nullptr, 0)), SE_ERR_FNF);
}

}  // namespace
