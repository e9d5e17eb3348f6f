#pragma once

#include <string>
#include <string_view>

namespace cue {

// The text of a cue sheet from its bytes. A byte-order mark decides: EF BB BF
// UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian (the mark is not
// part of the text). Without a mark the bytes are UTF-8 when they are valid
// UTF-8, else code page 932 (Japanese). Bytes a decoding does not define
// become U+FFFD.
std::u16string DecodeCueText(std::string_view bytes);

}  // namespace cue
