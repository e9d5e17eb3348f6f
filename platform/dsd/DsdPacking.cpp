#include "platform/dsd/DsdPacking.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <tmmintrin.h>

#include "platform/util/CpuFeatures.h"
#define ZV_DOP_SHUFFLES 1
#endif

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

#if defined(__SSE2__)
// The bit order of each byte reversed (the masks keep every bit in its byte).
inline __m128i ReverseBitsOfLanes(__m128i v)
{
    const __m128i m1 = _mm_set1_epi8(0x55);
    const __m128i m2 = _mm_set1_epi8(0x33);
    const __m128i m4 = _mm_set1_epi8(0x0F);
    v = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, m1), 1), _mm_and_si128(_mm_srli_epi16(v, 1), m1));
    v = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, m2), 2), _mm_and_si128(_mm_srli_epi16(v, 2), m2));
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, m4), 4), _mm_and_si128(_mm_srli_epi16(v, 4), m4));
}

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

#if defined(ZV_DOP_SHUFFLES)
// DoP words by byte shuffles, on machines that have them (SSSE3): the DoP
// runs of stereo streams, the bulk of what DSD playback packs.

// The marker words of two stereo frames from phase on: the first frame's
// marker in both its words, then the next frame's.
inline __m128i DopMarkerPairs(uint64_t phase)
{
    const auto first = static_cast<int>(uint32_t{DopMarker(phase)} << 24);
    const auto second = static_cast<int>(uint32_t{DopMarker(phase + 1)} << 24);
    return _mm_setr_epi32(first, first, second, second);
}

// Each byte's bit order reversed: both nibbles through a table.
__attribute__((target("ssse3"))) inline __m128i ReverseBitsByShuffle(__m128i v)
{
    const __m128i reversed = _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(reversed, _mm_and_si128(v, nibble));
    const __m128i high = _mm_shuffle_epi8(reversed, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    // low holds values below 16: shifting the 16-bit lanes keeps them in their bytes.
    return _mm_or_si128(_mm_slli_epi16(low, 4), high);
}

// Two stereo frames' DoP words (left, right, left, right) from 16 bytes at
// a place the shuffle names: for each word 0x00, the later byte, the earlier
// byte, then the marker.
__attribute__((target("ssse3"))) inline void StoreTwoDopFrames(uint8_t* out, __m128i bytes, __m128i shuffle,
                                                               __m128i markers)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(bytes, shuffle), markers));
}

// Stereo DoP frames from each channel's bytes, eight frames at a time; the
// frames done.
__attribute__((target("ssse3"))) size_t StoreDopStereoByShuffle(uint8_t* out, const uint8_t* left,
                                                                const uint8_t* right, size_t frames, uint64_t phase,
                                                                bool reverseBits)
{
    // After pairing the channels' 16-bit lanes, frame k's bytes are
    // l(2k) l(2k+1) r(2k) r(2k+1) at 4k.
    const __m128i first = _mm_setr_epi8(-1, 1, 0, -1, -1, 3, 2, -1, -1, 5, 4, -1, -1, 7, 6, -1);
    const __m128i second = _mm_setr_epi8(-1, 9, 8, -1, -1, 11, 10, -1, -1, 13, 12, -1, -1, 15, 14, -1);
    const __m128i markers = DopMarkerPairs(phase);
    size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        __m128i l = Load16(left + 2 * f);
        __m128i r = Load16(right + 2 * f);
        if (reverseBits) {
            l = ReverseBitsByShuffle(l);
            r = ReverseBitsByShuffle(r);
        }
        const __m128i low = _mm_unpacklo_epi16(l, r);
        const __m128i high = _mm_unpackhi_epi16(l, r);
        StoreTwoDopFrames(out + 8 * f, low, first, markers);
        StoreTwoDopFrames(out + 8 * f + 16, low, second, markers);
        StoreTwoDopFrames(out + 8 * f + 32, high, first, markers);
        StoreTwoDopFrames(out + 8 * f + 48, high, second, markers);
    }
    return f;
}

