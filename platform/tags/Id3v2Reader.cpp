/*
 * Finds the title and artist of a tag by walking its frame headers in order. ReadId3v2TitleArtist
 * checks the tag header, then hands ReadFrames a byte source whose offset 0 is the first byte
 * after that header. ReadFrames passes over an extended header, steps from frame to frame by their
 * sizes and gives the data of a wanted frame to FrameText. Bytes are reached through
 * Id3v2ByteSource callbacks, so the same walk serves a tag in memory and one fetched piece by
 * piece.
 */
#include "platform/tags/Id3v2Reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kFrameHeaderBytes = 10;
constexpr uint64_t kFooterBytes = 10;

// Header flags (byte 5).
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagFooter = 0x10;  // version 4

// Frame format flags (frame header byte 9), version 3.
constexpr uint8_t kV3Compressed = 0x80;
constexpr uint8_t kV3Encrypted = 0x40;
constexpr uint8_t kV3Grouped = 0x20;
// Version 4.
constexpr uint8_t kV4Grouped = 0x40;
constexpr uint8_t kV4Compressed = 0x08;
constexpr uint8_t kV4Encrypted = 0x04;
constexpr uint8_t kV4Unsynchronised = 0x02;
constexpr uint8_t kV4DataLength = 0x01;

constexpr size_t kGroupBytes = 1;
constexpr size_t kDataLengthBytes = 4;

// Four big-endian bytes of which the low bits of each count: 8 for a plain
// 32-bit number, 7 for a sync-safe one.
constexpr int kPlainBits = 8;
constexpr int kSyncSafeBits = 7;

// The same bytes give different numbers: 00 00 02 01 is 513 with 8 bits per byte and 257 (2 * 128
// + 1) with 7.
uint32_t Number32(const uint8_t* p, int bitsPerByte)
{
    const uint32_t mask = (1u << bitsPerByte) - 1;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << bitsPerByte) | (p[i] & mask);
    return value;
}

// The bytes with every 0xFF 0x00 pair put back to 0xFF.
std::vector<uint8_t> Resynchronise(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // Only the one zero right after 0xFF is dropped: FF 00 00 becomes FF 00.
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00)
            ++i;
    }
    return out;
}

uint8_t AsciiUpper(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Only the header's letters are raised to capitals, so id must be given in capitals.
bool IsFrame(const uint8_t* header, const char (&id)[5])
{
    for (int i = 0; i < 4; ++i) {
        if (AsciiUpper(header[i]) != static_cast<uint8_t>(id[i]))
            return false;
    }
    return true;
}

// The text of a frame's data: nothing when it is compressed or encrypted or
// holds no encoding byte.
std::optional<Id3v2Text> FrameText(uint8_t version, uint8_t formatFlags, bool tagUnsynchronised,
                                   std::span<const uint8_t> data)
{
    size_t before = 0;  // bytes ahead of the content
    // Declared at this level because data may come to point into it and is read until the return.
    std::vector<uint8_t> resynchronised;
    if (version == 3) {
        if (formatFlags & (kV3Compressed | kV3Encrypted))
            return std::nullopt;
        if (formatFlags & kV3Grouped)
            before += kGroupBytes;
    } else {
        if (formatFlags & (kV4Compressed | kV4Encrypted))
            return std::nullopt;
        if (formatFlags & kV4Grouped)
            before += kGroupBytes;
        if (formatFlags & kV4DataLength)
            before += kDataLengthBytes;
        // Runs before the leading bytes are passed over, so before counts restored bytes. Version
        // 3 has no such step here: its body was restored as a whole, and a second pass would drop
        // real zeros that follow 0xFF.
        if (tagUnsynchronised || (formatFlags & kV4Unsynchronised)) {
            resynchronised = Resynchronise(data);
            data = resynchronised;
        }
    }
    // Equal sizes leave no byte for data[0] below. An encoding byte alone is accepted and gives
    // empty text.
    if (data.size() <= before)
        return std::nullopt;
    data = data.subspan(before);
    return Id3v2Text{data[0], std::vector<uint8_t>(data.begin() + 1, data.end())};
}

// Bytes in memory as a source.
Id3v2ByteSource SourceOf(std::span<const uint8_t> bytes)
{
    // The lambda holds a view, so the bytes must outlive the source. The offset is tested first,
    // as the unsigned subtraction would wrap for an offset past the end.
    return [bytes](uint64_t offset, std::span<uint8_t> into) {
        if (offset > bytes.size() || into.size() > bytes.size() - offset)
            return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
        return true;
    };
}

// The bytes the extended header at the start of the body takes, or nothing
// when that header is damaged.
std::optional<uint64_t> ExtendedHeaderBytes(uint8_t version, uint64_t bodySize, const Id3v2ByteSource& body)
{
    std::array<uint8_t, 4> size;
    if (bodySize < size.size() || !body(0, size))
        return std::nullopt;
    uint64_t bytes = 0;
    if (version == 3) {
        const uint32_t rest = Number32(size.data(), kPlainBits);
        if (rest != 6 && rest != 10)
            return std::nullopt;
        // The version 3 field leaves out its own four bytes, so 6 gives 10 and 10 gives 14.
        bytes = size.size() + rest;
    } else {
        bytes = Number32(size.data(), kSyncSafeBits);
        if (bytes < 6)
            return std::nullopt;
    }
    // Keeps the start position within the body, which the unsigned bodySize - pos in ReadFrames
    // relies on.
    if (bytes > bodySize)
        return std::nullopt;
    return bytes;
}

// The frames of a body of bodySize bytes (what follows the tag header, its
// unsynchronisation undone in version 3).
Id3v2TitleArtist ReadFrames(uint8_t version, uint8_t tagFlags, uint64_t bodySize, const Id3v2ByteSource& body)
{
    Id3v2TitleArtist found;
    uint64_t pos = 0;
    if (tagFlags & kTagExtendedHeader) {
        const auto extended = ExtendedHeaderBytes(version, bodySize, body);
        if (!extended)
            return found;
        pos = *extended;
    }

    const int sizeBits = version == 3 ? kPlainBits : kSyncSafeBits;
    const bool framesUnsynchronised = version == 4 && (tagFlags & kTagUnsynchronised);
    std::array<uint8_t, kFrameHeaderBytes> header;
    while (bodySize - pos >= header.size() && !(found.title && found.artist)) {
        if (!body(pos, header) || header[0] == 0)
            break;  // the end of what can be read, or padding
        const uint64_t size = Number32(header.data() + 4, sizeBits);
        const uint64_t data = pos + header.size();
        // The loop test left room for a frame header, so data is at most bodySize and the
        // subtraction cannot wrap. With bodySize 100 and data 30, a size of 70 fits and 71 ends
        // the walk. This also bounds the buffer allocated below.
        if (size > bodySize - data)
            break;
        // Moves on before the id is looked at, so that the continue below reaches the next frame
        // and not this one again.
        pos = data + size;

        std::optional<Id3v2Text>* target = nullptr;
        if (IsFrame(header.data(), "TIT2"))
            target = &found.title;
        else if (IsFrame(header.data(), "TPE1"))
            target = &found.artist;
        // A target stays empty when FrameText refuses a frame, so a later frame with the same id
        // still gets its turn.
        if (target == nullptr || target->has_value())
            continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (!body(data, bytes))
            break;
        *target = FrameText(version, header[9], framesUnsynchronised, bytes);
    }
    return found;
}

}  // namespace

