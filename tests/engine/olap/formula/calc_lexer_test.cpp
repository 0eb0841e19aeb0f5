/*
 * Feeds formula texts to the scanner and compares the tokens, positions and error records that
 * come out. A run needs reset(), then set_input(), then repeated yylex() calls until it returns 0
 * for the end or SCANERROR. The scanner cannot tell by itself where a function header starts, so
 * scan() switches it into parameter reading as the compiler would and renders the tokens as one
 * string to compare. Error details are read from the scanner after SCANERROR.
 */
#include "olap/formula/calc_lexer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace VXOLAP {
namespace {

namespace tok = calc_token;

// Scans `text` the way the compiler drives the scanner: after the first `name(` the scanner is switched to
// reading a parameter list. Tokens print as NAME(value); an error prints as ERR<code>.
std::string scan(const std::string& text, bool with_positions = false) {
  CalcLexer lx;
  lx.reset();
  lx.set_input(text.data(), std::ptrdiff_t(text.size()));
  std::string out;
  bool header = true;
  int previous = 0;
  // The bound ends the test even if the scanner never reports the end of input.
  for (int guard = 0; guard < 1000; ++guard) {
    int t = lx.yylex();
    // The switch must come before the next yylex() call, because the token after `(` is already
    // read under the parameter rules. Clearing header leaves later calls such as f in "g(1) + f(a,
    // b)" as ordinary expressions.
    if (previous == tok::IDENTIFIER && t == '(' && header) {
      header = false;
      lx.push_state(CalcLexer::PARAM_NAME);
    }
    previous = t;
    if (t == 0) break;
    if (!out.empty()) out += ' ';
    switch (t) {
      case tok::SCANERROR: out += "ERR" + std::to_string(lx.error().code); break;
      case tok::IDENTIFIER: out += std::string("ID(") + lx.name() + ")"; break;
      case tok::NAMED_CONSTANT: out += std::string("NC(") + lx.name() + ")"; break;
      case tok::PARAMETER: out += std::string("P(") + lx.name() + ")"; break;
      // A last parameter also swallows the `)` and `=` behind it, and a plain parameter swallows
      // its comma, so "f(a, b) = a+b" goes from LP(b) straight to ID(a).
      case tok::LAST_PARAMETER: out += std::string("LP(") + lx.name() + ")"; break;
      case tok::NUMBER: {
        // to_chars writes the shortest text that reads back as the same double, whatever the
        // locale, and 40 bytes are ample for it.
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, lx.number());
        out += "N(" + std::string(buf, r.ptr) + ")";
        break;
      }
      case tok::DIV: out += "DIV"; break;
      case tok::MOD: out += "MOD"; break;
      case tok::MULPERCENT: out += "*%"; break;
      case tok::DIVPERCENT: out += "/%"; break;
      case tok::ADDPERCENT: out += "+%"; break;
      case tok::SUBPERCENT: out += "-%"; break;
      // Single-character tokens use the character itself as their token number.
      default: out += std::string(1, char(t)); break;
    }
    // Printed as line:column-position, counted from zero: the column is where the token starts and
    // the position is the offset just past it, both within the line.
    if (with_positions)
      out += "@" + std::to_string(lx.line()) + ":" + std::to_string(lx.column()) + "-" + std::to_string(lx.position());
    if (t == tok::SCANERROR) break;
  }
  return out;
}

