/*
 * Writes rich documents out as text and puts expected ones together for comparison. DocBuilder is
 * used as a chain: Para opens a paragraph, Text and Mark act on the latest one, and Build
 * normalizes and returns a copy. Para has to come first, because the builder starts with no
 * paragraphs at all.
 */
#pragma once
// Readable documents in test failures, and a terse way to build them.
#include <ostream>
#include <string>

#include "vcl/richedit/rich_document.h"

namespace vcl::rich {

inline std::ostream& operator<<(std::ostream& os, const CharFormat& f) {
  // Hex mode stays on a stream until changed, so dec goes back on for the numbers after the
  // colour.
  return os << "{" << f.face << "/" << f.charset << " fs" << f.size << " st" << int(f.style) << " c" << std::hex
            << f.color << std::dec << "}";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Document.
inline void PrintTo(const Document& doc, std::ostream* os) {
  for (const Paragraph& p : doc.Paragraphs()) {
    *os << "\n  [al" << int(p.format.alignment) << " fi" << p.format.first_indent << " li" << p.format.left_indent
        << " ri" << p.format.right_indent << " n" << int(p.format.numbering) << "]";
    for (const Run& r : p.runs) *os << " \"" << r.text << "\"" << r.format;
    *os << " mark" << p.mark;
  }
}

// Builds a document paragraph by paragraph; each run's format starts from `base`.
class DocBuilder {
 public:
  explicit DocBuilder(CharFormat base = CharFormat{}) : base_(std::move(base)) { doc_.MutableParagraphs().clear(); }
  DocBuilder& Para(ParaFormat f = ParaFormat{}) {
    Paragraph p;
    p.format = f;
    p.mark = base_;
    doc_.MutableParagraphs().push_back(std::move(p));
    return *this;
  }
  DocBuilder& Text(const std::string& text, CharFormat f) {
    doc_.MutableParagraphs().back().runs.push_back(Run{text, f});
    // The mark follows the latest text, so a different one has to be set with Mark after the last
    // Text.
    doc_.MutableParagraphs().back().mark = f;
    return *this;
  }
  DocBuilder& Text(const std::string& text) { return Text(text, base_); }
  DocBuilder& Mark(CharFormat f) {
    doc_.MutableParagraphs().back().mark = f;
    return *this;
  }
  Document Build() {
    doc_.Normalize();
    return doc_;
  }

 private:
  CharFormat base_;
  Document doc_;
};

// The size is in half points: 20 is 10 points.
inline CharFormat Fmt(std::string face, int32_t size, uint8_t style = 0, int32_t color = kAutoColor,
                      int32_t charset = 0) {
  CharFormat f;
  f.face = std::move(face);
  f.size = size;
  f.style = style;
  f.color = color;
  f.charset = charset;
  return f;
}

}  // namespace vcl::rich
