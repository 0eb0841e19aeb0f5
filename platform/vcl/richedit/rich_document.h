#pragma once
// The rich-edit control's document: paragraphs of formatted runs, UTF-8 text.
//
// Positions count code points; every paragraph but the last ends in one position of its own (the break), so the
// text of the document is the paragraphs joined by "\r\n" and a position never falls inside a break. Inside a
// paragraph, '\t' is a tab and '\v' a line break that starts no new paragraph.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::rich {

// Style bits of a run, in the order of the class library's font styles.
enum : uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

// The colour of text that names no colour of its own (the control's font colour).
constexpr int32_t kAutoColor = 0x20000000;

struct CharFormat {
  std::string face = "Arial";
  int32_t charset = 1;  // DEFAULT_CHARSET
  int32_t size = 20;    // half points, as RTF counts them
  uint8_t style = 0;
  int32_t color = kAutoColor;  // 0x00BBGGRR or kAutoColor
  bool operator==(const CharFormat&) const = default;
};

// Which fields of a CharFormat an edit changes.
enum : uint32_t { kMaskFace = 1, kMaskCharset = 2, kMaskSize = 4, kMaskStyle = 8, kMaskColor = 16, kMaskAllChar = 31 };

enum class Alignment : uint8_t { Left, Right, Center, Justify };
enum class Numbering : uint8_t { None, Bullet };

// Indents in twips: the first line starts at left + first (first may be negative: a hanging indent).
struct ParaFormat {
  Alignment alignment = Alignment::Left;
  int32_t first_indent = 0;
  int32_t left_indent = 0;
  int32_t right_indent = 0;
  Numbering numbering = Numbering::None;
  bool operator==(const ParaFormat&) const = default;
};

enum : uint32_t {
  kMaskAlignment = 1,
  kMaskFirstIndent = 2,
  kMaskLeftIndent = 4,
  kMaskRightIndent = 8,
  kMaskNumbering = 16,
  kMaskAllPara = 31
};

struct Run {
  std::string text;  // never empty, never holds '\r' or '\n'
  CharFormat format;
  bool operator==(const Run&) const = default;
};

struct Paragraph {
  ParaFormat format;
  std::vector<Run> runs;  // adjacent runs differ in format
  CharFormat mark;        // the format of the paragraph's end: an empty line is as high as this font
  std::string Text() const;
  int32_t Length() const;
  bool operator==(const Paragraph&) const = default;
};

class Document {
 public:
  Document();
  explicit Document(const CharFormat& base);

  const std::vector<Paragraph>& Paragraphs() const { return paragraphs_; }
  // For readers that build a document whole. REQUIRES: at least one paragraph; Normalize() afterwards.
  std::vector<Paragraph>& MutableParagraphs() { return paragraphs_; }
  // Merges equal neighbours, drops empty runs, keeps at least one paragraph.
  void Normalize();

  int32_t Length() const;
  std::string Text() const;  // paragraphs joined by "\r\n"
  std::string TextRange(int32_t start, int32_t length) const;
  bool Empty() const { return Length() == 0; }

  // Clamps a position into [0, Length()].
  int32_t Clamp(int32_t pos) const;
  // End of [start, start + length) clamped into the document; a negative length reaches the end.
  int32_t RangeEnd(int32_t start, int32_t length) const;
  // Paragraph that holds `pos` and the position of its first character.
  size_t ParagraphAt(int32_t pos, int32_t* paragraph_start = nullptr) const;

  // Inserts text in `format`; "\r\n", "\n" and "\r" start new paragraphs that take the split paragraph's format.
  // Other controls than tab and line break are dropped, invalid UTF-8 is repaired.
  void Insert(int32_t pos, std::string_view utf8, const CharFormat& format);
  // Removes [start, start + length); a removed break joins two paragraphs under the first one's format.
  void Delete(int32_t start, int32_t length);
  void Clear(const CharFormat& format);

  // Format of the character before `pos` (what typing at `pos` continues), of the first character at 0.
  CharFormat FormatAt(int32_t pos) const;
  // Common format of a range: fields that differ are left out of the returned mask.
  CharFormat RangeFormat(int32_t start, int32_t length, uint32_t* same_mask) const;
  void SetCharFormat(int32_t start, int32_t length, const CharFormat& format, uint32_t mask);
  // Applies to every paragraph the range touches (the paragraph of `start` when the range is empty).
  void SetParaFormat(int32_t start, int32_t length, const ParaFormat& format, uint32_t mask);

  bool operator==(const Document&) const = default;

 private:
  // Splits runs so that a run boundary falls at `offset` (code points) of paragraph `p`; returns the run index
  // that starts there (runs.size() at the end).
  size_t SplitAt(Paragraph& p, int32_t offset);

  std::vector<Paragraph> paragraphs_;
};

// Applies the masked fields of `from` onto `to`.
void MergeCharFormat(CharFormat& to, const CharFormat& from, uint32_t mask);

}  // namespace vcl::rich
