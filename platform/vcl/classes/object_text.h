#pragma once
// Form descriptions as text ("object Form1: TForm1 ... end") turned into the filer's binary component stream,
// and the small tests a loader makes before reading one. Quoted text is stored byte for byte; a #nnn code beyond
// ASCII makes the string a wide string (quoted text in it read as UTF-8), as the reference converter does.
#include "vcl/classes/streams.h"

namespace vcl {

enum TStreamOriginalFormat { sofUnknown, sofBinary, sofText };

// Raises EParserError "... on line %d" (an EFilerError) for text that is no valid form description, with
// nothing written to `output` that a reader could take for a whole component.
void ObjectTextToBinary(TStream* input, TStream* output);
// Looks at the next bytes without moving: "TPF0" or a resource header is binary, "object", "inherited" or
// "inline" after blanks is text.
TStreamOriginalFormat TestStreamFormat(TStream* stream);
// Skips the resource header that may stand before a binary form (0xFF, type 10, name, flags, size); raises
// EInvalidImage "Invalid stream format" when there is none.
void ReadResHeader(TStream* stream);

}  // namespace vcl
