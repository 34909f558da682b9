#pragma once
// The core's character-set conversion of outgoing texts: the store's CP852 to ISO-8859-2, in place
// over a zero-terminated text (characters ISO-8859-2 lacks become '?').

namespace wmcore {

void wmConvertCharset(char* text);

}  // namespace wmcore
