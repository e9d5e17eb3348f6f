#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Tag bytes to wide text by a tag encoding (TAG_ENCODING_...). Reads at most
// size bytes and stops at the text's zero terminator: a zero byte for ANSI
// and UTF-8, a zero 16-bit unit for UTF-16. Only the low eight bits of the
// encoding count; unknown encodings read as ANSI. Never fails.
std::u16string ConvertTagText(const uint8_t* bytes, size_t size, int32_t encoding);
