// One way to check a raised error in every exception family that carries a code: the engine's olap_exception
// (member `code`), tekvar_error (`code()`), and any other class with either.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>

namespace test_support {

template <class E>
int32_t code_in(const E& e) {
  if constexpr (requires { e.code(); })
    return static_cast<int32_t>(e.code());
  else
    return static_cast<int32_t>(e.code);
}

// The code of the E that `fn` raises, its text into *text when given; 0 when `fn` raises nothing.
template <class E, class Fn>
int32_t error_code_of(Fn&& fn, std::string* text = nullptr) {
  try {
    fn();
  } catch (const E& e) {
    if (text) *text = e.what();
    return code_in(e);
  }
  return 0;
}

// Expects `fn` to raise an E with this code.
template <class E, class Fn>
void expect_error(Fn&& fn, int32_t code) {
  std::string text;
  const int32_t got = error_code_of<E>(fn, &text);
  EXPECT_EQ(got, code) << std::hex << "expected code 0x" << code << ", got 0x" << got << " " << text;
}

// Expects `fn` to raise an E with this code and exactly this text.
template <class E, class Fn>
void expect_error(Fn&& fn, int32_t code, const std::string& expected_text) {
  std::string text;
  const int32_t got = error_code_of<E>(fn, &text);
  EXPECT_EQ(got, code) << std::hex << "expected code 0x" << code << ", got 0x" << got << " " << text;
  EXPECT_EQ(text, expected_text);
}

}  // namespace test_support
