#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dsd/DsdPacking.h"
#include "tests/support/DsdPattern.h"

namespace {

using namespace platform::dsd;

// Bytes that tell position apart, as a channel's DSD stream of count bytes.
std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = testsupport::DsdPatternByte(0, i);
    return bytes;
}

TEST(DsdPacking, ReversesTheBitsOfEveryByteValue)
{
    for (unsigned v = 0; v < 256; ++v) {
        const auto b = static_cast<uint8_t>(v);
        EXPECT_EQ(ReverseBits(b), testsupport::ReverseBits(b)) << v;
    }
    static_assert(ReverseBits(0x01) == 0x80 && ReverseBits(kIdleByte) == 0x69);
}

// Runs of every length around the word steps, from every offset within a
// word, copied and in place; the bytes around the run are left alone.
TEST(DsdPacking, ReversesTheBitsOfARunInPlaceOrCopied)
{
    const std::vector<uint8_t> source = PatternBytes(300);
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{16}, size_t{255},
                               size_t{256}, size_t{291}}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            std::vector<uint8_t> expected(count + 16, 0xEE);
            for (size_t i = 0; i < count; ++i)
                expected[offset + i] = testsupport::ReverseBits(source[i]);

            std::vector<uint8_t> copied(count + 16, 0xEE);
            ReverseBitsOfRun(copied.data() + offset, source.data(), count);
            EXPECT_EQ(copied, expected);

            std::vector<uint8_t> inPlace(count + 16, 0xEE);
            std::copy_n(source.begin(), count, inPlace.begin() + static_cast<ptrdiff_t>(offset));
            ReverseBitsOfRun(inPlace.data() + offset, inPlace.data() + offset, count);
            EXPECT_EQ(inPlace, expected);
        }
    }
}

