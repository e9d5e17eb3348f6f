/*
 * Finds the Xing or Info id in the first frame and reads the optional counts behind it; data must
 * hold at least 4 bytes, as CheckFrameHeader asks.
 */
#include "core/mp3/XingHeader.h"

#include <cstring>

#include "platform/bytes/ByteOrder.h"

namespace mp3 {
namespace {

constexpr uint32_t kFramesFlag = 1;
constexpr uint32_t kBytesFlag = 2;

}  // namespace

std::optional<XingHeader> ParseXingHeader(std::span<const uint8_t> data)
{
    const auto first = CheckFrameHeader(data, 0);
    if (!first || first->offset != 0)
        return std::nullopt;
    uint64_t pos = 4 + first->header.SideInfoSize();
    if (pos > data.size() || data.size() - pos < 4)
        return std::nullopt;
    const uint8_t* id = data.data() + pos;
    if (std::memcmp(id, "Xing", 4) != 0 && std::memcmp(id, "Info", 4) != 0)
        return std::nullopt;
    pos += 4;

    XingHeader xing;
    const auto flags = platform::LoadAt<std::endian::big, 4>(data, pos);
    // An id with no room for flags still counts as a header, with both counts absent.
    if (!flags)
        return xing;
    pos += 4;
    // The byte count's place depends on this flag: 8 bytes after the start of the id without a
    // frame count, 12 with one.
    if (*flags & kFramesFlag) {
        xing.frames = platform::LoadAt<std::endian::big, 4>(data, pos);
        pos += 4;
    }
    if (*flags & kBytesFlag)
        xing.bytes = platform::LoadAt<std::endian::big, 4>(data, pos);
    return xing;
}

}  // namespace mp3
