#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mp3 {

// Title and artist of an MP3 file and the bytes its tag takes.
struct Mp3Tags {
    // ID3v2: the whole tag at the start of the file (header included), which
    // may claim more than the file holds. ID3v1: 128, at the end. 0 when the
    // file has neither.
    uint64_t tagSize = 0;
    bool atStart = false;  // the tag is ID3v2, before the audio
    std::optional<std::u16string> title;
    std::optional<std::u16string> artist;
};

// An ID3v2 tag at the start of the file, else an ID3v1 tag at its end.
//
// ID3v2: the size is 10 plus the 28-bit number of header bytes 6 to 9; the
// version and flag bytes are not examined. Frames from byte 10, each a 10-byte
// header (id, 32-bit big-endian size, flags) and its data, until the end of
// the tag or a zero byte where a frame would begin. The last "TIT2" and
// "TPE1" (any case) win; each is its encoding byte and at most 512 bytes of
// text. Only bytes inside both the tag and the file are read.
//
// ID3v1: title bytes 3 to 32, artist 33 to 62, each up to its first zero
// byte, trailing blanks removed, read as "ANSI" text.
Mp3Tags ReadMp3Tags(std::span<const uint8_t> file);

// The size of an ID3v1 tag at the end of the bytes: 128 or 0.
uint64_t Id3v1TagSize(std::span<const uint8_t> bytes);

}  // namespace mp3
