// Feeds arbitrary patterns and values to the formatting routines. Format, FormatFloat, FormatDateTime and
// StrToFloat may refuse with EConvertError only; nothing may crash, read out of bounds or build a huge text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vcl/rtl/date_time.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/float_text.h"
#include "vcl/rtl/format.h"

namespace {

// Layout of an input: one byte picking the routine, eight bytes of a double (or a Currency count), the rest the
// pattern or text.
struct Input {
  int routine;
  double value;
  int64_t count;
  std::string text;
};

bool split(const uint8_t* data, size_t size, Input& in) {
  if (size < 9) return false;
  in.routine = data[0] % 5;
  std::memcpy(&in.value, data + 1, 8);
  std::memcpy(&in.count, data + 1, 8);
  in.text.assign(reinterpret_cast<const char*>(data) + 9, size - 9);
  return true;
}

std::string run(const Input& in) {
  using namespace vcl;
  switch (in.routine) {
    case 0:
      return Format(in.text, {int(in.count), in.value, "text", Currency::FromRaw(in.count), int(in.count >> 32),
                              int64_t{in.count}, 'c', static_cast<const void*>(nullptr)});
    case 1: return FormatFloat(in.text, in.value);
    case 2: return FormatDateTime(in.text, in.value);
    case 3: {
      double d;
      return TryStrToFloat(in.text, d) ? FloatToStr(d) : std::string();
    }
    default:
      return CurrToStr(Currency::FromRaw(in.count)) +
             Format("%m|%f|%n",
                    {Currency::FromRaw(in.count), Currency::FromRaw(in.count), Currency::FromRaw(in.count)});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in;
  if (!split(data, size, in)) return 0;
  try {
    std::string out = run(in);
    // Widths and precisions are capped at a million; no pattern makes more than a few of them.
    if (out.size() > 64u * 1024 * 1024) std::abort();
  } catch (const vcl::EConvertError&) {
  }
  return 0;
}
