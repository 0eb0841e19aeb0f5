/*
 * Stores text as paragraphs of formatted runs and edits it by position, counted in code points
 * with each paragraph break as one. Insert and Delete find the paragraph with ParagraphAt, cut
 * runs at the edges with SplitAt and then move or erase whole runs; SetCharFormat cuts the same
 * way in each paragraph it meets. All three end in Normalize, which joins the pieces again and
 * keeps at least one paragraph, as the length and lookup code requires. The reading methods use
 * the same positions but leave the runs uncut.
 */
#include "vcl/richedit/rich_document.h"

#include <algorithm>

#include "vcl/richedit/code_page.h"

namespace vcl::rich {

std::string Paragraph::Text() const {
  std::string s;
  for (const Run& r : runs) s += r.text;
  return s;
}

int32_t Paragraph::Length() const {
  size_t n = 0;
  for (const Run& r : runs) n += CountCodePoints(r.text);
  return static_cast<int32_t>(n);
}

// Fields whose bit is clear keep their value. Style is replaced as a whole, not combined with the
// old one.
void MergeCharFormat(CharFormat& to, const CharFormat& from, uint32_t mask) {
  if (mask & kMaskFace) to.face = from.face;
  if (mask & kMaskCharset) to.charset = from.charset;
  if (mask & kMaskSize) to.size = from.size;
  if (mask & kMaskStyle) to.style = from.style;
  if (mask & kMaskColor) to.color = from.color;
}

Document::Document() : Document(CharFormat{}) {}

Document::Document(const CharFormat& base) {
  Clear(base);
}

void Document::Clear(const CharFormat& format) {
  paragraphs_.clear();
  Paragraph p;
  // With no runs, the mark is the only place for a format, and FormatAt answers from it.
  p.mark = format;
  paragraphs_.push_back(std::move(p));
}

// Drops empty runs and joins neighbours of equal format. Run indexes obtained from SplitAt are no
// longer valid afterwards.
void Document::Normalize() {
  if (paragraphs_.empty()) paragraphs_.emplace_back();
  for (Paragraph& p : paragraphs_) {
    std::vector<Run> merged;
    for (Run& r : p.runs) {
      // Skipped before the comparison, so that runs on both sides of an empty one can still join.
      if (r.text.empty()) continue;
      if (!merged.empty() && merged.back().format == r.format)
        merged.back().text += r.text;
      else
        merged.push_back(std::move(r));
    }
    p.runs = std::move(merged);
  }
}

int32_t Document::Length() const {
  // Breaks lie only between paragraphs: "ab" and "c" give 2 + 1 + 1 = 4. The 64-bit sum is capped
  // at INT32_MAX at the end.
  int64_t n = static_cast<int64_t>(paragraphs_.size()) - 1;
  for (const Paragraph& p : paragraphs_) n += p.Length();
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

std::string Document::Text() const {
  std::string s;
  for (size_t i = 0; i < paragraphs_.size(); ++i) {
    // Two characters in the output but one position in Length, so offsets into this string are not
    // document positions.
    if (i > 0) s += "\r\n";
    s += paragraphs_[i].Text();
  }
  return s;
}

// With paragraphs "ab" and "cd", start 1 and length 3 give end 4 and the text "b", CR LF, "c".
std::string Document::TextRange(int32_t start, int32_t length) const {
  // Taken from the unclamped start, so a range from -2 of length 5 ends at 3 and loses only the
  // part before 0.
  int32_t end = RangeEnd(start, length);
  start = Clamp(start);
  std::string out;
  int32_t pstart = 0;
  for (size_t i = 0; i < paragraphs_.size() && pstart <= end; ++i) {
    std::string text = paragraphs_[i].Text();
    int32_t len = static_cast<int32_t>(CountCodePoints(text));
    int32_t a = std::max(start, pstart), b = std::min(end, pstart + len);
    if (a < b) {
      size_t from = Utf8Offset(text, a - pstart), to = Utf8Offset(text, b - pstart);
      out += text.substr(from, to - from);
    }
    // The break sits at pstart + len and belongs to the range only when the range goes past it;
    // ending right before it adds nothing.
    if (i + 1 < paragraphs_.size() && start <= pstart + len && pstart + len < end) out += "\r\n";
    pstart += len + 1;
  }
  return out;
}

int32_t Document::Clamp(int32_t pos) const {
  return std::clamp(pos, 0, Length());
}

int32_t Document::RangeEnd(int32_t start, int32_t length) const {
  // A negative length means up to the end of the document.
  if (length < 0) return Length();
  // Added in 64 bits, since start + length could overflow int32_t.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + length, 0, Length()));
}

size_t Document::ParagraphAt(int32_t pos, int32_t* paragraph_start) const {
  int32_t start = 0;
  for (size_t i = 0; i < paragraphs_.size(); ++i) {
    int32_t len = paragraphs_[i].Length();
    // The position behind the last character still belongs to its paragraph: with "ab" and "cd", 2
    // is in the first and 3 starts the second. Positions past the end fall to the last paragraph.
    if (pos <= start + len || i + 1 == paragraphs_.size()) {
      if (paragraph_start) *paragraph_start = start;
      return i;
    }
    start += len + 1;
  }
  return 0;
}

// Makes a run boundary at offset and returns the index of the run that starts there, or
// runs.size() at the end. Runs "abc" and "de" cut at 1 become "a", "bc", "de" and the answer is 1.
// A cut shifts later indexes and may invalidate references to runs.
size_t Document::SplitAt(Paragraph& p, int32_t offset) {
  int32_t at = 0;
  for (size_t i = 0; i < p.runs.size(); ++i) {
    if (offset == at) return i;
    int32_t len = static_cast<int32_t>(CountCodePoints(p.runs[i].text));
    if (offset < at + len) {
      size_t cut = Utf8Offset(p.runs[i].text, offset - at);
      Run tail{p.runs[i].text.substr(cut), p.runs[i].format};
      p.runs[i].text.resize(cut);
      p.runs.insert(p.runs.begin() + i + 1, std::move(tail));
      return i + 1;
    }
    at += len;
  }
  return p.runs.size();
}

void Document::Insert(int32_t pos, std::string_view utf8, const CharFormat& format) {
  // Stored text is thus valid UTF-8, and the byte loop below can test for controls because
  // multi-byte characters have no byte under 0x80.
  std::string text = SanitizeUtf8(utf8);
  // Split into lines first; each line keeps only tab and line break among the controls.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one break; a lone CR or LF is one as well.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (static_cast<uint8_t>(c) >= 0x20 || c == '\t' || c == '\v') {
      lines.back() += c;
    }
  }
  int32_t pstart;
  size_t pi = ParagraphAt(Clamp(pos), &pstart);
  Paragraph& p = paragraphs_[pi];
  size_t at = SplitAt(p, Clamp(pos) - pstart);
  if (lines.size() == 1) {
    p.runs.insert(p.runs.begin() + at, Run{lines[0], format});
    Normalize();
    return;
  }
  // The tail of the split paragraph moves behind the last inserted line, with its end mark.
  Paragraph tail;
  tail.format = p.format;
  tail.mark = p.mark;
  tail.runs.assign(std::make_move_iterator(p.runs.begin() + at), std::make_move_iterator(p.runs.end()));
  p.runs.erase(p.runs.begin() + at, p.runs.end());
  p.runs.push_back(Run{lines[0], format});
  // The first line now ends at an inserted break, so its mark takes the inserted format; the old
  // mark goes to the last line.
  p.mark = format;
  std::vector<Paragraph> added;
  for (size_t k = 1; k < lines.size(); ++k) {
    Paragraph q;
    // New paragraphs inherit the paragraph format of the one that was split.
    q.format = p.format;
    q.mark = format;
    q.runs.push_back(Run{lines[k], format});
    added.push_back(std::move(q));
  }
  // Inserting "X", break, "Y" in the middle of "abcd" gives "abX" and "Ycd".
  added.back().runs.insert(added.back().runs.end(), std::make_move_iterator(tail.runs.begin()),
                           std::make_move_iterator(tail.runs.end()));
  added.back().mark = tail.mark;
  // May reallocate paragraphs_, so p must not be used from here on.
  paragraphs_.insert(paragraphs_.begin() + pi + 1, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
  Normalize();
}

void Document::Delete(int32_t start, int32_t length) {
  int32_t end = RangeEnd(start, length);
  start = Clamp(start);
  if (start >= end) return;
  int32_t s0, s1;
  size_t a = ParagraphAt(start, &s0);
  size_t b = ParagraphAt(end, &s1);
  Paragraph& first = paragraphs_[a];
  if (a == b) {
    size_t from = SplitAt(first, start - s0);
    // The lower edge is cut first: this second cut lies behind it and leaves the index in from
    // valid.
    size_t to = SplitAt(first, end - s0);
    first.runs.erase(first.runs.begin() + from, first.runs.begin() + to);
  } else {
    Paragraph& last = paragraphs_[b];
    size_t to = SplitAt(last, end - s1);
    size_t from = SplitAt(first, start - s0);
    first.runs.erase(first.runs.begin() + from, first.runs.end());
    first.runs.insert(first.runs.end(), std::make_move_iterator(last.runs.begin() + to),
                      std::make_move_iterator(last.runs.end()));
    // The joined paragraph keeps the paragraph format of the first but ends with the mark of the
    // last, whose break survives.
    first.mark = last.mark;
    // Removes a + 1 through b. It must follow the move of the runs, since last refers to one of
    // the erased paragraphs.
    paragraphs_.erase(paragraphs_.begin() + a + 1, paragraphs_.begin() + b + 1);
  }
  Normalize();
}

CharFormat Document::FormatAt(int32_t pos) const {
  int32_t pstart;
  const Paragraph& p = paragraphs_[ParagraphAt(Clamp(pos), &pstart)];
  int32_t offset = Clamp(pos) - pstart, at = 0;
  if (p.runs.empty()) return p.mark;
  for (const Run& r : p.runs) {
    int32_t len = static_cast<int32_t>(CountCodePoints(r.text));
    // At a boundary the run before the position wins, so behind bold "ab" the answer is bold; at
    // offset 0 there is none and the first run answers.
    if (offset <= at + len && (offset > at || at == 0)) return r.format;
    at += len;
  }
  return p.runs.back().format;
}

CharFormat Document::RangeFormat(int32_t start, int32_t length, uint32_t* same_mask) const {
  uint32_t mask = kMaskAllChar;
  // A negative length counts as 0 here, unlike in SetCharFormat, where it reaches to the end.
  int32_t end = RangeEnd(start, std::max(length, 0));
  start = Clamp(start);
  if (start == end) {
    if (same_mask) *same_mask = mask;
    return FormatAt(start);
  }
  CharFormat first;
  bool have = false;
  int32_t pstart = 0;
  for (const Paragraph& p : paragraphs_) {
    int32_t at = pstart;
    for (const Run& r : p.runs) {
      int32_t len = static_cast<int32_t>(CountCodePoints(r.text));
      if (at < end && at + len > start) {
        if (!have) {
          first = r.format;
          have = true;
        }
        // Each run is compared with the first one in the range, and a cleared bit is never set
        // again.
        if (r.format.face != first.face) mask &= ~kMaskFace;
        if (r.format.charset != first.charset) mask &= ~kMaskCharset;
        if (r.format.size != first.size) mask &= ~kMaskSize;
        if (r.format.style != first.style) mask &= ~kMaskStyle;
        if (r.format.color != first.color) mask &= ~kMaskColor;
      }
      at += len;
    }
    pstart += p.Length() + 1;
  }
  // The range held only paragraph breaks and no character.
  if (!have) first = FormatAt(start);
  if (same_mask) *same_mask = mask;
  return first;
}

void Document::SetCharFormat(int32_t start, int32_t length, const CharFormat& format, uint32_t mask) {
  int32_t end = RangeEnd(start, length);
  start = Clamp(start);
  int32_t pstart = 0;
  for (Paragraph& p : paragraphs_) {
    int32_t len = p.Length();
    int32_t a = std::max(start, pstart), b = std::min(end, pstart + len);
    if (a < b) {
      size_t from = SplitAt(p, a - pstart);
      // Cutting leaves the paragraph's length unchanged, so len stays right for the steps below.
      size_t to = SplitAt(p, b - pstart);
      for (size_t i = from; i < to; ++i) MergeCharFormat(p.runs[i].format, format, mask);
    }
    // A selection that spans the break takes the paragraph's end along, and an empty paragraph inside it too.
    if (start <= pstart + len && pstart + len < end) MergeCharFormat(p.mark, format, mask);
    pstart += len + 1;
  }
  Normalize();
}

void Document::SetParaFormat(int32_t start, int32_t length, const ParaFormat& format, uint32_t mask) {
  int32_t end = RangeEnd(start, std::max(length, 0));
  start = Clamp(start);
  size_t a = ParagraphAt(start);
  // A range that ends where a paragraph starts leaves that paragraph alone.
  size_t b = end > start ? ParagraphAt(end - 1) : a;
  // With "ab" and "cd", start 0 and length 3 end at 3, where "cd" begins; position 2 is looked up
  // and only the first paragraph changes. An empty range formats the paragraph it stands in. Runs
  // are not touched, so Normalize is not needed.
  for (size_t i = a; i <= b; ++i) {
    ParaFormat& f = paragraphs_[i].format;
    if (mask & kMaskAlignment) f.alignment = format.alignment;
    if (mask & kMaskFirstIndent) f.first_indent = format.first_indent;
    if (mask & kMaskLeftIndent) f.left_indent = format.left_indent;
    if (mask & kMaskRightIndent) f.right_indent = format.right_indent;
    if (mask & kMaskNumbering) f.numbering = format.numbering;
  }
}

}  // namespace vcl::rich
