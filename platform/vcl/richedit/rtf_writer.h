#pragma once
// Writes a Document as RTF in the dialect the rich-edit control writes:
//   {\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fnil\fcharset0 Arial;}}
//   {\colortbl ;\red255\green0\blue0;}
//   \viewkind4\uc1\pard\qc\f0\fs20 text\par
//   }
// Characters of Windows-1252 outside ASCII go out as \'hh, all others as \uN? (the '?' is the fallback that
// readers without Unicode show); runs in a font whose charset implies another code page write every character
// outside ASCII as \uN?, so that no reader decodes them through the wrong code page. Symbol-charset runs write
// U+0000-U+00FF as \'hh. Bullets go out as {\pntext ...}{\*\pn\pnlvlblt ...} with a Symbol font.
// Colours that are not plain RGB (system colours) are written as the automatic colour.
#include <string>

#include "vcl/richedit/rich_document.h"

namespace vcl::rich {

std::string WriteRtf(const Document& doc);

}  // namespace vcl::rich
