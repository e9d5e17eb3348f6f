#include "core/output/StereoSplit.h"

#include <cstring>

#include "core/output/SampleWord.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <tmmintrin.h>

#include "platform/util/CpuFeatures.h"
#define ZV_SPLIT_SHUFFLES 1
#endif

namespace {

// Frames from first on, one at a time.
template <uint32_t SampleBytes>
void SplitRest(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t first, uint32_t frames)
{
    for (uint32_t f = first; f < frames; ++f) {
        const uint32_t l = SampleWord<SampleBytes>(in + 2 * SampleBytes * f);
        const uint32_t r = SampleWord<SampleBytes>(in + 2 * SampleBytes * f + SampleBytes);
        std::memcpy(left + 4 * f, &l, 4);
        std::memcpy(right + 4 * f, &r, 4);
    }
}

#if defined(__SSE2__)
// Four frames of words [l0 r0 l1 r1] [l2 r2 l3 r3] into [l0 l1 l2 l3] and [r0 r1 r2 r3].
inline void StoreSplitWords(uint8_t* left, uint8_t* right, __m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left), _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right), _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}
#endif

#if defined(ZV_SPLIT_SHUFFLES)
// 24-bit stereo frames by byte shuffles (SSSE3), four frames at a time; the
// frames done.
__attribute__((target("ssse3"))) uint32_t SplitStereo24ByShuffle(uint8_t* left, uint8_t* right, const uint8_t* in,
                                                                 uint32_t frames)
{
    // Four frames are 24 bytes: the first two frames from a load at 0, the
    // other two from a load at 8, whose frames begin at its bytes 4 and 10.
    const __m128i leftFirst = _mm_setr_epi8(-1, 0, 1, 2, -1, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i leftSecond = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 6, -1, 10, 11, 12);
    const __m128i rightFirst = _mm_setr_epi8(-1, 3, 4, 5, -1, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i rightSecond = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 8, 9, -1, 13, 14, 15);
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 6 * f));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 6 * f + 8));
        const __m128i l = _mm_or_si128(_mm_shuffle_epi8(a, leftFirst), _mm_shuffle_epi8(b, leftSecond));
        const __m128i r = _mm_or_si128(_mm_shuffle_epi8(a, rightFirst), _mm_shuffle_epi8(b, rightSecond));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 4 * f), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 4 * f), r);
    }
    return f;
}
#endif

}  // namespace

void SplitStereo32(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames)
{
    uint32_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= frames; f += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * f));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * f + 16));
        StoreSplitWords(left + 4 * f, right + 4 * f, a, b);
    }
#endif
    SplitRest<4>(left, right, in, f, frames);
}

void SplitStereo24(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames)
{
    uint32_t f = 0;
#if defined(ZV_SPLIT_SHUFFLES)
    if (platform::CpuHasByteShuffles())
        f = SplitStereo24ByShuffle(left, right, in, frames);
#endif
    SplitRest<3>(left, right, in, f, frames);
}

void SplitStereo16(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames)
{
    uint32_t f = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; f + 4 <= frames; f += 4) {
        // Each 16-bit sample into the upper half of a word: [l0 r0 l1 r1], [l2 r2 l3 r3].
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * f));
        StoreSplitWords(left + 4 * f, right + 4 * f, _mm_unpacklo_epi16(zero, v), _mm_unpackhi_epi16(zero, v));
    }
#endif
    SplitRest<2>(left, right, in, f, frames);
}

void SplitStereo8(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames)
{
    SplitRest<1>(left, right, in, 0, frames);
}
