/*
 * Breaks a document into lines of positioned text fragments, then answers which position lies
 * where, how much fits a height, and how to draw the result. LayoutDocument runs one
 * ParagraphLayout for each paragraph, all appending to the same Layout, whose growing height
 * becomes the top of the next line. Positions count characters plus one for each paragraph break,
 * and a line covers start up to but not including end. Widths come from the TextMeasurer, so a
 * position query needs the measurer and dpi the layout was made with.
 */
#include "vcl/richedit/rich_layout.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/richedit/code_page.h"

namespace vcl::rich {

namespace {

constexpr int kTabTwips = 720;

// Rounds half away from zero, so positive and negative indents mirror each other: at 96 dpi, 8
// twips give 1 pixel and -8 give -1.
int TwipsToPixels(int64_t twips, int dpi) {
  int64_t v = twips * dpi;
  return static_cast<int>(v >= 0 ? (v + 720) / 1440 : -((-v + 720) / 1440));
}

// Lays one paragraph out; lines are appended to the layout.
class ParagraphLayout {
 public:
  ParagraphLayout(const Paragraph& p, size_t index, int32_t start, bool last, const LayoutOptions& o, TextMeasurer& m,
                  Layout& out)
      : p_(p), index_(index), start_(start), last_(last), o_(o), m_(m), out_(out) {}

  void Run() {
    left_ = TwipsToPixels(p_.format.left_indent, o_.dpi);
    right_ = o_.width - TwipsToPixels(p_.format.right_indent, o_.dpi);
    int first = left_ + TwipsToPixels(p_.format.first_indent, o_.dpi);
    StartLine(first);
    if (p_.format.numbering == Numbering::Bullet) {
      const CharFormat& f = p_.runs.empty() ? p_.mark : p_.runs.front().format;
      // Kept at zero or more because a bullet_x of at least 0 is what marks a line as bulleted in
      // EndLine and PaintLayout.
      line_.bullet_x = std::max(first, 0);
      line_.bullet_format = f;
      line_.bullet_format.style &= ~(kUnderline | kStrikeOut);  // a bullet is not part of the text's lines
      int after = line_.bullet_x + m_.Measure(f, "\xE2\x80\xA2", o_.dpi).cx + (EmPixels(f, o_.dpi) + 1) / 2;
      // Text starts at the left indent, or half an em after the bullet when the bullet reaches
      // further.
      x_ = std::max(left_, after);
    }
    int32_t pos = start_;
    for (const rich::Run& r : p_.runs) {
      size_t i = 0;
      while (i < r.text.size()) {
        char c = r.text[i];
        if (c == '\v') {
          ++i;
          ++pos;
          // pos already counts the break, so the break belongs to the line it ends. The next line
          // starts at left_, without the first-line indent.
          EndLine(pos);
          StartLine(left_);
          continue;
        }
        if (c == '\t') {
          ++i;
          int tab = std::max(1, TwipsToPixels(kTabTwips, o_.dpi));
          // The next stop strictly to the right: with 48-pixel tabs, both 48 and 50 go to 96, and
          // a negative x goes to 48.
          int next = (std::max(x_, 0) / tab + 1) * tab;
          line_.fragments.push_back(LayoutFragment{x_, next - x_, "\t", r.format, pos});  // drawn as nothing
          x_ = next;
          ++pos;
          continue;
        }
        // A word: characters up to the next blank, with the blanks after it.
        size_t j = i;
        while (j < r.text.size() && r.text[j] != ' ' && r.text[j] != '\t' && r.text[j] != '\v') ++j;
        size_t k = j;
        while (k < r.text.size() && r.text[k] == ' ') ++k;
        Word(r.text.substr(i, j - i), r.text.substr(j, k - j), r.format, pos);
        pos += static_cast<int32_t>(CountCodePoints(r.text.substr(i, k - i)));
        i = k;
      }
    }
    EndLine(last_ ? pos : pos + 1);
  }

 private:
  void StartLine(int x) {
    line_ = LayoutLine{};
    line_.paragraph = index_;
    line_.start = next_start_;
    x_ = line_x_ = x;
  }

