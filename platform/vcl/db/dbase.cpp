/*
 * Parses dBase III tables from a byte buffer and writes new ones through a temporary file.
 * DbfReader's constructor checks the whole header, the field list and the record area once, and
 * the getters rely on those checks when they turn a slice from Raw into text, a number or a date.
 * DbfWriter works in the opposite direction: the constructor checks the layout and writes a
 * provisional header, AddRecord appends fixed-width records, and Commit adds the end mark,
 * rewrites the header with the final count and puts the new file in place. In the writer a
 * non-null file_ means the table is still open, and Commit and Abandon both clear it.
 */
#include "vcl/db/dbase.h"

#include "vcl/rtl/date_time.h"
#include "vcl/rtl/strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace vcl {
namespace {

constexpr uint8_t kVersion = 0x03;          // dBase III without memo file
constexpr uint8_t kVersionWithMemo = 0x83;  // dBase III with a memo file (memo fields are still refused)
constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLanguageAnsi = 0x03;  // Windows ANSI, code page 1252
constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr int kMaxFields = 255;
constexpr int kMaxWriteFields = 128;  // what dBase III itself allows

// Code page 1252 at 0x80..0x9F; 0 marks the five unassigned bytes. Above 0x9F it is Latin-1.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The file stores numbers low byte first. Assembling them byte by byte works at any address and on
// any host byte order: the bytes 41 01 give 0x0141, or 321.
uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more shifted left
// by 24 would not fit a signed int.
uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Keeps just the low 16 bits of v, so the caller must bound it. The largest header is 32 + 32 *
// 128 + 1 = 4129 bytes, and the constructor limits the record length to 65535.
void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Three bytes are enough here: GetText passes either a byte value or an entry of kCp1252High,
// whose largest is 0x2122. For example 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of one UTF-8 sequence at text[i], advancing i; -1 for a malformed sequence.
int32_t next_code_point(std::string_view text, size_t& i) {
  // The caller must ensure i < text.size(). On a malformed sequence i may already have moved past
  // some of its bytes, so decoding cannot resume from there; AddRecord gives up on the whole text.
  auto b = static_cast<uint8_t>(text[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
  // does not read beyond it.
  if (extra < 0 || i + static_cast<size_t>(extra) > text.size()) return -1;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // bytes to follow. With C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9.
  int32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    auto c = static_cast<uint8_t>(text[i++]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (c & 0x3F);
  }
  // Smallest code point that needs each length. It refuses overlong forms, such as E0 80 80, which
  // decodes to 0 although three bytes must give at least 0x800. The same test refuses surrogates
  // and values above U+10FFFF.
  static const int32_t min_for[] = {0, 0x80, 0x800, 0x10000};
  if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return -1;
  return cp;
}

// The code page 1252 byte of a code point; -1 when the code page has none.
int to_cp1252(int32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  // The table index is the distance from byte 0x80, so 0x20AC at index 0 maps to 0x80. Zero
  // entries are skipped because they mark bytes without a character, not U+0000.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

bool valid_field_name(std::string_view name) {
  // A descriptor has 11 bytes for the name, with the type right after them. Ten characters leave
  // at least one zero byte as terminator, since WriteHeader starts from a zeroed buffer.
  if (name.empty() || name.size() > 10) return false;
  // Letters are compared by range rather than with isalpha, so the result does not depend on the
  // locale.
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

std::string hex_byte(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
  return buf;
}

// Makes raw file bytes or caller text fit for an error message: control characters and everything
// from 0x7F up turn into '?'. This works per byte, so a two-byte UTF-8 letter shows as two
// question marks.
std::string quoted_text(std::string_view raw) {
  std::string s = "'";
  for (char c : raw) s += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ? '?' : c;
  return s + "'";
}

bool all_of(std::string_view s, char c) {
  for (char x : s)
    if (x != c) return false;
  return true;
}

}  // namespace

// --- reader

uint64_t DbfDeclaredLength(const uint8_t* data, size_t size) {
  // The record count ends at byte 7 and the two lengths at byte 11, hence the 12 bytes.
  if (size < 12) return 0;
  // Computed in 64 bits, since a 32-bit count times a 16-bit length can exceed 32 bits. A header
  // of 97 bytes and 10 records of 16 give 257. Nothing is validated here, so the result is merely
  // what the file claims.
  return uint64_t{get_u16(data + 8)} + uint64_t{get_u32(data + 4)} * get_u16(data + 10);
}

DbfReader::DbfReader(const uint8_t* data, size_t held, std::string name, uint64_t file_size)
    : data_(data), name_(std::move(name)) {
  // The checks speak of the file; the bytes held must then cover what they admit.
  const uint64_t size = file_size != 0 ? file_size : held;
  // Two limits apply: size is the length of the file, held the number of bytes in memory. With a
  // file of 1000 bytes, 300 held and 500 needed, the test against size passes and this one raises.
  // It has to run before the first read of the bytes it covers.
  auto check_held = [&](uint64_t needed) {
    if (needed > held) Fail("is truncated: it changed while it was read");
  };
  if (size < kHeaderSize + 1) Fail("is not a dBase table (" + std::to_string(size) + " bytes)");
  check_held(kHeaderSize + 1);
  if (data[0] != kVersion && data[0] != kVersionWithMemo)
    Fail("is not a dBase III table (version byte " + hex_byte(data[0]) + ")");
  record_count_ = get_u32(data + 4);
  header_length_ = get_u16(data + 8);
  record_length_ = get_u16(data + 10);
  uint8_t language = data[29];
  // Any other language byte does not stop the table from opening. GetText raises later, and only
  // when it meets a byte of 0x80 or more.
  ansi_ = language == 0x00 || language == kLanguageAnsi || (language >= 0x57 && language <= 0x59);
  // The minimum is 65 bytes: the fixed part, one descriptor and the end mark.
  if (header_length_ < kHeaderSize + kDescriptorSize + 1)
    Fail("has a header length of " + std::to_string(header_length_) + " bytes, too short for one field");
  if (header_length_ > size)
    Fail("is truncated: its header of " + std::to_string(header_length_) + " bytes is longer than the file");
  check_held(header_length_);

  size_t pos = kHeaderSize;
  int offset = 0;
  // Walks the descriptors until the end mark. Bytes between that mark and header_length_ are
  // ignored, because records are located by header_length_ and not by where the list ends.
  for (;;) {
    // Must come before data[pos] is read; pos may have reached the end of the header after the
    // previous descriptor.
    if (pos >= header_length_) Fail("has no end mark after its field descriptors");
    if (data[pos] == kTerminator) break;
    if (pos + kDescriptorSize > header_length_) Fail("has a field descriptor that runs past the header");
    if (fields_.size() == static_cast<size_t>(kMaxFields))
      Fail("has more than " + std::to_string(kMaxFields) + " fields");
    const uint8_t* d = data + pos;
    // The name may fill all 11 bytes without a terminating zero, so the scan is bounded by the
    // slot and not by a NUL.
    DbfFieldDesc f;
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.Name.assign(reinterpret_cast<const char*>(d), n);
    // Errors about the name itself use the field's number, since the name is not yet known to be
    // printable.
    std::string label = "field " + std::to_string(fields_.size() + 1);
    if (f.Name.empty()) Fail("has a field without a name (" + label + ")");
    for (char c : f.Name)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        Fail("has a field name that is not plain ASCII (" + label + ")");
    for (const DbfFieldDesc& other : fields_)
      if (SameText(other.Name, f.Name)) Fail("has two fields named '" + f.Name + "'");
    f.Type = static_cast<char>(d[11]);
    f.Length = d[16];
    f.Decimals = d[17];
    f.Offset = offset;
    std::string what = "field '" + f.Name + "'";
    switch (f.Type) {
      case 'C':
        if (f.Length < 1 || f.Decimals != 0)
          Fail("has a text " + what + " of length " + std::to_string(f.Length) + "." + std::to_string(f.Decimals));
        break;
      case 'N':
        // A number with decimals needs room for the point and one digit before it. Length 5 allows
        // 3 decimals, as in 1.234, while 4 are refused. Length is an int, so Length - 2 can go
        // negative for a length of 1 without wrapping.
        if (f.Length < 1 || f.Length > 20 || f.Decimals > 15 || (f.Decimals > 0 && f.Decimals > f.Length - 2))
          Fail("has a number " + what + " of length " + std::to_string(f.Length) + "." + std::to_string(f.Decimals));
        break;
      case 'D':
        if (f.Length != 8 || f.Decimals != 0)
          Fail("has a date " + what + " of length " + std::to_string(f.Length) + " (dates take 8)");
        break;
      default:
        // One unreadable field refuses the whole table, so FieldType can treat whatever is neither
        // C nor D as a number.
        Fail("has a " + what + " of type " + quoted_text(std::string(1, f.Type)) +
             ", which cannot be read (only C, N and D fields can)");
    }
    // Offsets start after the deletion flag. A text of 10 followed by a number of 5 gets offsets 0
    // and 10, and the record length must then be 16.
    offset += f.Length;
    fields_.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (fields_.empty()) Fail("has no fields");
  // The extra byte is the deletion flag. This equality keeps each slice made by Raw inside its own
  // record.
  if (static_cast<uint32_t>(offset) + 1 != record_length_)
    Fail("has a record length of " + std::to_string(record_length_) + " bytes, but its fields take " +
         std::to_string(offset + 1));
  if (record_count_ > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    Fail("announces " + std::to_string(record_count_) + " records, more than can be read");
  // Done in 64 bits so that a huge record count cannot wrap around and pass the test below. Extra
  // bytes after the last record are accepted.
  uint64_t needed = uint64_t{header_length_} + uint64_t{record_count_} * record_length_;
  if (needed > size)
    Fail("is truncated: it announces " + std::to_string(record_count_) + " records of " +
         std::to_string(record_length_) + " bytes, but holds only " + std::to_string(size - header_length_) +
         " bytes of records");
  // After this the record area is known to be in memory, which is why the getters check just the
  // record and field numbers.
  check_held(needed);
}

// The text passed in continues a sentence that starts with the table's name, so it should begin
// with a verb, as in "is truncated".
void DbfReader::Fail(const std::string& what) const {
  throw EDatabaseError("dBase table '" + name_ + "' " + what);
}

// Numbers the record from 1 in the message, although callers count from 0. The field index is used
// unchecked, so it must already have passed Raw.
void DbfReader::FailValue(uint32_t record, int field, const std::string& what) const {
  Fail("has a bad value in record " + std::to_string(record + 1) + ", field '" +
       fields_[static_cast<size_t>(field)].Name + "': " + what);
}

// The getters do not look at this flag and return the values of deleted records too; a caller that
// wants live records must ask here first.
bool DbfReader::Deleted(uint32_t record) const {
  if (record >= record_count_) Fail("has no record " + std::to_string(record + 1));
  uint8_t flag = data_[header_length_ + uint64_t{record} * record_length_];
  if (flag != ' ' && flag != '*')
    Fail("has a bad deletion mark " + hex_byte(flag) + " in record " + std::to_string(record + 1));
  return flag == '*';
}

// Returns a view into the caller's buffer, not a copy, so it lasts only as long as that data.
std::string_view DbfReader::Raw(uint32_t record, int field) const {
  if (record >= record_count_ || field < 0 || static_cast<size_t>(field) >= fields_.size())
    Fail("has no field " + std::to_string(field + 1) + " in record " + std::to_string(record + 1));
  const DbfFieldDesc& f = fields_[static_cast<size_t>(field)];
  // The added 1 skips the deletion flag. With a header of 97 bytes, records of 16, record 2 and a
  // field at offset 10, the value starts at 97 + 32 + 1 + 10 = 140.
  const uint8_t* at = data_ + header_length_ + uint64_t{record} * record_length_ + 1 + static_cast<size_t>(f.Offset);
  return {reinterpret_cast<const char*>(at), static_cast<size_t>(f.Length)};
}

TFieldType DbfReader::FieldType(int field) const {
  // at() throws std::out_of_range for a bad index, and a negative one becomes a huge size_t and is
  // caught as well.
  const DbfFieldDesc& f = fields_.at(static_cast<size_t>(field));
  switch (f.Type) {
    case 'C': return ftString;
    case 'D': return ftDate;
    // Nine digits reach at most 999999999, which fits a 32-bit integer; ten digits might not, so
    // wider whole numbers are offered as floats.
    default: return f.Decimals == 0 && f.Length <= 9 ? ftInteger : ftFloat;
  }
}

void DbfReader::GetText(uint32_t record, int field, std::string& out) const {
  std::string_view raw = Raw(record, field);
  // The text is cut at the first NUL before blanks are trimmed, so "AB", a blank, a NUL and
  // leftovers give "AB". Leading blanks are kept.
  size_t end = raw.find('\0');
  if (end == std::string_view::npos) end = raw.size();
  while (end > 0 && raw[end - 1] == ' ') --end;
  // out is filled as decoding proceeds, so it holds the part decoded so far if a byte raises an
  // error.
  out.clear();
  for (size_t i = 0; i < end; ++i) {
    auto b = static_cast<uint8_t>(raw[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (!ansi_) {
      FailValue(record, field,
                "text in a code page other than Windows ANSI (language driver " + hex_byte(data_[29]) + ")");
    } else {
      // The five unassigned bytes keep their own code points, as Windows converts them.
      uint32_t cp = b >= 0xA0 ? b : kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : b;
      append_utf8(out, cp);
    }
  }
}

bool DbfReader::GetNumber(uint32_t record, int field, double& out) const {
  std::string_view raw = Raw(record, field);
  size_t b = raw.find_first_not_of(' ');
  // A blank field has no value: false is returned and out is left untouched. The same holds in
  // GetInteger and GetDate.
  if (b == std::string_view::npos) return false;
  size_t e = raw.find_last_not_of(' ') + 1;
  std::string_view text = raw.substr(b, e - b);
  // A plain decimal: sign, digits, at most one point, at least one digit; no exponent or blanks inside.
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // An unexpected character sets digits to -1000. A field is at most 255 bytes wide, so later
  // digits cannot bring the count back above zero, and one test after the loop catches every bad
  // character.
  int digits = 0, points = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9')
      ++digits;
    else if (text[k] == '.')
      ++points;
    else
      digits = -1000;
  }
  if (digits <= 0 || points > 1) FailValue(record, field, quoted_text(raw) + " is not a number");
  // from_chars accepts a leading minus but not a plus, so the plus is dropped: "+12.50" is parsed
  // as "12.50".
  std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
  double v = 0;
  // from_chars ignores the locale, so the decimal point is a dot on every system. Comparing ptr
  // with the end refuses text that was only partly consumed.
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != body.data() + body.size())
    FailValue(record, field, quoted_text(raw) + " is not a number");
  out = v == 0 ? 0.0 : v;  // no negative zero from "-0"
  return true;
}

bool DbfReader::GetInteger(uint32_t record, int field, int64_t& out) const {
  // FieldType runs first and rejects a bad index, which is why the name can be looked up unchecked
  // in the message.
  if (FieldType(field) != ftInteger) Fail("field '" + fields_[static_cast<size_t>(field)].Name + "' is not an integer");
  std::string_view raw = Raw(record, field);
  size_t b = raw.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = raw.find_last_not_of(' ') + 1;
  std::string_view text = raw.substr(b, e - b);
  if (text[0] == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A lone "+" leaves an empty text. Integer parsing stops at a point, so "12.0" leaves ptr short
  // of the end and is refused rather than truncated.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
    FailValue(record, field, quoted_text(raw) + " is not a whole number");
  out = v;
  return true;
}

// Call this for D fields. The loop reads exactly eight bytes, a width the constructor enforces for
// that type alone.
bool DbfReader::GetDate(uint32_t record, int field, TDateTime& out) const {
  std::string_view raw = Raw(record, field);
  if (all_of(raw, ' ') || all_of(raw, '0')) return false;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  // Splits the text into year, month and day by width: "20240229" gives 2024, 2 and 29.
  // TryEncodeDate then decides whether that day exists.
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < widths[p]; ++k, ++at) {
      if (raw[at] < '0' || raw[at] > '9') FailValue(record, field, quoted_text(raw) + " is not a date (YYYYMMDD)");
      parts[p] = parts[p] * 10 + (raw[at] - '0');
    }
  if (!TryEncodeDate(parts[0], parts[1], parts[2], out))
    FailValue(record, field, quoted_text(raw) + " is not a valid date");
  return true;
}

// --- writer

DbfWriter::DbfWriter(std::string path, std::vector<DbfFieldDef> fields)
    : path_(std::move(path)), replacement_(path_), fields_(std::move(fields)) {
  // The layout is checked before the temporary file is opened, so a refused field list leaves
  // nothing on disk.
  if (fields_.empty() || fields_.size() > static_cast<size_t>(kMaxWriteFields))
    Fail("needs 1 to " + std::to_string(kMaxWriteFields) + " fields, not " + std::to_string(fields_.size()));
  // Starts at 1 for the deletion flag in front of the fields.
  size_t record_length = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    DbfFieldDef& f = fields_[i];
    if (!valid_field_name(f.Name))
      Fail("cannot name a field " + quoted_text(f.Name) + " (a letter, then letters, digits or '_', at most 10)");
    // Stored in upper case, so the plain comparison below also finds names that differ only in
    // case.
    f.Name = UpperCase(f.Name);
    for (size_t j = 0; j < i; ++j)
      if (fields_[j].Name == f.Name) Fail("has two fields named '" + f.Name + "'");
    if (f.Type == 'D' && f.Length == 0) f.Length = 8;
    bool ok = (f.Type == 'C' && f.Length >= 1 && f.Length <= 254 && f.Decimals == 0) ||
              (f.Type == 'N' && f.Length >= 1 && f.Length <= 20 && f.Decimals >= 0 && f.Decimals <= 15 &&
               (f.Decimals == 0 || f.Decimals <= f.Length - 2)) ||
              (f.Type == 'D' && f.Length == 8 && f.Decimals == 0);
    if (!ok)
      Fail("cannot hold field '" + f.Name + "' of type " + quoted_text(std::string(1, f.Type)) + " and size " +
           std::to_string(f.Length) + "." + std::to_string(f.Decimals));
    record_length += static_cast<size_t>(f.Length);
  }
  if (record_length > 0xFFFF) Fail("has records of " + std::to_string(record_length) + " bytes, more than 65535");
  // One buffer of exactly one record, reused by each AddRecord call.
  record_.resize(record_length);

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  year_ = tm.tm_year + 1900;
  month_ = tm.tm_mon + 1;
  day_ = tm.tm_mday;

  if (int err = replacement_.Open())
    Fail("cannot create a temporary file beside it: " + std::string(std::strerror(err)));
  // The stdio stream writes through a descriptor of its own; the replacement keeps its own for the commit.
  int fd = dup(replacement_.Handle());
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    // errno is saved first, because close and Abandon may change it. The replacement is abandoned
    // directly, since the writer's own Abandon does nothing while file_ is null.
    int err = errno;
    if (fd >= 0) close(fd);
    replacement_.Abandon();
    Fail("cannot write: " + std::string(std::strerror(err)));
  }
  // The destructor does not run for an object whose constructor throws, so the cleanup is
  // explicit. This first header has a record count of 0; it takes up the space and leaves the
  // stream where the first record belongs.
  try {
    WriteHeader();
  } catch (...) {
    Abandon();
    throw;
  }
}

DbfWriter::~DbfWriter() {
  Abandon();
}

void DbfWriter::Abandon() {
  // Makes repeated calls harmless, and turns the destructor into a no-op after Commit, which has
  // already cleared file_.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  replacement_.Abandon();
}

void DbfWriter::Fail(const std::string& what) const {
  throw EDatabaseError("dBase table '" + path_ + "' " + what);
}

void DbfWriter::SetLastUpdate(int year, int month, int day) {
  TDateTime unused;
  // The header keeps the year as one byte counted from 1900, so 1900 to 2155 is all it can
  // express. The date reaches the file when Commit rewrites the header, so set it before that.
  if (year < 1900 || year > 2155 || !TryEncodeDate(year, month, day, unused))
    Fail("cannot record the update date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
         std::to_string(day));
  year_ = year;
  month_ = month;
  day_ = day;
}

// Runs once from the constructor and once from Commit. The field list does not change in between,
// so the second header has the same length and overwrites the first without touching the records.
// Two fields give 32 + 64 + 1 = 97 bytes.
void DbfWriter::WriteHeader() {
  size_t header_length = kHeaderSize + kDescriptorSize * fields_.size() + 1;
  std::vector<uint8_t> h(header_length, 0);
  h[0] = kVersion;
  h[1] = static_cast<uint8_t>(year_ - 1900);
  h[2] = static_cast<uint8_t>(month_);
  h[3] = static_cast<uint8_t>(day_);
  put_u32(&h[4], record_count_);
  put_u16(&h[8], static_cast<uint32_t>(header_length));
  put_u16(&h[10], static_cast<uint32_t>(record_.size()));
  h[29] = kLanguageAnsi;
  // Counts from the start of the record, deletion flag included, so it is one more than
  // DbfFieldDesc::Offset for the same field. DbfReader does not read this slot but adds up the
  // lengths itself.
  uint32_t offset = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    uint8_t* d = &h[kHeaderSize + kDescriptorSize * i];
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a fixed field of the zeroed header, not a C string
    std::memcpy(d, fields_[i].Name.data(), fields_[i].Name.size());
    d[11] = static_cast<uint8_t>(fields_[i].Type);
    put_u32(d + 12, offset);  // the field's place in the record, as common writers fill this slot
    d[16] = static_cast<uint8_t>(fields_[i].Length);
    d[17] = static_cast<uint8_t>(fields_[i].Decimals);
    offset += static_cast<uint32_t>(fields_[i].Length);
  }
  h[header_length - 1] = kTerminator;
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size())
    Fail("cannot write: " + std::string(std::strerror(errno)));
}

// The record is built completely in record_ before anything is written. A value that does not fit
// therefore raises with the file and the count unchanged, and the caller can go on with another
// record.
void DbfWriter::AddRecord(const std::vector<DbfValue>& values) {
  if (!file_) Fail("is already complete");
  if (values.size() > fields_.size())
    Fail("got " + std::to_string(values.size()) + " values for " + std::to_string(fields_.size()) + " fields");
  // The same limit that DbfReader puts on the record count.
  if (record_count_ == std::numeric_limits<int32_t>::max()) Fail("is full");
  // Blanks do three jobs: the first byte marks the record as not deleted, short texts are padded,
  // and fields without a value stay blank, which the reader reports as no value.
  std::fill(record_.begin(), record_.end(), static_cast<uint8_t>(' '));
  size_t at = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const DbfFieldDef& f = fields_[i];
    auto* out = reinterpret_cast<char*>(&record_[at]);
    // Advanced before the skip below, so that a missing value still takes up its width.
    at += static_cast<size_t>(f.Length);
    if (i >= values.size() || std::holds_alternative<std::monostate>(values[i])) continue;
    const DbfValue& v = values[i];
    std::string what = "field '" + f.Name + "' of record " + std::to_string(record_count_ + 1);
    if (f.Type == 'C') {
      const auto* s = std::get_if<std::string>(&v);
      if (!s) Fail("needs a text for " + what);
      std::string bytes;
      // next_code_point moves k. The width is checked after conversion, in code page bytes: a
      // letter such as U+00E9 takes two bytes in UTF-8 but counts as one.
      for (size_t k = 0; k < s->size();) {
        int32_t cp = next_code_point(*s, k);
        if (cp < 0) Fail("got a text that is not UTF-8 for " + what);
        int b = to_cp1252(cp);
        if (b < 0) {
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
          Fail("cannot store the character " + std::string(code) + " of " + what + " in code page 1252");
        }
        bytes += static_cast<char>(b);
      }
      if (bytes.size() > static_cast<size_t>(f.Length))
        Fail("got a text of " + std::to_string(bytes.size()) + " bytes for " + what + " (" + std::to_string(f.Length) +
             ")");
      // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a blank-padded field of the record, not a C string
      std::memcpy(out, bytes.data(), bytes.size());
    } else if (f.Type == 'N') {
      // Large enough without further checks: an int64_t takes at most 20 characters, a double
      // below 1e20 at most 21 with its sign, and the point and 15 decimals add 16.
      char buf[64];
      std::to_chars_result r{};
      if (const auto* n = std::get_if<int64_t>(&v)) {
        r = std::to_chars(buf, buf + sizeof buf, *n);
        // An integer in a field with decimals gets zeros, so 5 with two decimals is written as
        // 5.00.
        if (f.Decimals > 0) {
          *r.ptr++ = '.';
          for (int k = 0; k < f.Decimals; ++k) *r.ptr++ = '0';
        }
      } else if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::fabs(*d) >= 1e20) Fail("got a number out of range for " + what);
        // Rounds to the field's decimals: 2.346 with two decimals becomes 2.35.
        r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed, f.Decimals);
        if (r.ec != std::errc()) Fail("got a number out of range for " + what);
        // A value that rounds to zero is written without a sign.
        std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
        if (t[0] == '-' && t.find_first_not_of("-0.") == std::string_view::npos) {
          std::memmove(buf, buf + 1, t.size() - 1);
          --r.ptr;
        }
      } else {
        Fail("needs a number for " + what);
      }
      auto len = static_cast<size_t>(r.ptr - buf);
      if (len > static_cast<size_t>(f.Length))
        Fail("got " + std::string(buf, len) + ", too wide for " + what + " (" + std::to_string(f.Length) + "." +
             std::to_string(f.Decimals) + ")");
      // Numbers are right-aligned: 12.50 in a width of 8 has three blanks before it. The width
      // test above keeps the subtraction from wrapping.
      std::memcpy(out + (static_cast<size_t>(f.Length) - len), buf, len);
    } else {
      // A date arrives as a double or a text; an int64_t is refused.
      int y = 0, m = 0, d = 0;
      if (const auto* dt = std::get_if<double>(&v)) {
        // The range runs from 0001-01-01 up to, but not including, 10000-01-01. That keeps the
        // year within four digits and the written date at exactly eight bytes.
        if (!std::isfinite(*dt) || *dt < -693593 || *dt >= 2958466) Fail("got a date out of range for " + what);
        DecodeDate(std::floor(*dt), y, m, d);  // a D field holds no time of day
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        std::string t = *s;
        // Brings the dashed form to the plain one, 2024-02-29 to 20240229, so both go through the
        // same checks.
        if (t.size() == 10 && t[4] == '-' && t[7] == '-') t = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
        bool digits = t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos;
        TDateTime unused;
        // stoi runs only on eight verified digits, so it cannot throw its own exceptions;
        // TryEncodeDate then refuses days such as February 30.
        if (digits) {
          y = std::stoi(t.substr(0, 4));
          m = std::stoi(t.substr(4, 2));
          d = std::stoi(t.substr(6, 2));
        }
        if (!digits || !TryEncodeDate(y, m, d, unused)) Fail("got " + quoted_text(*s) + ", not a date, for " + what);
      } else {
        Fail("needs a date for " + what);
      }
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", y, m, d);
      std::memcpy(out, date, 8);
    }
  }
  if (std::fwrite(record_.data(), 1, record_.size(), file_) != record_.size())
    Fail("cannot write: " + std::string(std::strerror(errno)));
  ++record_count_;
}

// The order of steps matters. The end mark goes in first, while the stream is still behind the
// last record; WriteHeader then jumps back to the start to store the final count. The new file
// takes the old one's place after flushing and closing have both succeeded. If an earlier write
// raises, file_ stays set and the destructor discards the temporary file.
void DbfWriter::Commit() {
  if (!file_) Fail("is already complete");
  uint8_t eof = kEndOfFile;
  if (std::fwrite(&eof, 1, 1, file_) != 1) Fail("cannot write: " + std::string(std::strerror(errno)));
  WriteHeader();
  if (std::fflush(file_) != 0) {
    int err = errno;
    Abandon();
    Fail("cannot write: " + std::string(std::strerror(err)));
  }
  // Closing can still report a write error, so its result decides between commit and abandon.
  // file_ is cleared either way, because the stream is gone even when fclose fails and must not be
  // closed again.
  int rc = std::fclose(file_);
  int err = rc != 0 ? errno : 0;
  file_ = nullptr;
  if (err)
    replacement_.Abandon();
  else
    err = replacement_.Commit();
  if (err) Fail("cannot be written: " + std::string(std::strerror(err)));
}

}  // namespace vcl
