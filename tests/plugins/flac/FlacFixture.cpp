/*
 * Makes FLAC files with known samples, damages them in chosen places and works out what a decoder
 * should deliver. PatternSample is the shared source: WriteFlac encodes it and ExpectedPcm
 * computes it again, so no decoded reference has to be stored. The damage functions work on a
 * file's bytes in memory, either on the metadata at its start or on whole frames located by
 * FrameOffsets. Frame offsets describe the bytes as they were when walked, so an edit that inserts
 * or removes bytes makes the later ones stale. Input that does not fit throws std::runtime_error
 * instead of yielding a file with the wrong damage.
 */
#include "tests/plugins/flac/FlacFixture.h"

#include <FLAC++/decoder.h>
#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/bytes/ByteOrder.h"
#include "tests/support/TempDir.h"

namespace flactest {

// Mixes channel and frame with wrapping 32-bit arithmetic, so a sample depends on nothing but its
// arguments and can be computed in any order. The depth must be 1 to 32, as 0 would shift by the
// full width. At 16 bits the shift keeps the top half, giving -32768 to 32767.
int32_t PatternSample(uint32_t channel, uint64_t frame, uint32_t bitsPerSample)
{
    // Without the + 1, channel 0 at frame 0 would start from 0, which the steps below leave at 0.
    uint32_t x = static_cast<uint32_t>(frame) * 0x9E3779B1u + (channel + 1) * 0x85EBCA77u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    // The top bits, read as a signed number of the depth.
    return static_cast<int32_t>(x) >> (32 - bitsPerSample);
}

bool WriteFlac(const std::filesystem::path& path, const FlacParams& params)
{
    FLAC::Encoder::File encoder;
    if (!encoder.is_valid())
        return false;
    // The streamable subset restricts block sizes and other settings; with it off, the encoder
    // also takes parameters outside those limits.
    encoder.set_streamable_subset(false);
    encoder.set_compression_level(0);
    encoder.set_channels(params.channels);
    encoder.set_bits_per_sample(params.bitsPerSample);
    encoder.set_sample_rate(params.sampleRate);
    encoder.set_blocksize(params.blockSize);
    encoder.set_total_samples_estimate(params.frames);

    FLAC::Metadata::VorbisComment comments;
    for (const std::string& text : params.comments) {
        if (!comments.append_comment(FLAC::Metadata::VorbisComment::Entry(
                text.data(), static_cast<uint32_t>(text.size()))))
            return false;
    }
    FLAC::Metadata::Prototype* blocks[] = {&comments};
    if (!params.comments.empty())
        encoder.set_metadata(blocks, 1);

    // The settings above must come before init, since the encoder no longer takes them once it is
    // running.
    if (encoder.init(path.string()) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;
    constexpr uint32_t kChunk = 4096;
    std::vector<FLAC__int32> samples;
    for (uint32_t done = 0; done < params.frames;) {
        // 10000 frames go in as 4096, 4096 and 1808. These portions are independent of the FLAC
        // block size, which the encoder applies itself.
        const uint32_t count = std::min(kChunk, params.frames - done);
        samples.clear();
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t ch = 0; ch < params.channels; ++ch)
                samples.push_back(PatternSample(ch, done + i, params.bitsPerSample));
        if (!encoder.process_interleaved(samples.data(), count))
            return false;
        done += count;
    }
    // Writes out the last, possibly short, block and completes STREAMINFO, so the file is whole
    // only if this succeeds.
    return encoder.finish();
}

std::vector<uint8_t> ExpectedPcm(const FlacParams& params, uint64_t first, uint64_t count)
{
    // Depths are taken to be whole bytes: 8, 16, 24 or 32 bits.
    const uint32_t bytes = params.bitsPerSample / 8;
    std::vector<uint8_t> pcm;
    pcm.reserve(count * params.channels * bytes);
    for (uint64_t frame = first; frame < first + count; ++frame) {
        for (uint32_t ch = 0; ch < params.channels; ++ch) {
            const auto value = static_cast<uint32_t>(PatternSample(ch, frame, params.bitsPerSample));
            if (bytes == 1) {
                // Moves the signed range to unsigned: -128 becomes 0, 0 becomes 128 and 127
                // becomes 255.
                pcm.push_back(static_cast<uint8_t>(value + 128));
                continue;
            }
            // Lowest byte first: a 24-bit -2 comes out as FE FF FF.
            for (uint32_t b = 0; b < bytes; ++b)
                pcm.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    }
    return pcm;
}

namespace {

// STREAMINFO body: min block 16, max block 16, min frame 24, max frame 24,
// rate 20, channels-1 3, bits-1 5, total samples 36 bits, MD5 128.
constexpr size_t kStreamInfo = 8;

// Makes sure that the 34-byte body lies inside the file, so it needs at least 42 bytes. Byte 4
// must be 0, which means block type 0 with the last-block flag clear.
void RequireStreamInfo(const std::vector<uint8_t>& file)
{
    if (file.size() < kStreamInfo + 34 || file[0] != 'f' || file[1] != 'L' || file[4] != 0)
        throw std::runtime_error("not a FLAC file with STREAMINFO first");
}

// Writes value into the bit field [bitOffset, bitOffset + bits) of the
// STREAMINFO body, most significant bit first.
void PatchBits(std::vector<uint8_t>& file, size_t bitOffset, unsigned bits, uint64_t value)
{
    RequireStreamInfo(file);
    for (unsigned i = 0; i < bits; ++i) {
        // Channels start at bit 100, which is body byte 12, bit 4, so file byte 20 with mask 0x08.
        // Bits of the value above the field's width are dropped.
        const size_t bit = bitOffset + i;
        uint8_t& byte = file[kStreamInfo + bit / 8];
        const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((value >> (bits - 1 - i)) & 1)
            byte |= mask;
        else
            byte &= static_cast<uint8_t>(~mask);
    }
}

}  // namespace

// The offsets are running sums of the field widths: 16 + 16 + 24 + 24 = 80 for the rate, then 100,
// 103 and 108. Only STREAMINFO changes; the frames and the MD5 keep what the encoder wrote, so the
// two can be made to disagree.
void PatchMinBlockSize(std::vector<uint8_t>& file, uint16_t value) { PatchBits(file, 0, 16, value); }
void PatchMaxBlockSize(std::vector<uint8_t>& file, uint16_t value) { PatchBits(file, 16, 16, value); }
void PatchSampleRate(std::vector<uint8_t>& file, uint32_t value) { PatchBits(file, 80, 20, value); }
// Stored as one less than the count, so 2 channels are written as 001. The sample depth below
// follows the same rule.
void PatchChannels(std::vector<uint8_t>& file, uint32_t value) { PatchBits(file, 100, 3, value - 1); }
void PatchBitsPerSample(std::vector<uint8_t>& file, uint32_t value) { PatchBits(file, 103, 5, value - 1); }
void PatchTotalSamples(std::vector<uint8_t>& file, uint64_t value) { PatchBits(file, 108, 36, value); }

void DropFrames(std::vector<uint8_t>& file)
{
    RequireStreamInfo(file);
    // Each metadata block header: a last-block flag and 7 bits of type, then
    // 24 bits of body length.
    size_t at = 4;
    for (;;) {
        if (at + 4 > file.size())
            throw std::runtime_error("metadata runs past the end of the file");
        const bool last = (file[at] & 0x80) != 0;
        // Steps over the 4-byte header and the body: STREAMINFO at 4 with length 34 leads to 42.
        // The last-block flag has to be read before this moves on.
        at += 4 + size_t{platform::LoadBE24(file.data() + at + 1)};
        if (last)
            break;
    }
    // The last body has no following header check to catch an overrun, and resize would then
    // lengthen the file with zeros instead of cutting it.
    if (at > file.size())
        throw std::runtime_error("metadata runs past the end of the file");
    file.resize(at);
}

namespace {

// Walks the frames without decoding their samples.
class FrameWalker : public FLAC::Decoder::File {
protected:
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame*, const FLAC__int32* const[]) override
    {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // Decoding errors do not stop the walk by themselves; FrameOffsets judges by return values and
    // the decoder state.
    void error_callback(::FLAC__StreamDecoderErrorStatus) override {}
};

}  // namespace

std::vector<size_t> FrameOffsets(const std::filesystem::path& flac)
{
    FrameWalker walker;
    if (walker.init(flac.string()) != FLAC__STREAM_DECODER_INIT_STATUS_OK || !walker.process_until_end_of_metadata())
        throw std::runtime_error("cannot read the metadata of " + flac.string());
    std::vector<size_t> offsets;
    for (;;) {
        // The position is taken before the skip, so it is where the coming frame starts. At the
        // end a skip succeeds without finding a frame, and its position is discarded: a file of 4
        // frames takes 5 skips. Without frames the list is empty.
        FLAC__uint64 position = 0;
        if (!walker.get_decode_position(&position))
            throw std::runtime_error("no decode position in " + flac.string());
        if (!walker.skip_single_frame())
            throw std::runtime_error("cannot walk the frames of " + flac.string());
        if (static_cast<::FLAC__StreamDecoderState>(walker.get_state()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return offsets;
        offsets.push_back(static_cast<size_t>(position));
    }
}

void BreakFrameSync(std::vector<uint8_t>& file, size_t frameOffset)
{
    // Every frame begins with the 14-bit sync code 0xFFF8 or 0xFFF9.
    if (frameOffset + 2 > file.size() || file[frameOffset] != 0xFF || (file[frameOffset + 1] & 0xFE) != 0xF8)
        throw std::runtime_error("no frame sync code at the offset");
    file[frameOffset] = 0x00;
}

void BreakFrameCrc(std::vector<uint8_t>& file, size_t frameEnd)
{
    if (frameEnd == 0 || frameEnd > file.size())
        throw std::runtime_error("no frame ends at the offset");
    // frameEnd is one past the frame, such as the next frame's offset. XOR with a nonzero value
    // changes the byte whatever it held, and a second call restores it.
    file[frameEnd - 1] ^= 0x55;
}

namespace {

// The bytes [begin, end) of frame k.
std::pair<size_t, size_t> FrameSpan(const std::vector<uint8_t>& file, const std::vector<size_t>& frameOffsets,
                                    size_t frame)
{
    if (frame >= frameOffsets.size())
        throw std::runtime_error("no such frame");
    // The last frame has no successor, so it runs to the end of the file.
    const size_t end = frame + 1 < frameOffsets.size() ? frameOffsets[frame + 1] : file.size();
    if (frameOffsets[frame] >= end || end > file.size())
        throw std::runtime_error("frame offsets do not fit the file");
    return {frameOffsets[frame], end};
}

}  // namespace

void CutFrames(std::vector<uint8_t>& file, const std::vector<size_t>& frameOffsets, size_t first, size_t count)
{
    // Has to come first, because first + count - 1 would wrap for a first of 0.
    if (count == 0)
        return;
    const size_t begin = FrameSpan(file, frameOffsets, first).first;
    // Offsets 100, 200 and 300 in a 400-byte file, with first 1 and count 2, cut bytes 200 to 399.
    const size_t end = FrameSpan(file, frameOffsets, first + count - 1).second;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(begin), file.begin() + static_cast<std::ptrdiff_t>(end));
}

void RepeatFrame(std::vector<uint8_t>& file, const std::vector<size_t>& frameOffsets, size_t frame)
{
    const auto [begin, end] = FrameSpan(file, frameOffsets, frame);
    // A vector may not insert a range of its own elements, so the frame is copied out first.
    const std::vector<uint8_t> copy(file.begin() + static_cast<std::ptrdiff_t>(begin),
                                    file.begin() + static_cast<std::ptrdiff_t>(end));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), copy.begin(), copy.end());
}

void InsertJunk(std::vector<uint8_t>& file, size_t offset, size_t count)
{
    if (offset > file.size())
        throw std::runtime_error("no such offset");
    // A sync code begins with the byte 0xFF; these never hold one.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(offset), count, uint8_t{0x5A});
}

std::optional<std::vector<uint8_t>> FlacToolDecode(const std::filesystem::path& flac,
                                                   const std::filesystem::path& raw)
{
    // Clears an earlier result, so the bytes read below can only come from this run.
    std::filesystem::remove(raw);
    // Raw output has no container header, so byte order and sign must be given.
    const std::string command = "flac --silent -f -d --force-raw-format --endian=little --sign=signed -o '" +
                                raw.string() + "' '" + flac.string() + "' 2>/dev/null";
    // A tool that cannot be started also ends here, as the shell then returns a nonzero status.
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return testsupport::ReadFileBytes(raw);
}

}  // namespace flactest
