#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text of a LIST/INFO chunk ("IART", "INAM") to wide text. INFO texts carry
// no code page: the most likely one is detected from the bytes and the text
// converted from it. Only the bytes up to the first zero byte (at most size)
// count. When there is nothing to detect, no code page is detected or the
// detected one cannot be converted from, out is left unchanged.
void ConvertInfoText(const uint8_t* bytes, size_t size, std::u16string& out);
