#pragma once
// Exporters of the export model. export_base_t is what the model calls; html_export_t writes an HTML 4.0
// Transitional document in two parts, a style sheet with one class "vxqsN" per export style and the table with
// its spans and the nested one-row title table; f_html_export_t builds both in memory and only then creates the
// file, so a header whose rich text cannot be read leaves no file behind.
//
// Lines end with CR LF. The document declares UTF-8, the encoding of every text here. Header and footer cells
// hold rich text (through RtfToHtml) or plain text (escaped like any cell, line breaks as <BR>).
#include <string>
#include <string_view>

#include "components/export/export_model.h"
#include "vcl/classes/streams.h"

namespace Quorincube {

class export_base_t {
 public:
  virtual ~export_base_t() = default;
  virtual bool export_data(const exp_data_t& data) = 0;
  std::string title;  // the document title; empty unless an application sets it
};

class html_export_t : public export_base_t {
 public:
  html_export_t() = default;
  ~html_export_t() override;
  html_export_t(const html_export_t&) = delete;
  html_export_t& operator=(const html_export_t&) = delete;

  // Writes the style sheet into the CSS stream and the table into the body stream; both must be set.
  bool export_data(const exp_data_t& data) override;
  virtual void write_meta_data(vcl::TStream* stream);
  virtual void write_before_cube(vcl::TStream* stream);
  virtual void write_after_cube(vcl::TStream* stream);

  void write_html_header(vcl::TStream* stream, vcl::TStream* css, const std::string& href);
  void write_css(vcl::TStream* stream, c_list_t<const style_item_t>& styles);
  void write_body(vcl::TStream* stream);
  // The bytes of the text up to its first NUL, then CR LF when asked.
  static void write_str(vcl::TStream* stream, std::string_view text, bool eol);
  static void write_str(vcl::TStream* stream, const char* text, bool eol);

  // Sets the two streams (owned when owns_streams is on, freeing any owned ones set before).
  void set_streams(vcl::TStream* css, vcl::TStream* body);

  bool owns_streams = true;
  bool black_on_white = true;  // every style but the dimension titles' as black on white

 protected:
  vcl::TStream* css_ = nullptr;
  vcl::TStream* body_ = nullptr;
};

class f_html_export_t : public html_export_t {
 public:
  f_html_export_t(const std::string& file_name, const std::string& image_file_name);
  // Returns true when the file is written. Raises EFCreateError when it cannot be created, EWriteError when a
  // write fails, and the rich text's error before the file is touched.
  bool export_data(const exp_data_t& data) override;
  void write_after_cube(vcl::TStream* stream) override;

 private:
  std::string file_name_;
  std::string image_file_name_;
};

// A cell text as HTML: the markup characters, tab, CR and LF as references, a blank at either end as &nbsp;,
// an empty text as &nbsp;; every other byte as it is.
void html_escape_cell(std::string_view text, std::string& out);
// The content of a header or footer cell: rich text through RtfToHtml, anything else escaped with its line
// breaks as <BR>. Rich text that the rich edit refuses is an empty band ("&nbsp;"), as the grid shows it.
std::string html_band_content(std::string_view text);
// Whether a header or footer text is rich text: its first line opens an RTF group ("{\rtf").
bool is_rich_text(std::string_view text);

}  // namespace Quorincube