// A channel's bytes lie next to each other (planar) or a frame apart
// (interleaved): the stride between them.
TEST(DsdPacking, PacksDopAndNativeWordsFromAChannelsBytes)
{
    struct Case {
        std::vector<uint8_t> bytes;
        size_t stride;
        std::vector<uint8_t> dop;     // with marker A
        std::vector<uint8_t> native;  // earliest byte first
    };
    const Case cases[] = {
        {{0x11, 0x22, 0x33, 0x44}, 1, {0x00, 0x22, 0x11, 0x05}, {0x11, 0x22, 0x33, 0x44}},
        {{0x11, 0xA1, 0x22, 0xA2, 0x33, 0xA3, 0x44, 0xA4}, 2, {0x00, 0x22, 0x11, 0x05}, {0x11, 0x22, 0x33, 0x44}},
        {{0x96, 0x00, 0x00, 0x69, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x01}, 3, {0x00, 0x69, 0x96, 0x05},
         {0x96, 0x69, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << c.stride);
        std::vector<uint8_t> dop(4);
        StoreDopWord(dop.data(), c.bytes.data(), c.stride, kDopMarkerA);
        EXPECT_EQ(dop, c.dop);
        std::vector<uint8_t> native(4);
        StoreNativeWord(native.data(), c.bytes.data(), c.stride);
        EXPECT_EQ(native, c.native);
    }
}

// The runs and frames the plug-ins pack a block with are the single words,
// side by side: per-channel blocks (one channel's bytes in a row) and bytes
// interleaved over the channels, odd and even frame counts, either phase.
TEST(DsdPacking, PacksRunsAndInterleavedFramesWordForWord)
{
    for (const size_t channels : {1u, 2u, 3u, 6u}) {
        for (const size_t frames : {0u, 1u, 2u, 7u, 8u, 9u, 64u, 1001u}) {
            for (const uint64_t phase : {0u, 1u}) {
                SCOPED_TRACE(::testing::Message() << channels << " channels, " << frames << " frames, phase " << phase);
                const auto bytes = PatternBytes(4 * channels * frames + 1);
                const size_t stride = 4 * channels;
                std::vector<uint8_t> runDop(4 * channels * frames, 0xEE), runNative(runDop), wantDop(runDop),
                    wantNative(runDop), mixedDop(runDop), mixedNative(runDop), wantMixedDop(runDop),
                    wantMixedNative(runDop);
                for (size_t c = 0; c < channels; ++c) {
                    // Per-channel blocks: channel c's bytes from 4 x frames x c on.
                    const uint8_t* block = bytes.data() + 4 * frames * c;
                    StoreDopRun(runDop.data() + 4 * c, stride, block, frames, phase);
                    StoreNativeRun(runNative.data() + 4 * c, stride, block, frames);
                    for (size_t f = 0; f < frames; ++f) {
                        StoreDopWord(wantDop.data() + f * stride + 4 * c, block + 2 * f, 1, DopMarker(phase + f));
                        StoreNativeWord(wantNative.data() + f * stride + 4 * c, block + 4 * f, 1);
                        StoreDopWord(wantMixedDop.data() + f * stride + 4 * c, bytes.data() + 2 * channels * f + c,
                                     channels, DopMarker(phase + f));
                        StoreNativeWord(wantMixedNative.data() + f * stride + 4 * c,
                                        bytes.data() + 4 * channels * f + c, channels);
                    }
                }
                StoreDopFramesInterleaved(mixedDop.data(), bytes.data(), frames, channels, phase);
                StoreNativeFramesInterleaved(mixedNative.data(), bytes.data(), frames, channels);
                EXPECT_EQ(runDop, wantDop);
                EXPECT_EQ(runNative, wantNative);
                EXPECT_EQ(mixedDop, wantMixedDop);
                EXPECT_EQ(mixedNative, wantMixedNative);
            }
        }
    }
}

// Both channels of a stereo stream in one pass equal the single words of
// each channel side by side, with the bits of LSB-first bytes reversed:
// lengths around the vector width, either phase, bytes off any alignment.
TEST(DsdPacking, PacksStereoRunsWordForWordWithOrWithoutBitReversal)
{
    for (const size_t frames : {0u, 1u, 7u, 8u, 9u, 33u, 1001u}) {
        for (const uint64_t phase : {0u, 1u}) {
            for (const bool reverse : {false, true}) {
                for (const size_t offset : {size_t{0}, size_t{3}}) {
                    SCOPED_TRACE(::testing::Message() << frames << " frames, phase " << phase << ", reverse " << reverse
                                                      << ", offset " << offset);
                    const auto bytes = PatternBytes(offset + 8 * frames + 1);
                    const uint8_t* left = bytes.data() + offset;
                    const uint8_t* right = left + 4 * frames;
                    std::vector<uint8_t> read(bytes.begin(), bytes.end());
                    if (reverse)
                        for (uint8_t& b : read)
                            b = ReverseBits(b);
                    const uint8_t* readLeft = read.data() + offset;
                    const uint8_t* readRight = readLeft + 4 * frames;
                    std::vector<uint8_t> dop(offset + 8 * frames + 8, 0xEE), native(dop), wantDop(dop), wantNative(dop);
                    StoreDopStereoRun(dop.data() + offset, left, right, frames, phase, reverse);
                    StoreNativeStereoRun(native.data() + offset, left, right, frames, reverse);
                    for (size_t f = 0; f < frames; ++f) {
                        uint8_t* d = wantDop.data() + offset + 8 * f;
                        StoreDopWord(d, readLeft + 2 * f, 1, DopMarker(phase + f));
                        StoreDopWord(d + 4, readRight + 2 * f, 1, DopMarker(phase + f));
                        uint8_t* n = wantNative.data() + offset + 8 * f;
                        StoreNativeWord(n, readLeft + 4 * f, 1);
                        StoreNativeWord(n + 4, readRight + 4 * f, 1);
                    }
                    EXPECT_EQ(dop, wantDop);
                    EXPECT_EQ(native, wantNative);
                }
            }
        }
    }
}

TEST(DsdPacking, MarkersAlternateFromAPhase)
{
    EXPECT_EQ(kDopMarkerA, 0x05);
    EXPECT_EQ(kDopMarkerB, 0xFA);
    for (uint64_t phase = 0; phase < 6; ++phase)
        EXPECT_EQ(DopMarker(phase), phase % 2 == 0 ? kDopMarkerA : kDopMarkerB) << phase;
}

// Odd and even runs from either phase, copied and in place: each word keeps
// its sample and takes the next marker; the phase is left at the word after
// the run; nothing past the run is written.
TEST(DsdPacking, RewritesDopMarkersOfARunFromAPhase)
{
    const std::vector<uint8_t> source = PatternBytes(4 * 9);
    for (const size_t words : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{7}, size_t{8}}) {
        for (const uint8_t startPhase : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << words << " words from phase " << int{startPhase});
            std::vector<uint8_t> expected(source.size(), 0xEE);
            for (size_t w = 0; w < words; ++w) {
                std::copy_n(source.begin() + static_cast<ptrdiff_t>(4 * w), 3, expected.begin() + static_cast<ptrdiff_t>(4 * w));
                expected[4 * w + 3] = DopMarker(startPhase + w);
            }
            const auto endPhase = static_cast<uint8_t>((startPhase + words) % 2);

            std::vector<uint8_t> copied(source.size(), 0xEE);
            uint8_t phase = startPhase;
            CopyDopWordsWithMarkers(copied.data(), source.data(), words, phase);
            EXPECT_EQ(copied, expected);
            EXPECT_EQ(phase, endPhase);

            std::vector<uint8_t> inPlace = source;
            phase = startPhase;
            CopyDopWordsWithMarkers(inPlace.data(), inPlace.data(), words, phase);
            std::copy(source.begin() + static_cast<ptrdiff_t>(4 * words), source.end(),
                      expected.begin() + static_cast<ptrdiff_t>(4 * words));
            EXPECT_EQ(inPlace, expected);
            EXPECT_EQ(phase, endPhase);
        }
    }
}

