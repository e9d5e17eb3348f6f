/*
 * Pins down byte for byte how separate channel halves, as an ASIO host fills them, become one
 * interleaved ALSA half, and which half sizes are offered for a sample rate. The layout tests go
 * through the Interleave helper with bytes that tell channel and time order apart, then compare
 * the whole output with a written-out table. Size tests ask the interleaver for frames and bytes
 * without touching sample data. The last test covers ChooseBufferSizes and IsOfferedBufferSize,
 * which need no interleaver.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/asio/AlsaInterleaver.h"
#include "platform/asio/AsioBufferSizes.h"

namespace {

using platform::asio::AlsaInterleaver;
using platform::alsa::AlsaSampleFormat;
using platform::asio::AsioBufferSizes;
using platform::asio::ChooseBufferSizes;
using platform::asio::IsOfferedBufferSize;

// halfSamples counts samples per channel, and sources holds one pointer per channel in channel
// order, nullptr for a channel without a buffer.
std::vector<uint8_t> Interleave(AlsaSampleFormat format, uint32_t channels, uint32_t halfSamples,
                                const std::vector<const uint8_t*>& sources)
{
    const AlsaInterleaver interleaver(format, channels, halfSamples);
    // 0xEE occurs in none of the expected tables, so a byte that Interleave leaves unwritten shows
    // up as a mismatch.
    std::vector<uint8_t> out(interleaver.HalfBytes(), 0xEE);
    interleaver.Interleave(sources, out.data());
    return out;
}

// 64 DSD samples a channel: 8 bytes, earliest first. Each ALSA DSD format
// puts a word's earliest byte at its top: first in memory for big-endian
// words and DSD_U8, last for little-endian words.
TEST(AlsaInterleaver, PacksDsdBytesIntoEachAlsaWordFormat)
{
    // The high digit names the channel and the low digit the position in time, so a failed
    // comparison shows which byte went where.
    const std::array<uint8_t, 8> left = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const std::array<uint8_t, 8> right = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};
    struct Case {
        AlsaSampleFormat format;
        std::vector<uint8_t> expected;
    };
    // In the DsdU16LE row, left's first word is made of 0x10 and 0x11 and is stored as 0x11, 0x10;
    // right's first word follows as 0x21, 0x20 before left goes on with 0x13, 0x12.
    const Case cases[] = {
        {AlsaSampleFormat::DsdU8,
         {0x10, 0x20, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23, 0x14, 0x24, 0x15, 0x25, 0x16, 0x26, 0x17, 0x27}},
        {AlsaSampleFormat::DsdU16BE,
         {0x10, 0x11, 0x20, 0x21, 0x12, 0x13, 0x22, 0x23, 0x14, 0x15, 0x24, 0x25, 0x16, 0x17, 0x26, 0x27}},
        {AlsaSampleFormat::DsdU16LE,
         {0x11, 0x10, 0x21, 0x20, 0x13, 0x12, 0x23, 0x22, 0x15, 0x14, 0x25, 0x24, 0x17, 0x16, 0x27, 0x26}},
        {AlsaSampleFormat::DsdU32BE,
         {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x14, 0x15, 0x16, 0x17, 0x24, 0x25, 0x26, 0x27}},
        {AlsaSampleFormat::DsdU32LE,
         {0x13, 0x12, 0x11, 0x10, 0x23, 0x22, 0x21, 0x20, 0x17, 0x16, 0x15, 0x14, 0x27, 0x26, 0x25, 0x24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::alsa::FormatName(c.format));
        EXPECT_EQ(Interleave(c.format, 2, 64, {left.data(), right.data()}), c.expected);
        // A frame is one word per channel, so the 8 bytes of a channel make 8 frames of DSD_U8, 4
        // of the 16-bit formats and 2 of the 32-bit ones.
        EXPECT_EQ(AlsaInterleaver(c.format, 2, 64).HalfFrames(), 8 / platform::alsa::WordBytes(c.format));
        // The host's type is the same for all five formats, because word size and byte order are
        // dealt with while interleaving.
        EXPECT_EQ(AlsaInterleaver::HostSampleType(c.format), ASIOSTDSDInt8MSB1);
    }
}

// PCM samples are copied byte for byte at the device's own width, which is
// also the width of the host's samples; a channel without a buffer plays
// zero samples of that width.
TEST(AlsaInterleaver, CopiesPcmSamplesAtTheDevicesWidth)
{
    // Two samples a channel at every width; every byte differs.
    const std::array<uint8_t, 8> left = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const std::array<uint8_t, 8> right = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};
    struct Case {
        AlsaSampleFormat format;
        ASIOSampleType hostType;
        std::size_t width;
        std::vector<uint8_t> expected;
    };
    // The 24-bit row is packed without padding: a frame is 9 bytes, and left's second sample
    // starts at its byte 3, 0x13. The narrower widths leave the tail of the 8 source bytes unused.
    const Case cases[] = {
        {AlsaSampleFormat::S32LE, ASIOSTInt32LSB, 4,
         {0x10, 0x11, 0x12, 0x13, 0, 0, 0, 0, 0x20, 0x21, 0x22, 0x23,
          0x14, 0x15, 0x16, 0x17, 0, 0, 0, 0, 0x24, 0x25, 0x26, 0x27}},
        {AlsaSampleFormat::S24_3LE, ASIOSTInt24LSB, 3,
         {0x10, 0x11, 0x12, 0, 0, 0, 0x20, 0x21, 0x22, 0x13, 0x14, 0x15, 0, 0, 0, 0x23, 0x24, 0x25}},
        {AlsaSampleFormat::S16LE, ASIOSTInt16LSB, 2, {0x10, 0x11, 0, 0, 0x20, 0x21, 0x12, 0x13, 0, 0, 0x22, 0x23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::alsa::FormatName(c.format));
        // The missing channel sits in the middle, so right lands in its own slot only if the gap
        // is written and stepped over.
        EXPECT_EQ(Interleave(c.format, 3, 2, {left.data(), nullptr, right.data()}), c.expected);
        EXPECT_EQ(AlsaInterleaver::HostSampleType(c.format), c.hostType);
        EXPECT_EQ(AlsaInterleaver::ChannelHalfBytes(c.format, 512), 512 * c.width);
        // For PCM a frame is one sample per channel, so frames equal samples; at 24 bits the half
        // is 3 * 512 * 3 = 4608 bytes.
        const AlsaInterleaver interleaver(c.format, 3, 512);
        EXPECT_EQ(interleaver.HalfFrames(), 512u);
        EXPECT_EQ(interleaver.HalfBytes(), 3 * 512 * c.width);
    }
}

// DSD silence is the byte 0x69, which has four of its eight bits set and so averages to zero; zero
// bytes would be a full-scale level instead.
TEST(AlsaInterleaver, ChannelsWithoutABufferPlaySilence)
{
    const std::array<uint8_t, 4> dsd = {0xA0, 0xA1, 0xA2, 0xA3};
    EXPECT_EQ(Interleave(AlsaSampleFormat::DsdU32BE, 2, 32, {nullptr, dsd.data()}),
              (std::vector<uint8_t>{0x69, 0x69, 0x69, 0x69, 0xA0, 0xA1, 0xA2, 0xA3}));

    const AlsaInterleaver interleaver(AlsaSampleFormat::DsdU16LE, 2, 64);
    // The buffer starts as zeros, so each 0x69 must come from FillSilence. Its count is in frames:
    // 3 frames of 2 channels with 2-byte words make 12 bytes.
    std::vector<uint8_t> silence(3 * interleaver.FrameBytes(), 0);
    interleaver.FillSilence(silence.data(), 3);
    EXPECT_EQ(silence, std::vector<uint8_t>(12, 0x69));
}

TEST(AlsaInterleaver, HalfSizes)
{
    // 32768 one-bit samples are 4096 bytes a channel, which is 1024 four-byte words, and two
    // channels together take 8192 bytes.
    EXPECT_EQ(AlsaInterleaver::ChannelHalfBytes(AlsaSampleFormat::DsdU32LE, 32768), 4096u);
    EXPECT_EQ(AlsaInterleaver(AlsaSampleFormat::DsdU32LE, 2, 32768).HalfFrames(), 1024u);
    EXPECT_EQ(AlsaInterleaver(AlsaSampleFormat::DsdU8, 2, 32768).HalfFrames(), 4096u);
    EXPECT_EQ(AlsaInterleaver(AlsaSampleFormat::DsdU32LE, 2, 32768).HalfBytes(), 8192u);
    EXPECT_TRUE(AlsaInterleaver::IsValidHalf(AlsaSampleFormat::S32LE, 1));
    EXPECT_FALSE(AlsaInterleaver::IsValidHalf(AlsaSampleFormat::S32LE, 0));
    EXPECT_TRUE(AlsaInterleaver::IsValidHalf(AlsaSampleFormat::DsdU32BE, 64));
    EXPECT_FALSE(AlsaInterleaver::IsValidHalf(AlsaSampleFormat::DsdU32BE, 48));  // not whole 32-bit words
    EXPECT_TRUE(AlsaInterleaver::IsValidHalf(AlsaSampleFormat::DsdU8, 8));
}

// The preferred half lasts 40 to 80 ms at every rate.
TEST(AsioBufferSizes, PreferredHalfLastsFortyToEightyMilliseconds)
{
    // Each limit is twice the other, so just one power of two fits a rate. At 48000, 2048 samples
    // last 42.7 ms, while 1024 would last 21.3 ms and 4096 85.3 ms.
    const struct {
        double rate;
        int32_t preferred;
    } cases[] = {{44100, 2048},    {48000, 2048},     {88200, 4096},      {96000, 4096},     {176400, 8192},
                 {192000, 8192},   {352800, 16384},   {384000, 16384},    {768000, 32768},   {2822400, 131072},
                 {3072000, 131072}, {5644800, 262144}, {11289600, 524288}, {22579200, 1048576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const AsioBufferSizes sizes = ChooseBufferSizes(c.rate);
        EXPECT_EQ(sizes.preferredSize, c.preferred);
        EXPECT_GE(sizes.preferredSize / c.rate, 0.040);
        EXPECT_LT(sizes.preferredSize / c.rate, 0.080);
        EXPECT_EQ(sizes.minSize, c.preferred / 4);
        EXPECT_EQ(sizes.maxSize, c.preferred * 8);
        // In ASIO a granularity of -1 means that sizes go in powers of two between the minimum and
        // the maximum.
        EXPECT_EQ(sizes.granularity, -1);
        EXPECT_TRUE(IsOfferedBufferSize(sizes, sizes.minSize));
        EXPECT_TRUE(IsOfferedBufferSize(sizes, sizes.maxSize));
        EXPECT_FALSE(IsOfferedBufferSize(sizes, sizes.minSize / 2));
        EXPECT_FALSE(IsOfferedBufferSize(sizes, sizes.maxSize * 2));
        // At 48000 this is 3072, which lies between 512 and 16384 but is not a power of two.
        EXPECT_FALSE(IsOfferedBufferSize(sizes, sizes.preferredSize + sizes.preferredSize / 2));
    }
    // A rate of zero or below gives the same half as 44100 and 48000.
    EXPECT_EQ(ChooseBufferSizes(0.0).preferredSize, 2048);
    EXPECT_EQ(ChooseBufferSizes(-1.0).preferredSize, 2048);
}

}  // namespace
