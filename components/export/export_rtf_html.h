#pragma once
// RtfToHtml turns the rich text of a grid header or footer into an HTML fragment for the HTML export: a single
// pass over a subset of RTF (paragraphs, alignment, bullet lists, line breaks, fonts with their table, sizes,
// colours with their table, bold, italic, underline). Paragraph, list and font tags are opened as the text asks
// for them and never closed, which browsers accept inside a table cell. Bold, italic and underline follow the
// rich edit's reading of the text (a zero parameter and \ulnone end them, a group restores them, a paragraph
// keeps them): their tags nest properly, are closed before any other tag and reopened after it, and are all
// closed at the end of the fragment.
//
// The fragment is UTF-8, like every text here: raw bytes of the input are copied as they stand, \'hh escapes
// are read as Windows-1252 (the code page the rich edit writes) and \uN escapes as UTF-16 units, each skipping
// its fallback characters (\ucN, one by default). Font names are escaped inside FACE="...": a cube file's
// header may come from anywhere, and the export is opened in a browser.
#include <string>
#include <string_view>

namespace Rtf2html {

// Raises Exception "Error processing rtf: StackUnderflow" for a '}' without its '{' and
// "Error processing rtf: UnmatchedBrace" for a '{' still open at the end.
std::string RtfToHtml(std::string_view rtf);

}  // namespace Rtf2html
