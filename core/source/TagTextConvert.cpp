/*
 * Converts tag bytes to UTF-16 by choosing a decoder from the encoding's low byte. UTF-16 is
 * assembled unit by unit here, while UTF-8 and ANSI are cut at the first zero byte and handed to
 * the platform converters.
 */
#include "core/source/TagTextConvert.h"

#include <string_view>

#include "platform/bytes/ByteOrder.h"
#include "platform/text/TextConvert.h"
#include "plugins/common/PlayerPluginIF.h"

namespace {

// 16-bit units from the bytes up to the first zero unit; an odd last byte
// is not a unit and is left out.
std::u16string Utf16Units(const uint8_t* bytes, size_t size, bool bigEndian)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = bigEndian ? platform::LoadBE16(bytes + i) : platform::LoadLE16(bytes + i);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::string_view Narrow(const uint8_t* bytes, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // Without a zero byte, find gives npos and substr keeps the whole view.
    return text.substr(0, text.find('\0'));
}

}  // namespace

std::u16string ConvertTagText(const uint8_t* bytes, size_t size, int32_t encoding)
{
    if (bytes == nullptr || size == 0)
        return {};
    switch (encoding & 0xFF) {
    case TAG_ENCODING_UTF16: {
        if (size < 2)
            return {};
        // The first two bytes are skipped whatever they hold, and only FF FE selects
        // little-endian: FF FE 41 00 gives "A", as does FE FF 00 41.
        const bool littleEndian = bytes[0] == 0xFF && bytes[1] == 0xFE;
        return Utf16Units(bytes + 2, size - 2, !littleEndian);
    }
    case TAG_ENCODING_UTF16BE:
        return Utf16Units(bytes, size, true);
    case TAG_ENCODING_UTF8:
        return platform::Utf8ToUtf16(Narrow(bytes, size));
    default:
        return platform::AnsiToUtf16(Narrow(bytes, size));
    }
}
