// Replacing a file all at once: the new content appears whole or not at all, and no temporary file is left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "vcl/classes/file_replace.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/exceptions.h"

namespace vcl {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  test_support::TempDir dir{"file_replace"};
  const std::string target = dir.file("table.dat");

  void SetUp() override {
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  }
};

TEST_F(FileReplacementTest, CommitPutsTheWholeNewFileInPlaceWithTheOldPermissions) {
  TFileReplacement file(target);
  ASSERT_EQ(file.Open(), 0);
  // Private while it is being written, and beside the target so that the rename stays on one file system.
  EXPECT_EQ(mode_of(file.TempPath()), 0600u);
  EXPECT_EQ(std::filesystem::path(file.TempPath()).parent_path(), std::filesystem::path(target).parent_path());
  {
    TFileStream out(file.TempPath(), fmOpenReadWrite);
    out.WriteBuffer("new content", 11);
  }
  EXPECT_EQ(read_file(target), "old");
  file.CommitOrRaise();
  EXPECT_EQ(read_file(target), "new content");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.dat"});
}

TEST_F(FileReplacementTest, ANewTargetIsReadableLikeAnyWrittenFile) {
  const std::string fresh = dir.file("fresh.dat");
  TFileReplacement file(fresh);
  file.OpenOrRaise();
  file.CommitOrRaise();
  EXPECT_EQ(mode_of(fresh), 0644u);
  EXPECT_EQ(read_file(fresh), "");
}

TEST_F(FileReplacementTest, AFailingWriteLeavesTheOldFileAndNoTemporaryFile) {
  {
    TFileReplacement file(target);
    file.OpenOrRaise();
    TFileStream out(file.TempPath(), fmOpenReadWrite);
    const std::string block(4096, 'x');
    test_support::FileSizeLimit limit(1000);
    try {
      out.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
      ADD_FAILURE() << "written past the limit";
    } catch (const EWriteError& e) {  // the file written and the system's reason
      EXPECT_EQ(e.Message(), "Stream write error on file " + file.TempPath() + ". " + std::strerror(EFBIG));
    }
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.dat"});
}

TEST_F(FileReplacementTest, AFailingRenameRemovesTheTemporaryFile) {
  // A folder that is not empty, made at the target while the file was being written, cannot be renamed over.
  const std::string folder = dir.file("folder");
  TFileReplacement file(folder);
  ASSERT_EQ(file.Open(), 0);
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/inside") << "kept";
  try {
    file.CommitOrRaise();
    ADD_FAILURE() << "renamed over a folder";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot write file " + folder + ". ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(read_file(folder + "/inside"), "kept");
  EXPECT_EQ(dir.entries().size(), 2u);  // table.dat and the folder
  EXPECT_NE(file.Commit(), 0) << "a second commit has nothing to commit";
}

TEST_F(FileReplacementTest, AFolderThatDoesNotExistIsACreateError) {
  const std::string missing = dir.file("missing/table.dat");
  TFileReplacement file(missing);
  EXPECT_EQ(file.Open(), ENOENT);
  try {
    file.OpenOrRaise();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + missing + ". " + std::strerror(ENOENT));
  }
  EXPECT_EQ(file.Handle(), -1);
  EXPECT_EQ(TFileReplacement(dir.path()).Open(), EISDIR) << "a folder is not replaced by a file";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.dat"});
}

// The writers of whole files go through a replacement: a disk that fills up mid-write keeps the old file whole.
TEST_F(FileReplacementTest, SaveToFileOfListsAndStreamsKeepsTheOldFileWhenAWriteFails) {
  const std::string big(64 * 1024, 'n');
  // A refused write is said with the file the caller named and the system's reason, whatever the writer raised
  // on its way out; a writer's own failure keeps its own text.
  const std::string too_large = "Cannot write file " + target + ". " + std::strerror(EFBIG);
  struct Writer {
    const char* name;
    std::function<void(const std::string&)> save;
    std::string message;
  };
  const Writer writers[] = {
      {"TStrings",
       [&](const std::string& path) {
         TStringList lines;
         for (int i = 0; i < 16; ++i) lines.Add(big);
         lines.SaveToFile(path);
       },
       too_large},
      {"TMemoryStream",
       [&](const std::string& path) {
         TMemoryStream stream;
         stream.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
         stream.SaveToFile(path);
       },
       too_large},
      {"ReplaceFileWith",
       [&](const std::string& path) {
         ReplaceFileWith(path, [&](TStream* out) {
           out->WriteBuffer("partial", 7);
           throw EWriteError("Stream write error");
         });
       },
       "Stream write error"},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    {
      test_support::FileSizeLimit limit(1000);
      try {
        writer.save(target);
        ADD_FAILURE() << "saved past the limit";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), writer.message);
      }
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.dat"});
    // Without the limit the same writer replaces the file.
    if (std::string(writer.name) != "ReplaceFileWith") {
      writer.save(target);
      EXPECT_GE(read_file(target).size(), big.size());
      std::ofstream(target, std::ios::trunc) << "old";
    }
  }
}

}  // namespace
}  // namespace vcl
