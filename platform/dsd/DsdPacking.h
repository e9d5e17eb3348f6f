#pragma once

#include <cstddef>
#include <cstdint>

// Packing of DSD bytes into the words and patterns an output plays: bit
// reversal, DoP and native words, DoP markers and the idle patterns. Pure
// functions: the only state is what the caller passes in (a marker phase).
namespace platform::dsd {

// The byte a DSD stream plays for silence, earliest bit in bit 7.
inline constexpr uint8_t kIdleByte = 0x96;

// The marker byte of a DoP word: A and B by turns, word by word of a channel.
inline constexpr uint8_t kDopMarkerA = 0x05;
inline constexpr uint8_t kDopMarkerB = 0xFA;

// The marker of the word at a phase: A for an even phase, B for an odd one.
constexpr uint8_t DopMarker(uint64_t phase)
{
    return (phase & 1) == 0 ? kDopMarkerA : kDopMarkerB;
}

// A byte with its bit order reversed: the earliest bit moves from bit 0 to
// bit 7 or back.
constexpr uint8_t ReverseBits(uint8_t b)
{
    unsigned v = b;
    v = ((v & 0x55u) << 1) | ((v >> 1) & 0x55u);
    v = ((v & 0x33u) << 2) | ((v >> 2) & 0x33u);
    v = ((v & 0x0Fu) << 4) | ((v >> 4) & 0x0Fu);
    return static_cast<uint8_t>(v);
}

// Reverses the bit order of count bytes from src into dst; dst may equal src.
void ReverseBitsOfRun(uint8_t* dst, const uint8_t* src, size_t count);

// Stores the DoP word of a channel's two DSD bytes, the earlier at dsd[0] and
// the later at dsd[stride]: 0x00, later, earlier, marker (a little-endian
// word whose upper three bytes are the 24-bit sample).
inline void StoreDopWord(uint8_t* out, const uint8_t* dsd, size_t stride, uint8_t marker)
{
    out[0] = 0x00;
    out[1] = dsd[stride];
    out[2] = dsd[0];
    out[3] = marker;
}

// Stores the native word of a channel's four DSD bytes at dsd[0],
// dsd[stride], dsd[2 * stride] and dsd[3 * stride]: earliest byte first.
inline void StoreNativeWord(uint8_t* out, const uint8_t* dsd, size_t stride)
{
    out[0] = dsd[0];
    out[1] = dsd[stride];
    out[2] = dsd[2 * stride];
    out[3] = dsd[3 * stride];
}

// One channel's run of words from its contiguous DSD bytes (dsd[0] the
// earliest), written every outStride bytes from out: frames DoP words from
// 2 x frames bytes, markers from phase on; or frames native words from
// 4 x frames bytes.
void StoreDopRun(uint8_t* out, size_t outStride, const uint8_t* dsd, size_t frames, uint64_t phase);
void StoreNativeRun(uint8_t* out, size_t outStride, const uint8_t* dsd, size_t frames);

// Both channels of a stereo stream at once, from each channel's contiguous
// DSD bytes, as frames of interleaved words (left, right): DoP words from
// 2 x frames bytes a channel, markers from phase on; native words from
// 4 x frames bytes a channel. With reverseBits the bytes come earliest bit
// in bit 0 and are reversed on the way.
void StoreDopStereoRun(uint8_t* out, const uint8_t* left, const uint8_t* right, size_t frames, uint64_t phase,
                       bool reverseBits);
void StoreNativeStereoRun(uint8_t* out, const uint8_t* left, const uint8_t* right, size_t frames, bool reverseBits);

// Frames of interleaved words from DSD bytes that interleave byte by byte
// over channels (a channel's next byte is channels on): DoP words from
// 2 x channels bytes a frame, markers from phase on; native words from
// 4 x channels bytes a frame.
void StoreDopFramesInterleaved(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels, uint64_t phase);
void StoreNativeFramesInterleaved(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels);

// Copies words DoP words of one channel from src to dst (dst may equal src)
// and gives each the marker that goes on alternating from phase; phase is
// left at the marker of the word after the run.
void CopyDopWordsWithMarkers(uint8_t* dst, const uint8_t* src, size_t words, uint8_t& phase);

// Writes words DoP silence words of one channel (idle bytes) with markers
// alternating from phase; phase is left at the marker of the word after them.
void FillDopSilence(uint8_t* out, size_t words, uint8_t& phase);

// Writes count idle bytes of a native DSD channel.
void FillNativeSilence(uint8_t* out, size_t count);

}  // namespace platform::dsd