  void Word(const std::string& word, const std::string& blanks, const CharFormat& f, int32_t pos) {
    int w = word.empty() ? 0 : m_.Measure(f, word, o_.dpi).cx;
    // Only the word is tested against the right edge; its blanks may hang past it. A line without
    // fragments is never ended here, as that would only leave an empty line.
    if (o_.word_wrap && !line_.fragments.empty() && x_ + w > right_) {
      EndLine(pos);
      StartLine(left_);
    }
    if (o_.word_wrap && x_ + w > right_ && !word.empty()) {
      // Wider than a whole line: as many characters as fit on each line, at least one.
      size_t i = 0;
      while (i < word.size()) {
        size_t take = i, best = i;
        while (take < word.size()) {
          size_t n = take;
          NextUtf8(word, n);
          // The first character is taken unmeasured (best equals i), so the loop advances even
          // when nothing fits. With 8-pixel characters and 20 pixels of room, "abcde" splits into
          // "ab", "cd" and "e".
          if (best > i && x_ + m_.Measure(f, word.substr(i, n - i), o_.dpi).cx > right_) break;
          best = take = n;
        }
        std::string piece = word.substr(i, best - i);
        Append(piece, f, pos, m_.Measure(f, piece, o_.dpi).cx, false);
        pos += static_cast<int32_t>(CountCodePoints(piece));
        i = best;
        if (i < word.size()) {
          EndLine(pos);
          StartLine(left_);
        }
      }
    } else if (!word.empty()) {
      Append(word, f, pos, w, false);
      pos += static_cast<int32_t>(CountCodePoints(word));
    }
    if (!blanks.empty()) Append(blanks, f, pos, m_.Measure(f, blanks, o_.dpi).cx, true);
  }

  void Append(const std::string& text, const CharFormat& f, int32_t pos, int width, bool blank) {
    if (!line_.fragments.empty()) {
      LayoutFragment& last = line_.fragments.back();
      // A tab stays a fragment of its own, since painting and the position queries recognise it by
      // its text being exactly "\t".
      if (last.format == f && last.x + last.width == x_ && last.text != "\t") {
        last.text += text;
        last.width += width;
        x_ += width;
        if (!blank) content_right_ = x_;
        return;
      }
    }
    line_.fragments.push_back(LayoutFragment{x_, width, text, f, pos});
    x_ += width;
    if (!blank) content_right_ = x_;
  }

  void EndLine(int32_t end) {
    int ascent = 0, descent = 0;
    auto grow = [&](const CharFormat& f) {
      TextExtent e = m_.Measure(f, "", o_.dpi);
      ascent = std::max(ascent, e.ascent);
      descent = std::max(descent, e.descent);
    };
    for (const LayoutFragment& fr : line_.fragments) grow(fr.format);
    // A line without text still needs a height, taken from its bullet or else from the paragraph
    // mark.
    if (line_.fragments.empty()) grow(line_.bullet_x >= 0 ? line_.bullet_format : p_.mark);
    line_.top = out_.height;
    line_.height = ascent + descent;
    line_.baseline = ascent;
    line_.end = end;
    // Alignment moves the line's content (trailing blanks left out) within the room left of the right indent.
    int content = line_.fragments.empty() ? line_x_ : std::max(content_right_, line_x_);
    // With right_ at 200 and content ending at 80, 120 pixels are free: centering shifts by 60,
    // right alignment by 120. A line that is too long is not shifted.
    int free = std::max(0, right_ - content);
    int shift = p_.format.alignment == Alignment::Center  ? free / 2
                : p_.format.alignment == Alignment::Right ? free
                                                          : 0;
    for (LayoutFragment& fr : line_.fragments) fr.x += shift;
    line_.x = line_.fragments.empty() ? x_ + shift : line_.fragments.front().x;
    if (line_.bullet_x >= 0) line_.bullet_x += shift;
    int right = line_.fragments.empty() ? line_x_ : line_.fragments.back().x + line_.fragments.back().width;
    out_.width = std::max(out_.width, right);
    out_.height += line_.height;
    out_.lines.push_back(std::move(line_));
    // The next StartLine reads this, so lines join without gaps in position.
    next_start_ = end;
    content_right_ = 0;
  }

  const Paragraph& p_;
  size_t index_;
  int32_t start_;
  bool last_;
  const LayoutOptions& o_;
  TextMeasurer& m_;
  Layout& out_;
  LayoutLine line_;
  // x_ is where the next fragment goes, line_x_ where the line began, and content_right_ the right
  // edge of its last non-blank text, which alignment uses.
  int left_ = 0, right_ = 0, x_ = 0, line_x_ = 0, content_right_ = 0;
  int32_t next_start_ = 0;

 public:
  // Call before Run, whose first StartLine reads it; otherwise the paragraph's first line would
  // start at position 0.
  void SetNextStart(int32_t pos) { next_start_ = pos; }
};

}  // namespace

// 12 points are stored as 24, which at 96 dpi gives 16 pixels.
int EmPixels(const CharFormat& format, int dpi) {
  int64_t v = int64_t{format.size} * dpi;  // half points * dpi / 144, half away from zero
  return static_cast<int>((v + 72) / 144);
}

// Every character has the same advance: an em of 16 gives 8 pixels, or 9 in bold. Height ignores
// the text, so EndLine can measure an empty string.
TextExtent FixedMeasurer::Measure(const CharFormat& format, std::string_view utf8, int dpi) {
  int em = EmPixels(format, dpi);
  int advance = (em + 1) / 2 + ((format.style & kBold) ? 1 : 0);
  return TextExtent{advance * static_cast<int>(CountCodePoints(utf8)), em, (em + 3) / 4};
}

Layout LayoutDocument(const Document& doc, const LayoutOptions& options, TextMeasurer& measurer) {
  Layout out;
  int32_t start = 0;
  const auto& paragraphs = doc.Paragraphs();
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    ParagraphLayout layout(paragraphs[i], i, start, i + 1 == paragraphs.size(), options, measurer, out);
    layout.SetNextStart(start);
    layout.Run();
    // The extra one is the paragraph break, matching the end Run gives the paragraph's last line.
    start += paragraphs[i].Length() + 1;
  }
  return out;
}

