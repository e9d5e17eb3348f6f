/*
 * Picks the decoding by byte-order mark, then by a UTF-8 check of all bytes. Code page 932 must
 * stay last, because it is taken without a test.
 */
#include "core/cue/CueText.h"

#include "platform/text/TextConvert.h"

namespace cue {

std::u16string DecodeCueText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return platform::Utf8ToUtf16(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return platform::CharsetToUtf16(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF"))
        return platform::CharsetToUtf16(bytes.substr(2), "UTF-16BE");
    if (platform::IsValidUtf8(bytes))
        return platform::Utf8ToUtf16(bytes);
    return platform::CharsetToUtf16(bytes, "CP932");
}

}  // namespace cue
