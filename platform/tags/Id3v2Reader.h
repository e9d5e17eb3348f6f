#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// A text frame's content as the tag stores it: the encoding byte (0
// ISO-8859-1, 1 UTF-16 after a byte-order mark, 2 UTF-16BE, 3 UTF-8) and
// the text bytes after it, terminators as stored. Unsynchronisation is
// undone; the text is not converted.
struct Id3v2Text {
    uint8_t encoding = 0;
    std::vector<uint8_t> bytes;
};

// Title and artist of an ID3v2 tag; either may be missing.
struct Id3v2TitleArtist {
    std::optional<Id3v2Text> title;   // TIT2
    std::optional<Id3v2Text> artist;  // TPE1
};

// The header that starts every ID3v2 tag: "ID3", version, revision, flags
// and the 28-bit sync-safe size of what follows it.
inline constexpr size_t kId3v2HeaderBytes = 10;

// The bytes the tag that starts the given bytes takes: its header, the size
// in header bytes 6 to 9 and, in version 4 with the footer flag, the 10-byte
// footer. 0 when the bytes do not start with "ID3" and a whole header.
uint64_t Id3v2TagSize(std::span<const uint8_t> bytes);

// Where a tag's bytes come from: fills `into` with the bytes at `offset`
// from the tag's first byte; false when they cannot be read.
using Id3v2ByteSource = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// Title and artist of a tag of which `available` bytes (from its header on)
// can be read from the source: a tag that claims more is read as far as
// they go. Only the header, the frame headers and the frames looked for are
// read, so a large picture costs nothing; a version 3 tag with
// unsynchronisation is read whole.
//
// Versions 3 and 4 are read; any other gives neither. Frame sizes are 32-bit
// big-endian in version 3 and sync-safe in version 4. An extended header is
// passed over (version 3: a size of 6 or 10 after its size field; version 4:
// a sync-safe size of at least 6 that counts the whole header, else the tag
// gives neither). Unsynchronisation is undone over the whole tag in version
// 3 and frame by frame in version 4 (the frame's flag or the tag's). Frames
// are walked until the end of the tag, a zero byte where a frame would
// begin, or a frame whose size runs past the tag. Ids match in any case;
// the first readable TIT2 and TPE1 win. A frame is not readable when it is
// compressed or encrypted or has no encoding byte; a group byte and a data
// length (version 4) before the content are passed over.
Id3v2TitleArtist ReadId3v2TitleArtist(uint64_t available, const Id3v2ByteSource& source);

// The same for a tag in memory: the bytes from its header on, which may stop
// short of its end.
Id3v2TitleArtist ReadId3v2TitleArtist(std::span<const uint8_t> tag);

}  // namespace platform