// A channel's run cut into pieces of odd and even lengths gets the markers
// of the whole run.
TEST(DsdPacking, MarkersGoOnAcrossPieces)
{
    const std::vector<uint8_t> source = PatternBytes(4 * 12);
    std::vector<uint8_t> whole(source.size());
    uint8_t phase = 1;
    CopyDopWordsWithMarkers(whole.data(), source.data(), 12, phase);

    std::vector<uint8_t> pieces(source.size());
    uint8_t piecePhase = 1;
    size_t at = 0;
    for (const size_t words : {3, 2, 1, 4, 2}) {
        CopyDopWordsWithMarkers(pieces.data() + 4 * at, source.data() + 4 * at, words, piecePhase);
        at += words;
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(piecePhase, phase);
}

TEST(DsdPacking, WritesSilenceWordsAndIdleBytes)
{
    for (const size_t words : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
        for (const uint8_t startPhase : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << words << " words from phase " << int{startPhase});
            std::vector<uint8_t> expected(4 * 6, 0xEE);
            for (size_t w = 0; w < words; ++w) {
                expected[4 * w] = 0x00;
                expected[4 * w + 1] = 0x96;
                expected[4 * w + 2] = 0x96;
                expected[4 * w + 3] = (startPhase + w) % 2 == 1 ? 0xFA : 0x05;
            }
            std::vector<uint8_t> out(expected.size(), 0xEE);
            uint8_t phase = startPhase;
            FillDopSilence(out.data(), words, phase);
            EXPECT_EQ(out, expected);
            EXPECT_EQ(phase, (startPhase + words) % 2);
        }
    }

    std::vector<uint8_t> idle(9, 0xEE);
    FillNativeSilence(idle.data(), 7);
    EXPECT_EQ(idle, (std::vector<uint8_t>{0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0xEE, 0xEE}));
}

}  // namespace
