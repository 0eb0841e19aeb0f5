#pragma once
// Reads rich text (RTF) into a Document. RTF reaches us from cube files that may come from a web server, so the
// reader treats it as hostile: it never recurses on the input's nesting, limits the nesting depth, checks every
// length and number, and refuses malformed text with ERtfError, leaving nothing half-built.
//
// Understood: \rtf1 \ansi \mac \pc \pca \ansicpgN \deffN, the font table (\fN \fcharsetN, names; alternative names
// and panose groups skipped), the colour table, \pard \plain \ql \qc \qr \qj \li \ri \fi \par \line \tab \page
// \sect \cell \row, \b \i \ul \ulnone (and the other underline kinds) \strike \f \fs \cf, \'hh through the code page
// of the current font (\ansicpg for ANSI fonts; symbol fonts keep bytes as code points U+0000-U+00FF),
// \uN with \ucN fallbacks (surrogate pairs joined), the usual named characters (\emdash, \~, ...), bullets
// (\pntext, {\*\pn \pnlvlblt}, \listtext, \ls), \binN. Other {\* ...} groups and the destinations that carry no
// document text (style sheet, information, pictures, objects, headers, footers, footnotes, list tables) are
// skipped; other control words are ignored.
//
// Numbers: a parameter that does not fit 32 bits counts as absent (the word's default); font sizes are kept within
// 1..1638 points and indents within +-2^24 twips.
#include <string_view>

#include "vcl/rtl/exceptions.h"
#include "vcl/richedit/rich_document.h"

namespace vcl::rich {

VCL_EXCEPTION_CLASS(ERtfError, Exception);

// Groups may nest this deep; deeper nesting is refused.
constexpr int kRtfMaxNesting = 1000;

// True when the text opens an RTF group: "{\rtf" after optional blanks and line ends.
bool LooksLikeRtf(std::string_view text);

// `base` gives the face of text that names no font it could resolve. REQUIRES: nothing; throws ERtfError.
Document ReadRtf(std::string_view rtf, const CharFormat& base = CharFormat{});

// Plain text: one paragraph per line (CR LF, LF or CR), all in `base`; invalid UTF-8 bytes are read as
// Windows-1252.
Document ReadPlainText(std::string_view text, const CharFormat& base = CharFormat{});

}  // namespace vcl::rich