uint64_t Id3v2TagSize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kId3v2HeaderBytes || std::memcmp(bytes.data(), "ID3", 3) != 0)
        return 0;
    const bool footer = bytes[3] == 4 && (bytes[5] & kTagFooter) != 0;
    // The stored size leaves out both header and footer: 257 gives 267, or 277 with a footer.
    return kId3v2HeaderBytes + Number32(bytes.data() + 6, kSyncSafeBits) + (footer ? kFooterBytes : 0);
}

Id3v2TitleArtist ReadId3v2TitleArtist(uint64_t available, const Id3v2ByteSource& source)
{
    std::array<uint8_t, kId3v2HeaderBytes> header;
    // A size of 0 can only mean that "ID3" is missing here, since a match counts at least the
    // header's own 10 bytes.
    if (available < header.size() || !source(0, header) || Id3v2TagSize(header) == 0)
        return {};
    const uint8_t version = header[3];
    const uint8_t flags = header[5];
    if (version != 3 && version != 4)
        return {};

    // If the header claims 257 bytes but only 100 are available, the body is the 90 after the
    // header.
    const uint64_t bodySize = std::min<uint64_t>(Number32(header.data() + 6, kSyncSafeBits), available - header.size());
    // The walk steps by frame sizes in restored bytes, so the body is restored before it starts,
    // and the length passed on is the restored one, which may be shorter than bodySize.
    if (version == 3 && (flags & kTagUnsynchronised)) {
        std::vector<uint8_t> stored(static_cast<size_t>(bodySize));
        if (!source(header.size(), stored))
            return {};
        const std::vector<uint8_t> body = Resynchronise(stored);
        return ReadFrames(version, flags, body.size(), SourceOf(body));
    }
    // Shifts each offset past the tag header, so 0 in ReadFrames is byte 10 of the tag. Holding
    // source by reference is enough because the walk ends before this call returns.
    return ReadFrames(version, flags, bodySize, [&source](uint64_t offset, std::span<uint8_t> into) {
        return source(kId3v2HeaderBytes + offset, into);
    });
}

Id3v2TitleArtist ReadId3v2TitleArtist(std::span<const uint8_t> tag)
{
    return ReadId3v2TitleArtist(tag.size(), SourceOf(tag));
}

}  // namespace platform
