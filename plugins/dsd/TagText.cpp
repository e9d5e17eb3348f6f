/*
 * Stores a tag's bytes with two zeros appended, enough to end text of one-byte or two-byte units.
 */
#include "plugins/dsd/TagText.h"

#include <new>

namespace morrow {

int SetTagText(const uint8_t* source, uint64_t n, uint8_t encoding, TagText& tag)
{
    if (source == nullptr || n == 0)
        return -1;
    if (!tag.Empty())
        return -2;
    try {
        tag.bytes.assign(source, source + n);
        tag.bytes.push_back(0);
        tag.bytes.push_back(0);
    } catch (const std::bad_alloc&) {
        // An append may fail after the text was copied; no unterminated text may remain.
        tag.bytes.clear();
        return -3;
    }
    tag.encoding = encoding;
    return 0;
}

}  // namespace morrow
