#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 is the program's one wide text type; UTF-8 appears only at system
// calls and in files that are UTF-8 by definition. Invalid input (lone
// surrogates, broken UTF-8 sequences) becomes U+FFFD; nothing is dropped
// silently and nothing is read beyond the given view.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

bool IsValidUtf8(std::string_view bytes);

// Bytes in a named character set (an iconv name such as "WINDOWS-1252",
// "CP932", "UTF-16BE") to UTF-16. Bytes the set does not define become U+FFFD.
std::u16string CharsetToUtf16(std::string_view bytes, const char* charset);

// "ANSI" text: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
std::u16string AnsiToUtf16(std::string_view bytes);

}  // namespace platform
