/*
 * Checks the library's version record and the abstract scanner interface. CountingLexer plays a
 * scanner whose yylex() hands out a falling series of tokens and then 0, and the test drives it
 * through a base pointer only.
 */
#include "nucla/flex_lexer.h"
#include "nucla/version.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Version, UtilityLibraryRecord) {
  const nucla::version_info_t& v = nucla::utility_library_version();
  EXPECT_STREQ(v.name, "nucla");
  EXPECT_EQ(v.version, 0x03051300u);
  EXPECT_STREQ(v.version_text, "3.5.19");
  EXPECT_STREQ(v.description, "Nuclabase Library");
  // The same address both times shows one lasting record and not a new one per call.
  EXPECT_EQ(&v, &nucla::utility_library_version());
}

// A scanner is driven and destroyed through the interface alone.
class CountingLexer : public nucla::PFlexLexer {
 public:
  explicit CountingLexer(int* destroyed) : destroyed_(destroyed) {}
  ~CountingLexer() override { ++*destroyed_; }
  void yy_switch_to_buffer(yy_buffer_state*) override {}
  yy_buffer_state* yy_create_buffer(std::istream*, int) override { return nullptr; }
  void yy_delete_buffer(yy_buffer_state*) override {}
  void yyrestart(std::istream*) override { left_ = 3; }
  // left_ is added before it is lowered: 2 gives 258, then 257, then 0 for the end. yyrestart()
  // sets it to 3, so the next token is 259.
  int yylex() override { return left_ > 0 ? 256 + left_-- : 0; }
  void switch_streams(std::istream*, std::ostream*) override {}

 private:
  int* destroyed_;
  int left_ = 2;
};

TEST(FlexLexer, ScanRunsTheScannersOwnLoopAndDeletesThroughTheBase) {
  int destroyed = 0;
  {
    std::unique_ptr<nucla::PFlexLexer> lexer = std::make_unique<CountingLexer>(&destroyed);
    EXPECT_EQ(lexer->scan(), 258);
    EXPECT_EQ(lexer->scan(), 257);
    EXPECT_EQ(lexer->scan(), 0);
    lexer->yyrestart(nullptr);
    EXPECT_EQ(lexer->scan(), 259);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
