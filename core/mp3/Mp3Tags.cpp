#include "core/mp3/Mp3Tags.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/source/TagTextConvert.h"
#include "plugins/common/PlayerPluginIF.h"

namespace mp3 {
namespace {

constexpr uint64_t kId3v2HeaderBytes = 10;
constexpr uint64_t kId3v2FrameHeaderBytes = 10;
constexpr uint64_t kId3v1Bytes = 128;
constexpr uint64_t kTextMax = 512;

bool SameIdIgnoringCase(const uint8_t* id, const char (&want)[5])
{
    for (int i = 0; i < 4; ++i) {
        if (std::toupper(id[i]) != std::toupper(static_cast<unsigned char>(want[i])))
            return false;
    }
    return true;
}

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void ReadId3v2Frames(std::span<const uint8_t> file, uint64_t tagSize, Mp3Tags& tags)
{
    const uint64_t end = std::min<uint64_t>(tagSize, file.size());
    uint64_t pos = kId3v2HeaderBytes;
    while (pos < end && file[pos] != 0 && end - pos >= kId3v2FrameHeaderBytes) {
        const uint8_t* frame = file.data() + pos;
        const uint64_t size = Be32(frame + 4);
        const uint64_t body = pos + kId3v2FrameHeaderBytes;

        std::optional<std::u16string>* target = nullptr;
        if (SameIdIgnoringCase(frame, "TIT2"))
            target = &tags.title;
        else if (SameIdIgnoringCase(frame, "TPE1"))
            target = &tags.artist;
        if (target != nullptr) {
            std::u16string text;
            if (size > 0 && body < end) {
                const int32_t encoding = file[body];
                const uint64_t bytes = std::min({size - 1, kTextMax, end - body - 1});
                text = ConvertTagText(file.data() + body + 1, static_cast<size_t>(bytes), encoding);
            }
            *target = std::move(text);
        }
        pos = body + size;
    }
}

// Up to the first zero byte, trailing blanks removed.
std::u16string Id3v1Text(const uint8_t* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    while (n > 0 && field[n - 1] == ' ')
        --n;
    return ConvertTagText(field, n, TAG_ENCODING_ANSI);
}

}  // namespace

uint64_t Id3v1TagSize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kId3v1Bytes)
        return 0;
    return std::memcmp(bytes.data() + bytes.size() - kId3v1Bytes, "TAG", 3) == 0 ? kId3v1Bytes : 0;
}

Mp3Tags ReadMp3Tags(std::span<const uint8_t> file)
{
    Mp3Tags tags;
    if (file.size() >= 3 && std::memcmp(file.data(), "ID3", 3) == 0) {
        tags.atStart = true;
        if (file.size() < kId3v2HeaderBytes) {
            // Not even the header: the tag claims more than there is.
            tags.tagSize = kId3v2HeaderBytes;
            return tags;
        }
        uint64_t body = 0;
        for (size_t i = 6; i < 10; ++i)
            body = (body << 7) | (file[i] & 0x7F);
        tags.tagSize = kId3v2HeaderBytes + body;
        ReadId3v2Frames(file, tags.tagSize, tags);
        return tags;
    }
    tags.tagSize = Id3v1TagSize(file);
    if (tags.tagSize != 0) {
        const uint8_t* tag = file.data() + file.size() - kId3v1Bytes;
        tags.title = Id3v1Text(tag + 3, 30);
        tags.artist = Id3v1Text(tag + 33, 30);
    }
    return tags;
}

}  // namespace mp3
