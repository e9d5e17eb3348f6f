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
// ID3v2: the tag's size as its header gives it (at least the 10 header
// bytes); title and artist as platform::ReadId3v2TitleArtist finds them in
// the bytes inside both the tag and the file, each text cut at 512 bytes.
//
// ID3v1: title bytes 3 to 32, artist 33 to 62, each up to its first zero
// byte, trailing blanks removed, read as "ANSI" text.
Mp3Tags ReadMp3Tags(std::span<const uint8_t> file);

// The size of an ID3v1 tag at the end of the bytes: 128 or 0.
uint64_t Id3v1TagSize(std::span<const uint8_t> bytes);

}  // namespace mp3
