#pragma once

#include <cstdint>
#include <string_view>

#include "plugins/common/PlayerPluginIF.h"

// Copies a plug-in identity text with its terminator into a caller's wide
// buffer. The count must exceed the text's length.
inline int32_t CopyIdentityText(std::u16string_view text, char16_t* buffer, int32_t count)
{
    if (buffer == nullptr || count <= 0 || static_cast<uint64_t>(count) <= text.size())
        return PPI_ERR_PARAM;
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return PPI_OK;
}
