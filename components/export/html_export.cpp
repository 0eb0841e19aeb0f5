/*
 * Builds an HTML page from the export model in two steps: export_data fills a style sheet stream
 * and a table stream, then the page functions wrap both in a head and a body. The steps meet at
 * the stream position: the sheet has to be rewound before write_html_header, which embeds only
 * what lies between position and end. Cells name their style by number, so class vxqsN must match
 * item N of the style list. The file exporter runs both steps in one call; a user of the base
 * class sets the streams and calls the page functions itself.
 */
#include "components/export/html_export.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "components/export/export_rtf_html.h"
#include "vcl/classes/file_replace.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/graphics/color.h"
#include "vcl/rtl/strings.h"

namespace Quorincube {

namespace {

constexpr const char* kEol = "\r\n";

// Markup characters of a text that is not a cell (an attribute value, the document title).
void escape_markup(std::string_view text, std::string& out) {
  for (char character : text) {
    switch (character) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += character;
    }
  }
}

// A TColor holds red in its lowest byte and blue in its third, while HTML wants red first, so the
// bytes change places: 0x00FF8000 has red 00, green 80 and blue FF and comes out as "0080FF".
// ColorToRGB runs first because a system colour is an index until it is resolved.
std::string hex_rgb(vcl::TColor color) {
  const uint32_t rgb = static_cast<uint32_t>(vcl::ColorToRGB(color));
  const uint32_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  return vcl::IntToHex(red * 65536 + green * 256 + blue, 6);
}

void indent_line(std::string& out, int indent, std::string_view text) {
  out.append(size_t(indent), '\t');
  out += text;
  out += kEol;
}

}  // namespace

void html_escape_cell(std::string_view text, std::string& out) {
  // Returning here also keeps size() - 1 below from wrapping around on an empty text.
  if (text.empty()) {
    out += "&nbsp;";
    return;
  }
  const size_t last = text.size() - 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char character = text[i];
    switch (character) {
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case ' ':
        // Browsers drop white space at the edges of a cell, so only the outer blanks need the
        // entity: " a b " becomes "&nbsp;a b&nbsp;". A text of one blank matches i == 0.
        if (i == 0 || i == last)
          out += "&nbsp;";
        else
          out += ' ';
        break;
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += character;
    }
  }
}

// Decides on bytes 2 to 4 of the first line alone. A first line shorter than five bytes counts as
// plain text, and testing the length first keeps substr(2, 3) within range.
bool is_rich_text(std::string_view text) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  return first.size() >= 5 && first.substr(2, 3) == "rtf";
}

std::string html_band_content(std::string_view text) {
  // Rich text goes through the converter, whatever the rich edit makes of it: the converter turns what it can read
  // into the page and raises on braces it cannot balance, so that the export fails before its file is touched and
  // a header never vanishes from the page without a word.
  if (is_rich_text(text)) return Rtf2html::RtfToHtml(text);
  std::string out;
  // Each turn escapes one line. For "a\r\nb\n" the first break is at 1 and start moves to 3, then
  // the break at 4 moves start to 5, the size, which ends the loop with "a<BR>b". An empty line in
  // between goes through html_escape_cell as an empty text and keeps its height as &nbsp;.
  size_t start = 0;
  while (true) {
    const size_t end = text.find_first_of("\r\n", start);
    html_escape_cell(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), out);
    if (end == std::string_view::npos) break;
    // CR LF counts as one break; a lone CR or a lone LF is also one.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    if (start >= text.size()) break;  // a final line break ends the last line
    out += "<BR>";
  }
  return out;
}

// ---- html_export_t ----

html_export_t::~html_export_t() {
  set_streams(nullptr, nullptr);
}

void html_export_t::set_streams(vcl::TStream* css, vcl::TStream* body) {
  // A stream passed in again for the same role is kept, not freed, so one of the two can be
  // replaced alone. The flag is read at the moment of the call and decides about the old streams,
  // not the new ones.
  if (owns_streams) {
    if (css_ != css) delete css_;
    if (body_ != body) delete body_;
  }
  css_ = css;
  body_ = body;
}

void html_export_t::write_str(vcl::TStream* stream, std::string_view text, bool eol) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (eol) stream->WriteBuffer(kEol, 2);
}

