/*
 * Checks the stream classes over memory, files and strings, which share one set of reading,
 * writing and seeking calls. Read may return fewer bytes than asked, while ReadBuffer treats a
 * shortfall as an error. Several tests build on the position left by the step before, so the order
 * of the statements matters.
 */
#include "vcl/classes/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vcl {
namespace {

// An empty file in a private directory of the test's own, removed afterwards.
class TempFile {
 public:
  // The unnamed ofstream creates the empty file and closes it again at once.
  TempFile() : name_(dir_.file("stream")) { std::ofstream{name_}; }
  const std::string& name() const { return name_; }

 private:
  // Must stay declared before name_, because members are initialised in declaration order and
  // name_ is derived from this directory.
  test_support::TempDir dir_{"vcl_stream"};
  std::string name_;
};

TEST(MemoryStream, ReadsWritesSeeksAndReportsShortReads) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 6);
  // Counts from the end: 6 - 2 = 4, which leaves two bytes to read.
  EXPECT_EQ(m.Seek(-2, soEnd), 4);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);  // short read is not an error for Read
  EXPECT_EQ(std::string(buf, 2), "ef");
  m.SetPosition(5);
  EXPECT_THROW(m.ReadBuffer(buf, 2), EReadError);
  EXPECT_EQ(m.Seek(5, soBeginning), 5);
  EXPECT_LT(m.Seek(-1, soBeginning), 0);
  EXPECT_EQ(m.Position(), 5);  // a failed seek leaves the position alone
  // 3 is not a valid origin, and it is refused with a negative result like any other failed seek.
  EXPECT_LT(m.Seek(0, static_cast<TSeekOrigin>(3)), 0);
  m.SetPosition(10);  // past the end: a later write fills the gap with zeros
  m.WriteBuffer("z", 1);
  // One byte written at position 10 makes the size 11, and bytes 6 to 9 become the zero gap.
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Memory()[7], 0);
  m.SetSize(3);
  // Shrinking pulls a position beyond the new end, 11 here, back to that end.
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 3), "abc");
}

TEST(FileStream, CreateWriteReopenAndCopy) {
  TempFile tmp;
  {
    TFileStream f(tmp.name(), fmCreate);
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Size(), 11);
  }
  TFileStream in(tmp.name(), fmOpenRead | fmShareDenyWrite);
  // Skips "hello ", so the copy of five bytes starts at "world".
  EXPECT_EQ(in.Seek(6, soBeginning), 6);
  TMemoryStream m;
  EXPECT_EQ(m.CopyFrom(&in, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 5), "world");
  EXPECT_EQ(m.CopyFrom(&in, 0), 11);  // 0 = the whole source from its start
  // The second copy is appended: 5 + 11 = 16.
  EXPECT_EQ(m.Size(), 16);
  char c;
  // The full copy left the source at its end, so even one byte is too many.
  EXPECT_THROW(in.ReadBuffer(&c, 1), EReadError);
  EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);  // opened read-only

  // Saves all 16 bytes although the stream's position is at its end.
  m.SaveToFile(tmp.name());
  TMemoryStream back;
  back.LoadFromFile(tmp.name());
  EXPECT_EQ(back.Size(), 16);
}

TEST(FileStream, MissingFilesRaiseWithTheFileName) {
  try {
    TFileStream f("/nonexistent/dir/x.cube", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // Finding the text at index 0 means the message starts with it. What follows the file name is
    // left open.
    EXPECT_EQ(e.Message().rfind("Cannot open file /nonexistent/dir/x.cube", 0), 0u) << e.Message();
  }
  try {
    TFileStream f("/nonexistent/dir/x.cube", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file /nonexistent/dir/x.cube", 0), 0u) << e.Message();
  }
}

TEST(StringStream, HoldsItsBytes) {
  TStringStream s("abc");
  EXPECT_EQ(s.ReadString(2), "ab");
  // Reading moved the position to 2, so the write replaces the c and then extends the string.
  s.WriteString("XYZ");
  EXPECT_EQ(s.DataString(), "abXYZ");
  EXPECT_EQ(s.ReadString(5), "");
}

}  // namespace
}  // namespace vcl