// Counts only whole lines from the top: of three 20-pixel lines, a height of 50 takes two. The
// result is 0 when not even the first fits; lines may be null.
int32_t FitPosition(const Layout& layout, int height, size_t* lines) {
  size_t n = 0;
  while (n < layout.lines.size() && layout.lines[n].top + layout.lines[n].height <= height) ++n;
  if (lines) *lines = n;
  return n == 0 ? 0 : layout.lines[n - 1].end;
}

// A position equal to a line's end belongs to the next line, and one past the text to the last
// line. The layout must have at least one line.
size_t LineOfPosition(const Layout& layout, int32_t pos) {
  for (size_t i = 0; i + 1 < layout.lines.size(); ++i)
    if (pos < layout.lines[i].end) return i;
  return layout.lines.size() - 1;
}

int32_t LineEndPosition(const Layout& layout, size_t line) {
  const LayoutLine& l = layout.lines[line];
  // Before a new paragraph, the last position on the line is the one in front of the break, hence
  // end - 1.
  bool breaks = line + 1 < layout.lines.size() && layout.lines[line + 1].paragraph != l.paragraph;
  return std::max(l.start, breaks ? l.end - 1 : l.end);
}

int XOfPosition(const Layout& layout, size_t line, int32_t pos, TextMeasurer& measurer, int dpi) {
  const LayoutLine& l = layout.lines[line];
  int x = l.x;
  for (const LayoutFragment& fr : l.fragments) {
    int32_t n = static_cast<int32_t>(CountCodePoints(fr.text));
    if (pos < fr.start) return fr.x;
    if (pos < fr.start + n) {
      if (fr.text == "\t") return fr.x;
      size_t bytes = 0;
      // Positions count characters but Measure takes bytes, so the text is walked one UTF-8
      // character at a time.
      for (int32_t k = 0; k < pos - fr.start; ++k) NextUtf8(fr.text, bytes);
      return fr.x + measurer.Measure(fr.format, std::string_view(fr.text).substr(0, bytes), dpi).cx;
    }
    x = fr.x + fr.width;
  }
  return x;
}

// Picks the character edge nearest to x: with 8-pixel characters from 0, x = 11 gives 1 and x = 13
// gives 2. Results are capped at LineEndPosition, which is also the answer right of all fragments.
int32_t PositionAtX(const Layout& layout, size_t line, int x, TextMeasurer& measurer, int dpi) {
  const LayoutLine& l = layout.lines[line];
  int32_t last = LineEndPosition(layout, line);
  for (const LayoutFragment& fr : l.fragments) {
    if (x >= fr.x + fr.width) continue;
    if (x < fr.x) return std::min(fr.start, last);
    if (fr.text == "\t") return std::min(x - fr.x < fr.width / 2 ? fr.start : fr.start + 1, last);
    int32_t n = 0;
    int left = 0;
    for (size_t k = 0; k < fr.text.size();) {
      NextUtf8(fr.text, k);
      int right = measurer.Measure(fr.format, std::string_view(fr.text).substr(0, k), dpi).cx;
      if (x < fr.x + (left + right) / 2) return std::min(fr.start + n, last);
      left = right;
      ++n;
    }
    // Reached in the right half of the last character, or when the summed widths of merged pieces
    // exceed the text measured whole.
    return std::min(fr.start + n, last);
  }
  return last;
}

// Paints lines first up to but not including last, with the top of line first at y, so a later
// range starts at the same height as the first.
void PaintLayout(const Layout& layout, size_t first, size_t last, int x, int y, LayoutPainter& painter) {
  last = std::min(last, layout.lines.size());
  if (first >= last) return;
  int top = layout.lines[first].top;
  for (size_t i = first; i < last; ++i) {
    const LayoutLine& line = layout.lines[i];
    int baseline = y + line.top - top + line.baseline;
    if (line.bullet_x >= 0) painter.Bullet(x + line.bullet_x, baseline, line.bullet_format);
    for (const LayoutFragment& fr : line.fragments) {
      if (fr.text == "\t") continue;
      std::string text = fr.text;
      while (!text.empty() && text.back() == ' ') text.pop_back();  // blanks and tabs draw nothing
      if (!text.empty()) painter.Text(x + fr.x, baseline, text, fr.format);
    }
  }
}

}  // namespace vcl::rich
