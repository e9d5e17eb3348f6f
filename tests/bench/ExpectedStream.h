#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/source/TrackInfo.h"

namespace benchtest {

// What the output's channels carry.
enum class DeviceMode {
    Pcm,        // 32-bit words, samples in the upper bits
    Dop,        // 32-bit DoP words, the marker in the top byte
    NativeDsd,  // DSD bytes, earliest bit first
};

// A stream as the benchmark's capture file holds it: frames of the device,
// each holding one unit (a 4-byte little-endian word, or a DSD byte) per
// channel.
struct StreamLayout {
    DeviceMode mode = DeviceMode::Pcm;
    uint32_t channels = 2;
    uint32_t framesPerSecond = 0;  // of the layout, at the first entry's rate

    size_t Unit() const { return mode == DeviceMode::NativeDsd ? 1 : 4; }
    size_t FrameBytes() const { return Unit() * channels; }
    // The frames of one half-buffer of the ALSA driver at this rate: as much
    // as a stop right after the last stream ended may cut from its end.
    uint64_t AlsaHalfFrames() const;
};

// One play-list entry: what its source delivers and what the device gets.
struct EntryAudio {
    std::string label;               // file name and track
    TrackInfo entry;                 // the play-list entry
    std::vector<uint8_t> source;     // the source's bytes over the entry's range
    uint64_t sourceFrames = 0;       // in the source's block align
    std::vector<uint8_t> device;     // in the layout of the stream
};

struct ExpectedList {
    StreamLayout layout;
    std::vector<EntryAudio> entries;

    uint64_t SourceFrames() const;
};

// The play-list entries a file stands for, as the benchmark adds them.
std::vector<TrackInfo> EntriesOf(const std::filesystem::path& file);

// Every entry of the files read through the player's own sources, each
// opened, given its range and drained the way the play thread does, with the
// decode mode the benchmark sets; then turned into what the output engine
// writes. Fails the current test when entries differ in mode or channels.
ExpectedList ExpectedEntries(const std::vector<std::filesystem::path>& files, bool native);

}  // namespace benchtest
