#include "platform/dsd/DsdPacking.h"

#include <bit>
#include <cstring>

namespace platform::dsd {

namespace {

static_assert(std::endian::native == std::endian::little, "DoP and native words are little-endian");

// The bit order of each byte of a word reversed, by masks over the whole word.
constexpr uint64_t ReverseBitsOfBytes(uint64_t v)
{
    v = ((v & 0x5555555555555555ull) << 1) | ((v >> 1) & 0x5555555555555555ull);
    v = ((v & 0x3333333333333333ull) << 2) | ((v >> 2) & 0x3333333333333333ull);
    v = ((v & 0x0F0F0F0F0F0F0F0Full) << 4) | ((v >> 4) & 0x0F0F0F0F0F0F0F0Full);
    return v;
}

}  // namespace

void ReverseBitsOfRun(uint8_t* dst, const uint8_t* src, size_t count)
{
    // Whole chunks through a local copy: a fixed number of lanes that no
    // store can alias, which the compiler turns into vector code.
    constexpr size_t kChunkBytes = 64;
    size_t i = 0;
    for (; i + kChunkBytes <= count; i += kChunkBytes) {
        uint64_t lanes[kChunkBytes / 8];
        std::memcpy(lanes, src + i, kChunkBytes);
        for (uint64_t& lane : lanes)
            lane = ReverseBitsOfBytes(lane);
        std::memcpy(dst + i, lanes, kChunkBytes);
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t lane;
        std::memcpy(&lane, src + i, 8);
        lane = ReverseBitsOfBytes(lane);
        std::memcpy(dst + i, &lane, 8);
    }
    for (; i < count; ++i)
        dst[i] = ReverseBits(src[i]);
}

void CopyDopWordsWithMarkers(uint8_t* dst, const uint8_t* src, size_t words, uint8_t& phase)
{
    // Two words at a time: the pair's markers stay the same all along.
    const uint64_t first = DopMarker(phase);
    const uint64_t second = DopMarker(phase + 1u);
    const uint64_t markers = (first << 24) | (second << 56);
    size_t i = 0;
    for (; i + 2 <= words; i += 2) {
        uint64_t pair;
        std::memcpy(&pair, src + 4 * i, 8);
        pair = (pair & 0x00FFFFFF00FFFFFFull) | markers;
        std::memcpy(dst + 4 * i, &pair, 8);
    }
    if (i < words) {
        uint32_t word;
        std::memcpy(&word, src + 4 * i, 4);
        word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(first << 24);
        std::memcpy(dst + 4 * i, &word, 4);
    }
    phase = static_cast<uint8_t>((phase + words) & 1);
}

void FillDopSilence(uint8_t* out, size_t words, uint8_t& phase)
{
    constexpr uint8_t idle[2] = {kIdleByte, kIdleByte};
    for (size_t i = 0; i < words; ++i)
        StoreDopWord(out + 4 * i, idle, 1, DopMarker(phase + i));
    phase = static_cast<uint8_t>((phase + words) & 1);
}

void FillNativeSilence(uint8_t* out, size_t count)
{
    std::memset(out, kIdleByte, count);
}

void StoreDopRun(uint8_t* out, size_t outStride, const uint8_t* dsd, size_t frames, uint64_t phase)
{
    // Two words at a time, A then B, so that the marker is a constant of
    // the loop.
    const uint32_t first = uint32_t{DopMarker(phase)} << 24;
    const uint32_t second = uint32_t{DopMarker(phase + 1)} << 24;
    size_t f = 0;
    for (; f + 2 <= frames; f += 2, dsd += 4) {
        const uint32_t a = first | (uint32_t{dsd[0]} << 16) | (uint32_t{dsd[1]} << 8);
        const uint32_t b = second | (uint32_t{dsd[2]} << 16) | (uint32_t{dsd[3]} << 8);
        std::memcpy(out, &a, 4);
        std::memcpy(out + outStride, &b, 4);
        out += 2 * outStride;
    }
    if (f < frames) {
        const uint32_t a = first | (uint32_t{dsd[0]} << 16) | (uint32_t{dsd[1]} << 8);
        std::memcpy(out, &a, 4);
    }
}

void StoreNativeRun(uint8_t* out, size_t outStride, const uint8_t* dsd, size_t frames)
{
    for (size_t f = 0; f < frames; ++f, dsd += 4, out += outStride)
        std::memcpy(out, dsd, 4);
}

namespace {

template <size_t Channels>
void StoreDopFrames(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels, uint64_t phase)
{
    const size_t n = Channels != 0 ? Channels : channels;
    for (size_t f = 0; f < frames; ++f, dsd += 2 * n) {
        const uint32_t marker = uint32_t{DopMarker(phase + f)} << 24;
        for (size_t c = 0; c < n; ++c, out += 4) {
            const uint32_t w = marker | (uint32_t{dsd[c]} << 16) | (uint32_t{dsd[n + c]} << 8);
            std::memcpy(out, &w, 4);
        }
    }
}

template <size_t Channels>
void StoreNativeFrames(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels)
{
    const size_t n = Channels != 0 ? Channels : channels;
    for (size_t f = 0; f < frames; ++f, dsd += 4 * n) {
        for (size_t c = 0; c < n; ++c, out += 4) {
            const uint32_t w = uint32_t{dsd[c]} | (uint32_t{dsd[n + c]} << 8) | (uint32_t{dsd[2 * n + c]} << 16) |
                               (uint32_t{dsd[3 * n + c]} << 24);
            std::memcpy(out, &w, 4);
        }
    }
}

}  // namespace

void StoreDopFramesInterleaved(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels, uint64_t phase)
{
    if (channels == 2)
        StoreDopFrames<2>(out, dsd, frames, channels, phase);
    else
        StoreDopFrames<0>(out, dsd, frames, channels, phase);
}

void StoreNativeFramesInterleaved(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels)
{
    if (channels == 2)
        StoreNativeFrames<2>(out, dsd, frames, channels);
    else
        StoreNativeFrames<0>(out, dsd, frames, channels);
}

}  // namespace platform::dsd
