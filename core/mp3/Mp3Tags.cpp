/*
 * Finds the title, artist and size of an MP3 file's tag from the file's bytes. ReadMp3Tags tries
 * the start of the file first and turns to the last 128 bytes only when no ID3v2 mark is there.
 * Both ways pass their raw text through ConvertTagText.
 */
#include "core/mp3/Mp3Tags.h"

#include <algorithm>
#include <cstring>

#include "core/source/TagTextConvert.h"
#include "platform/tags/Id3v2Reader.h"
#include "plugins/common/PlayerPluginIF.h"

namespace mp3 {
namespace {

constexpr uint64_t kId3v1Bytes = 128;
constexpr size_t kTextMax = 512;

// An absent text stays absent, apart from one that is present but empty.
std::optional<std::u16string> Converted(const std::optional<platform::Id3v2Text>& text)
{
    if (!text)
        return std::nullopt;
    return ConvertTagText(text->bytes.data(), std::min(text->bytes.size(), kTextMax), text->encoding);
}

// Up to the first zero byte, trailing blanks removed.
std::u16string Id3v1Text(const uint8_t* field, size_t size)
{
    // A field filled to its last byte has no zero, so the size ends the scan.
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
    // An ID3v2 tag settles the result even when it has no title or artist; an ID3v1 tag is then
    // not looked at.
    if (file.size() >= 3 && std::memcmp(file.data(), "ID3", 3) == 0) {
        tags.atStart = true;
        // A header cut short claims at least itself, which is more than the file holds.
        tags.tagSize = std::max<uint64_t>(platform::kId3v2HeaderBytes, platform::Id3v2TagSize(file));
        const auto found = platform::ReadId3v2TitleArtist(file);
        tags.title = Converted(found.title);
        tags.artist = Converted(found.artist);
        return tags;
    }
    tags.tagSize = Id3v1TagSize(file);
    if (tags.tagSize != 0) {
        // A nonzero size proves that the file holds at least 128 bytes, so this cannot point
        // before its start.
        const uint8_t* tag = file.data() + file.size() - kId3v1Bytes;
        tags.title = Id3v1Text(tag + 3, 30);
        tags.artist = Id3v1Text(tag + 33, 30);
    }
    return tags;
}

}  // namespace mp3