TEST(CalcLexer, Tokens) {
  // 64 characters is the longest identifier accepted; 65 raise error 8.
  const std::string long64(64, 'a');
  struct {
    std::string text, tokens;
  } cases[] = {
      {"DIV 7", "ID(DIV) N(7)"},
      {"Div(1)", "ID(Div) ( N(1) )"},
      {"divx mod_1", "ID(divx) ID(mod_1)"},
      {"7 div 2 mod 3", "N(7) DIV N(2) MOD N(3)"},
      {"1. .5 007", "N(1) N(0.5) N(7)"},
      {"1.2.3", "N(1.2) N(0.3)"},
      {"1e5", "N(1) ID(e5)"},
      {"12.5e3", "N(12.5) ID(e3)"},
      {"a/%b a/b", "ID(a) /% ID(b) ID(a) / ID(b)"},
      {"5-%10 1*%2 3+%4", "N(5) -% N(10) N(1) *% N(2) N(3) +% N(4)"},
      {"(a)^b,c.d=e+f-g*h", "( ID(a) ) ^ ID(b) , ID(c) . ID(d) = ID(e) + ID(f) - ID(g) * ID(h)"},
      {"#pi #{my constant}", "NC(pi) NC(my constant)"},
      {"{Sales 2003} + {a+b*c}", "ID(Sales 2003) + ID(a+b*c)"},
      {"/* a */ 1", "N(1)"},
      {"/*/* x */*/ 1", "N(1)"},
      {"/* a /* b */ c */", "ID(c) * /"},
      {"/**/ 1 /***/ 2 /* ** / */ 3", "N(1) N(2) N(3)"},
      {"a\t\tb", "ID(a) ID(b)"},
      {long64, "ID(" + long64 + ")"},
      {"{" + long64 + "}", "ID(" + long64 + ")"},
      // Function headers: only the first call's parameter list is read as a header.
      {"f(a, b) = a+b", "ID(f) ( P(a) LP(b) ID(a) + ID(b)"},
      {"f(a, b+1)", "ID(f) ( P(a) ID(b) + N(1) )"},
      {"f(a)", "ID(f) ( ID(a) )"},
      {"f(a) + 1", "ID(f) ( ID(a) ) + N(1)"},
      {"f(a", "ID(f) ("},
      {"f()", "ID(f) ( )"},
      {"f(1)", "ID(f) ( N(1) )"},
      {"f(-x)", "ID(f) ( - ID(x) )"},
      {"f(div)", "ID(f) ( ID(div) )"},
      {"f(1, div)", "ID(f) ( N(1) , DIV )"},
      {"f({a b}, c) = 1", "ID(f) ( P(a b) LP(c) N(1)"},
      {"f(a,\n b\n) =", "ID(f) ( P(a) LP(b)"},
      {"g(1) + f(a, b)", "ID(g) ( N(1) ) + ID(f) ( ID(a) , ID(b) )"},
      {"f(/*x*/a) = 1", "ID(f) ( LP(a) N(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

TEST(CalcLexer, LexicalErrors) {
  struct {
    std::string text;
    int code;
    std::string message, token;
    int line, column, position;
  } cases[] = {
      {"%", 2, "Invalid token", "%", 0, 0, 1},
      {"1 $", 2, "Invalid token", "$", 0, 2, 3},
      {"a;", 2, "Invalid token", ";", 0, 1, 2},
      {"}", 2, "Invalid token", "}", 0, 0, 1},
      {"a\r\n", 2, "Invalid token", "\r", 0, 1, 2},
      {"#1", 2, "Invalid token", "#", 0, 0, 1},
      {"# x", 2, "Invalid token", "#", 0, 0, 1},
      {"\xC3\xA9", 2, "Invalid token", "\xC3", 0, 0, 1},
      {"/* a", 3, "Unterminated comment", "", 0, 2, 4},
      {"{a\nb}", 4, "Unterminated quoted identifier", "a\n", 0, 1, 3},
      {"{", 4, "Unterminated quoted identifier", "", 0, 0, 1},
      {"{a.b}", 5, "Illegal character in a quoted identifier", ".", 0, 1, 3},
      {"{abc", 5, "Illegal character in a quoted identifier", "c", 0, 1, 4},
      {"{a\tb}", 5, "Illegal character in a quoted identifier", "\t", 0, 1, 3},
      {"{}", 6, "Empty quoted identifier", "}", 0, 1, 2},
      {"{ a}", 7, "A quoted identifier is beginning or ending with space", " a", 0, 1, 4},
      {"{a }", 7, "A quoted identifier is beginning or ending with space", "a ", 0, 1, 4},
      {std::string(65, 'x'), 8, "The identifier is too long", std::string(65, 'x'), 0, 0, 65},
      {"{" + std::string(65, 'x') + "}", 8, "The identifier is too long", std::string(65, 'x'), 0, 1, 67},
      {"1 +\n2 *\n  3 $", 2, "Invalid token", "$", 2, 4, 5},
      // After a call closed by a `)` that is read twice, and along the other paths out of a parameter list.
      {"abs(a) $", 2, "Invalid token", "$", 0, 7, 8},
      {"abs(a) + {x.y}", 5, "Illegal character in a quoted identifier", ".", 0, 10, 12},
      {"abs(a)\n $", 2, "Invalid token", "$", 1, 1, 2},
      {"max(a $", 2, "Invalid token", "$", 0, 6, 7},
      {"max(a, b) $", 2, "Invalid token", "$", 0, 10, 11},
      {"1 + " + std::string(310, '9'), 18, "The numeric value is too big", std::string(310, '9'), 0, 4, 314},
  };
  for (const auto& c : cases) {
    CalcLexer lx;
    lx.reset();
    // With length -1 the text is passed as a NUL-terminated string instead of with a count.
    lx.set_input(c.text.c_str(), -1);
    int t;
    while ((t = lx.yylex()) != 0 && t != tok::SCANERROR) {
    }
    ASSERT_EQ(t, tok::SCANERROR) << c.text;
    const calccomp_error_t& e = lx.error();
    EXPECT_EQ(e.code, c.code) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.token, c.token) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
    EXPECT_EQ(e.position, c.position) << c.text;
  }
}

TEST(CalcLexer, NumbersConvertWhateverTheLocaleAndUnderflowSilently) {
  EXPECT_EQ(scan("0." + std::string(400, '0') + "1"), "N(0)");
  // 308 nines still fit in a double and round to 1e308; 310 nines overflow and give error 18 in
  // the test above.
  EXPECT_EQ(scan(std::string(308, '9')), "N(1e+308)");
  EXPECT_EQ(scan("3.25"), "N(3.25)");
}

TEST(CalcLexer, Positions) {
  // The `)` put in front of what follows a one-parameter call is reported where it stands and counted once.
  EXPECT_EQ(scan("f(a) + 1", true), "ID(f)@0:0-1 (@0:1-2 ID(a)@0:5-5 )@0:3-4 +@0:5-6 N(1)@0:7-8");
  EXPECT_EQ(scan("f(a)\n+ 1", true), "ID(f)@0:0-1 (@0:1-2 ID(a)@1:0-0 )@0:3-4 +@1:0-1 N(1)@1:2-3");
  EXPECT_EQ(scan("a +\n\tbc", true), "ID(a)@0:0-1 +@0:2-3 ID(bc)@1:1-3");
  EXPECT_EQ(scan("/* x\n y */ z", true), "ID(z)@1:6-7");
}

TEST(CalcLexer, DeepNestingGrowsTheConditionStack) {
  std::string comments;
  for (int i = 0; i < 1000; ++i) comments += "/*";
  for (int i = 0; i < 1000; ++i) comments += "*/";
  EXPECT_EQ(scan(comments + " 1"), "N(1)");
  // A million openers yield one error and no identifier.
  EXPECT_EQ(scan(std::string(1000000, '{')), "ERR4");
  EXPECT_EQ(scan("#" + std::string(10000, '{') + "a}"), "ID(a) ERR4");  // one brace closed of 10000
}

TEST(CalcLexer, ResetStartsOver) {
  CalcLexer lx;
  lx.reset();
  lx.set_input("/* open {", -1);
  // This leaves both an error and an open comment behind; the reset must clear the two of them, or
  // x would be scanned as comment text.
  EXPECT_EQ(lx.yylex(), tok::SCANERROR);
  lx.reset();
  EXPECT_EQ(lx.error().code, 0);
  lx.set_input("x", 1);
  EXPECT_EQ(lx.yylex(), tok::IDENTIFIER);
  EXPECT_EQ(lx.start_condition(), CalcLexer::INITIAL);
  EXPECT_EQ(lx.yylex(), 0);
  lx.reset();
  EXPECT_EQ(lx.yylex(), 0);  // no input given: empty, never standard input
}

}  // namespace
}  // namespace VXOLAP
