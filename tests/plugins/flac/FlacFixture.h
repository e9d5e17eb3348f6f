#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace flactest {

// A FLAC file made by libFLAC's encoder: one fixed block size, samples from
// PatternSample, an optional Vorbis comment block.
struct FlacParams {
    uint32_t channels = 2;
    uint32_t bitsPerSample = 16;
    uint32_t sampleRate = 8000;
    uint32_t blockSize = 1024;
    uint32_t frames = 4000;
    std::vector<std::string> comments;  // raw "NAME=value" entries
};

// A sample of a channel at a frame index, spread over the signed range of the
// depth so that channels and positions differ.
int32_t PatternSample(uint32_t channel, uint64_t frame, uint32_t bitsPerSample);

// Encodes the file; returns false when the encoder refuses.
bool WriteFlac(const std::filesystem::path& path, const FlacParams& params);

// The PCM the plug-in delivers for frames first .. first+count-1: interleaved
// little-endian, 8-bit samples unsigned with 128 as zero.
std::vector<uint8_t> ExpectedPcm(const FlacParams& params, uint64_t first, uint64_t count);

// Changes a field of the STREAMINFO block, which follows the "fLaC" marker and
// its block header at byte 8 of every FLAC file.
void PatchMinBlockSize(std::vector<uint8_t>& file, uint16_t value);
void PatchMaxBlockSize(std::vector<uint8_t>& file, uint16_t value);
void PatchSampleRate(std::vector<uint8_t>& file, uint32_t value);     // 20 bits
void PatchChannels(std::vector<uint8_t>& file, uint32_t value);       // 1 to 8
void PatchBitsPerSample(std::vector<uint8_t>& file, uint32_t value);  // 4 to 32
void PatchTotalSamples(std::vector<uint8_t>& file, uint64_t value);   // 36 bits

// Cuts the file after its last metadata block: STREAMINFO and no frame.
void DropFrames(std::vector<uint8_t>& file);

// The byte offset of every frame of the file, in order, as libFLAC walks them.
std::vector<size_t> FrameOffsets(const std::filesystem::path& flac);

// Breaks the sync code that starts the frame at offset: a decoder loses sync
// there and passes over the whole frame.
void BreakFrameSync(std::vector<uint8_t>& file, size_t frameOffset);

// Changes the last byte of the frame that ends at frameEnd, a byte of its
// CRC-16 footer: the frame is read whole and fails its check.
void BreakFrameCrc(std::vector<uint8_t>& file, size_t frameEnd);

// Frame k of a file spans frameOffsets[k] (from FrameOffsets) up to the next
// frame or the file's end. Cuts count frames out from frame first on.
void CutFrames(std::vector<uint8_t>& file, const std::vector<size_t>& frameOffsets, size_t first, size_t count);

// Writes a copy of the frame right after it.
void RepeatFrame(std::vector<uint8_t>& file, const std::vector<size_t>& frameOffsets, size_t frame);

// Inserts count bytes at offset that hold no frame sync code.
void InsertJunk(std::vector<uint8_t>& file, size_t offset, size_t count);

// What the flac command-line tool decodes the file to, as little-endian
// signed PCM (the plug-in's layout above 8 bits); nothing when the tool
// reports a failure, a wrong MD5 signature among them. raw is its output file.
std::optional<std::vector<uint8_t>> FlacToolDecode(const std::filesystem::path& flac,
                                                   const std::filesystem::path& raw);

}  // namespace flactest