// A string_view must not be built from a null pointer, so null is turned into an empty text here.
// String literals also land in this overload.
void html_export_t::write_str(vcl::TStream* stream, const char* text, bool eol) {
  write_str(stream, std::string_view(text ? text : ""), eol);
}

void html_export_t::write_meta_data(vcl::TStream* stream) {
  write_str(stream, "<META content=\"text/html; charset=utf-8\" http-equiv=Content-Type>", true);
}

void html_export_t::write_before_cube(vcl::TStream*) {}
void html_export_t::write_after_cube(vcl::TStream*) {}

void html_export_t::write_html_header(vcl::TStream* stream, vcl::TStream* css, const std::string& href) {
  write_str(stream, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", true);
  write_str(stream, "<html>", true);
  write_str(stream, "<head>", true);
  std::string title_tag = "<title>";
  escape_markup(title, title_tag);
  write_str(stream, title_tag + "</title>", true);
  write_meta_data(stream);
  // Only the unread rest of the sheet is embedded. With no sheet, or one already at its end, the
  // page links to href instead, and with an empty href it has no style at all.
  const int64_t left = css ? css->Size() - css->Position() : 0;
  if (left > 0) {
    write_str(stream, "<STYLE type=\"text/css\">", true);
    write_str(stream, "<!--", true);
    stream->CopyFrom(css, left);
    write_str(stream, "-->", true);
    write_str(stream, "</STYLE>", true);
  } else if (!href.empty()) {
    std::string link = "<link rel=stylesheet type=text/css href=\"";
    escape_markup(href, link);
    write_str(stream, link + "\">", true);
  }
  write_str(stream, "</head>", true);
}

void html_export_t::write_css(vcl::TStream* stream, c_list_t<const style_item_t>& styles) {
  stream->SetSize(0);
  stream->SetPosition(0);
  std::string out;
  char buf[160];
  for (int i = 0; i < styles.count(); ++i) {
    const style_item_t& style = styles.item(i);
    // Style 1 keeps its own colours even in black on white.
    const bool monochrome = black_on_white && i != 1;
    const std::string background = monochrome ? "FFFFFF" : hex_rgb(style.color);
    const std::string foreground = monochrome ? "000000" : hex_rgb(style.font_color);
    const char* align = style.alignment == 0 ? "left" : style.alignment == 1 ? "right" : "center";
    auto line = [&](int n) {
      out.append(buf, size_t(n));
      out += kEol;
    };
    // The name is appended to the string directly, because its length is unknown and buf only has
    // room for the short rules of known size.
    out += "/* vxqs" + std::to_string(i) + " - " + style.name + " */";
    out += kEol;
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { background: #%s; }", i, background.c_str()));
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { color: #%s; }", i, foreground.c_str()));
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { font: normal; }", i));
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { text-align: %s; }", i, align));
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { vertical-align: top; }", i));
    if (style.font_style.Contains(vcl::fsBold))
      line(std::snprintf(buf, sizeof buf, ".vxqs%d { font-weight: bold; }", i));
    line(std::snprintf(buf, sizeof buf, ".vxqs%d { font-size: %d; }", i, style.font_size * 2));
    out += kEol;
  }
  write_str(stream, out, false);
  // Rewound so that write_html_header finds the whole sheet still to be read.
  stream->SetPosition(0);
}

bool html_export_t::export_data(const exp_data_t& data) {
  if (!css_ || !body_) throw vcl::Exception("The HTML export has no streams to write to.");
  write_css(css_, data.styles);
  body_->SetSize(0);
  body_->SetPosition(0);
  std::string out;
  out.reserve(size_t{64} * 1024);
  indent_line(out, 1, "<TABLE border=1 CELLPADDING=2 CELLSPACING=0>");
  const int row_indent = 2;
  int open_nested = 0;
  // Undoes what opening a nested table did: with the outer cell at indent 3 its cells sit at 5, so
  // the row closes at 4, the table and the outer cell at 3, and d returns to 3. The closing TD
  // belongs to the cell that opened the table.
  auto close_nested = [&](int& d) {
    indent_line(out, d - 1, "</TR>");
    indent_line(out, d - 2, "</TABLE>");
    indent_line(out, d - 2, "</TD>");
    d -= 2;
    --open_nested;
  };
  // Large enough for the longest case: two spans of 19 characters and a class of 23, each with a
  // ten-digit number, make 61, so len stays below the buffer size.
  char attrs[96];
  for (int r = 0; r < data.rows.count(); ++r) {
    exp_row_t& row = data.rows.item(r);
    const int cells = row.count();
    if (cells == 0) continue;
    indent_line(out, row_indent, "<TR>");
    int cell_indent = row_indent + 1;
    for (int i = 0; i < cells; ++i) {
      const cell_desc_t& cell = row.item(i);
      // The first cell with a smaller nesting than the open count ends the nested table before its
      // own TD is written.
      if (cell.nesting < open_nested) close_nested(cell_indent);
      int len = 0;
      if (cell.colspan > 1) len += std::snprintf(attrs + len, sizeof attrs - size_t(len), " COLSPAN=%d", cell.colspan);
      if (cell.rowspan > 1) len += std::snprintf(attrs + len, sizeof attrs - size_t(len), " ROWSPAN=%d", cell.rowspan);
      if (cell.style >= 0)
        len += std::snprintf(attrs + len, sizeof attrs - size_t(len), " class=\"vxqs%d\"", cell.style);
      out.append(size_t(cell_indent), '\t');
      out += "<TD";
      out.append(attrs, size_t(len));
      if (len > 0) out += " NOWRAP";
      out += "> ";
      if (cell.opens_nested) {
        out += kEol;
        indent_line(out, cell_indent, "<TABLE border=1 FRAME=\"rhs\" CELLPADDING=0 CELLSPACING=0>");
        indent_line(out, cell_indent + 1, "<TR>");
        ++open_nested;
        cell_indent += 2;
        // The TD stays open here, since the following cells of the row go inside its nested table;
        // close_nested writes its end.
        continue;
      }
      if (cell.style == 8 || cell.style == 9)
        out += html_band_content(cell.text);
      else
        html_escape_cell(cell.text, out);
      out += " </TD>";
      out += kEol;
    }
    while (open_nested > 0) close_nested(cell_indent);
    indent_line(out, row_indent, "</TR>");
    // Tested only between rows, so out may grow past this limit within a long row; clear() empties
    // it for the next batch.
    if (out.size() >= size_t{60} * 1024) {
      body_->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
      out.clear();
    }
  }
  indent_line(out, 1, "</TABLE>");
  body_->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  body_->SetPosition(0);
  return true;
}

void html_export_t::write_body(vcl::TStream* stream) {
  write_str(stream, "<body class=\"vxqs0\">", true);
  write_before_cube(stream);
  // A count of zero makes the VCL's CopyFrom take the whole source from its start, wherever its
  // position is. The size test skips the copy for an empty table.
  if (body_ && body_->Size() > 0) stream->CopyFrom(body_, 0);
  write_after_cube(stream);
  write_str(stream, "</body>", true);
  write_str(stream, "</html>", true);
}

// ---- f_html_export_t ----

f_html_export_t::f_html_export_t(const std::string& file_name, const std::string& image_file_name)
    : file_name_(file_name), image_file_name_(image_file_name) {}

bool f_html_export_t::export_data(const exp_data_t& data) {
  owns_streams = true;
  set_streams(new vcl::TMemoryStream(), new vcl::TMemoryStream());
  // The qualified call runs the base version; an unqualified one would call this override again
  // without end. It comes before the file is opened because unbalanced rich text raises here.
  html_export_t::export_data(data);
  vcl::TFileReplacement file(file_name_);
  file.OpenOrRaise();
  {
    // The inner block closes the stream before CommitOrRaise puts the temporary file in place.
    // write_body reaches write_after_cube through a virtual call, which is how the image gets in
    // after the table.
    vcl::TFileStream out(file.TempPath(), vcl::fmOpenReadWrite);
    write_html_header(&out, css_, "");
    write_body(&out);
  }
  file.CommitOrRaise();
  return true;
}

void f_html_export_t::write_after_cube(vcl::TStream* stream) {
  if (image_file_name_.empty()) return;
  write_str(stream, "\t<p>", true);
  std::string img = "\t<p> <img SRC=\"";
  escape_markup(image_file_name_, img);
  write_str(stream, img + "\">", true);
}

}  // namespace Quorincube
