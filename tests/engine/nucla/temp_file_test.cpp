/*
 * Checks that a temporary file is created privately, never takes over an existing name, and
 * disappears with its owner. The fixture gives a test an empty directory through TMP and unsets
 * TMPDIR, so files left behind can be counted and names predicted. The old environment is saved
 * first and put back at the end.
 */
#include "nucla/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "nucla/errors.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Points TMP and TMPDIR where a test wants them and puts them back afterwards.
class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : {"TMP", "TMPDIR"}) {
      const char* v = std::getenv(var);
      // The value is copied because setenv may invalidate the pointer from getenv. nullopt marks
      // an unset variable, which differs from an empty one.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    private_ = std::make_unique<test_support::TempDir>("nucla-tmp");
    dir_ = private_->path();
    setenv("TMP", dir_.c_str(), 1);
    unsetenv("TMPDIR");
  }
  void TearDown() override {
    // saved_ is read by position, so this order must match the one in SetUp.
    const char* vars[] = {"TMP", "TMPDIR"};
    for (int i = 0; i < 2; ++i) {
      if (saved_[i])
        setenv(vars[i], saved_[i]->c_str(), 1);
      else
        unsetenv(vars[i]);
    }
    private_.reset();
  }
  int files_in(const std::string& dir) const {
    int n = 0;
    // rfind with position 0 is a prefix test, and its result adds 0 or 1 to n.
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind("~olap", 0) == 0;
    return n;
  }

  std::unique_ptr<test_support::TempDir> private_;
  std::string dir_;
  std::vector<std::optional<std::string>> saved_;
};

bool fd_is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

TEST_F(TempFile, CreatesAPrivateFileUnderTmpAndRemovesIt) {
  std::string path;
  int fd;
  {
    nucla::PTempFile t;
    path = t.path();
    fd = t.fd();
    ASSERT_EQ(path.rfind(dir_ + "/~olap", 0), 0u) << path;
    // "/~olap" has 6 characters, so the search starts right after it, and the rest of the name
    // must be digits.
    EXPECT_EQ(path.find_first_not_of("0123456789", dir_.size() + 6), std::string::npos) << path;
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    // The descriptor must not be passed on to programs started with exec.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fd_is_open(fd));
}

TEST_F(TempFile, RemovedWhenAnExceptionUnwindsTheOwner) {
  std::string path;
  try {
    auto holder = std::make_unique<nucla::PTempFile>();
    path = holder->path();
    throw std::runtime_error("save failed");
  } catch (const std::runtime_error&) {
  }
  // A path shows that the file existed before the throw, so the count of 0 below means it was
  // removed.
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(files_in(dir_), 0);
}

TEST_F(TempFile, NeverOpensANameThatExists) {
  nucla::PTempFile first;
  std::string name = first.path();
  // Skips the 5 characters of "~olap" to get the number, from which the next name is predicted.
  long number = std::stol(name.substr(name.rfind("~olap") + 5));
  // Plant the name the next file would take: it must be passed over, not truncated.
  std::string planted = dir_ + "/~olap" + std::to_string(number + 1);
  {
    int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "keep", 4), 4);
    ::close(fd);
  }
  nucla::PTempFile second;
  EXPECT_NE(second.path(), planted);
  EXPECT_NE(std::string(second.path()), name);
  // Still 4 bytes, so the planted file was not truncated.
  EXPECT_EQ(fs::file_size(planted), 4u);
  second.remove();
  // remove() resets the descriptor to -1 and the path to null, so calling it again is harmless.
  EXPECT_EQ(second.fd(), -1);
  EXPECT_EQ(second.path(), nullptr);
  second.remove();
  EXPECT_TRUE(fs::exists(planted));
  EXPECT_TRUE(fs::exists(first.path()));
}

TEST_F(TempFile, DirectoryFallsBackFromTmpToTmpdirToSlashTmp) {
  // TMP names a directory that does not exist, so the choice must move on to TMPDIR; with both
  // unset below, it ends at /tmp.
  setenv("TMP", (dir_ + "/missing").c_str(), 1);
  fs::create_directory(dir_ + "/alt");
  setenv("TMPDIR", (dir_ + "/alt").c_str(), 1);
  {
    nucla::PTempFile t;
    EXPECT_EQ(std::string(t.path()).rfind(dir_ + "/alt/~olap", 0), 0u) << t.path();
  }
  unsetenv("TMP");
  unsetenv("TMPDIR");
  nucla::PTempFile t;
  EXPECT_EQ(std::string(t.path()).rfind("/tmp/~olap", 0), 0u) << t.path();
}

TEST_F(TempFile, UncreatableFileRaisesPosixError) {
  // Nobody, root included, creates files in /proc.
  setenv("TMP", "/proc", 1);
  try {
    nucla::PTempFile t;
    ADD_FAILURE() << "created " << t.path();
  } catch (const nucla::posix_error& e) {
    // The code keeps the system's error number, and the message is exactly the system's text for
    // it.
    EXPECT_NE(e.code(), 0);
    EXPECT_STREQ(e.what(), std::strerror(e.code()));
  }
}

}  // namespace
