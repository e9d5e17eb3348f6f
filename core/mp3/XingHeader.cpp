#include "core/mp3/XingHeader.h"

#include <cstring>

namespace mp3 {
namespace {

constexpr uint32_t kFramesFlag = 1;
constexpr uint32_t kBytesFlag = 2;

// The 32-bit big-endian number at pos when all four bytes lie in data.
std::optional<uint32_t> Be32At(std::span<const uint8_t> data, uint64_t pos)
{
    if (pos > data.size() || data.size() - pos < 4)
        return std::nullopt;
    const uint8_t* p = data.data() + pos;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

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
    const auto flags = Be32At(data, pos);
    if (!flags)
        return xing;
    pos += 4;
    if (*flags & kFramesFlag) {
        xing.frames = Be32At(data, pos);
        pos += 4;
    }
    if (*flags & kBytesFlag)
        xing.bytes = Be32At(data, pos);
    return xing;
}

}  // namespace mp3