// Stereo DoP frames from bytes that interleave over the channels, four
// frames at a time; the frames done.
__attribute__((target("ssse3"))) size_t StoreDopInterleavedStereoByShuffle(uint8_t* out, const uint8_t* dsd,
                                                                           size_t frames, uint64_t phase)
{
    // Frame k's bytes are l(2k) r(2k) l(2k+1) r(2k+1) at 4k.
    const __m128i first = _mm_setr_epi8(-1, 2, 0, -1, -1, 3, 1, -1, -1, 6, 4, -1, -1, 7, 5, -1);
    const __m128i second = _mm_setr_epi8(-1, 10, 8, -1, -1, 11, 9, -1, -1, 14, 12, -1, -1, 15, 13, -1);
    const __m128i markers = DopMarkerPairs(phase);
    size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        const __m128i bytes = Load16(dsd + 4 * f);
        StoreTwoDopFrames(out + 8 * f, bytes, first, markers);
        StoreTwoDopFrames(out + 8 * f + 16, bytes, second, markers);
    }
    return f;
}
#endif

#if defined(__SSE2__)
// Sixteen bytes each of interleaved stereo bytes (left, right, left...) in
// a and b: the left channel's 16 bytes and the right channel's.
inline void SplitEvenOddBytes(__m128i a, __m128i b, __m128i& left, __m128i& right)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    left = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    right = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}
#endif

// The Bytes bytes of a channel at in, their bits reversed when asked.
template <size_t Bytes>
std::array<uint8_t, Bytes> ChannelBytes(const uint8_t* in, bool reverse)
{
    std::array<uint8_t, Bytes> bytes;
    for (size_t i = 0; i < Bytes; ++i)
        bytes[i] = reverse ? ReverseBits(in[i]) : in[i];
    return bytes;
}

}  // namespace

void StoreDopStereoRun(uint8_t* out, const uint8_t* left, const uint8_t* right, size_t frames, uint64_t phase,
                       bool reverseBits)
{
    size_t f = 0;
#if defined(ZV_DOP_SHUFFLES)
    if (CpuHasByteShuffles())
        f = StoreDopStereoByShuffle(out, left, right, frames, phase, reverseBits);
#endif
    for (; f < frames; ++f) {
        const uint8_t marker = DopMarker(phase + f);
        StoreDopWord(out + 8 * f, ChannelBytes<2>(left + 2 * f, reverseBits).data(), 1, marker);
        StoreDopWord(out + 8 * f + 4, ChannelBytes<2>(right + 2 * f, reverseBits).data(), 1, marker);
    }
}

void StoreNativeStereoRun(uint8_t* out, const uint8_t* left, const uint8_t* right, size_t frames, bool reverseBits)
{
    size_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= frames; f += 4) {
        __m128i l = Load16(left + 4 * f);
        __m128i r = Load16(right + 4 * f);
        if (reverseBits) {
            l = ReverseBitsOfLanes(l);
            r = ReverseBitsOfLanes(r);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * f), _mm_unpacklo_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * f + 16), _mm_unpackhi_epi32(l, r));
    }
#endif
    for (; f < frames; ++f) {
        StoreNativeWord(out + 8 * f, ChannelBytes<4>(left + 4 * f, reverseBits).data(), 1);
        StoreNativeWord(out + 8 * f + 4, ChannelBytes<4>(right + 4 * f, reverseBits).data(), 1);
    }
}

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
    if (channels != 2) {
        StoreDopFrames<0>(out, dsd, frames, channels, phase);
        return;
    }
    size_t f = 0;
#if defined(ZV_DOP_SHUFFLES)
    if (CpuHasByteShuffles())
        f = StoreDopInterleavedStereoByShuffle(out, dsd, frames, phase);
#endif
    StoreDopFrames<2>(out + 8 * f, dsd + 4 * f, frames - f, channels, phase + f);
}

void StoreNativeFramesInterleaved(uint8_t* out, const uint8_t* dsd, size_t frames, size_t channels)
{
    if (channels != 2) {
        StoreNativeFrames<0>(out, dsd, frames, channels);
        return;
    }
    size_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= frames; f += 4) {
        __m128i left, right;
        SplitEvenOddBytes(Load16(dsd + 8 * f), Load16(dsd + 8 * f + 16), left, right);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * f), _mm_unpacklo_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * f + 16), _mm_unpackhi_epi32(left, right));
    }
#endif
    StoreNativeFrames<2>(out + 8 * f, dsd + 8 * f, frames - f, channels);
}

}  // namespace platform::dsd
