#include "core/output/StereoSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The word a little-endian sample of width bytes becomes, put together byte
// by byte: left-aligned, 8-bit samples offset by 128.
uint32_t ExpectedWord(const uint8_t* s, uint32_t width)
{
    uint32_t word = 0;
    for (uint32_t b = 0; b < width; ++b)
        word |= uint32_t{s[b]} << (8 * (4 - width + b));
    return width == 1 ? word ^ 0x80000000u : word;
}

uint32_t WordAt(const std::vector<uint8_t>& out, size_t at, uint32_t f)
{
    return uint32_t{out[at + 4 * f]} | uint32_t{out[at + 4 * f + 1]} << 8 | uint32_t{out[at + 4 * f + 2]} << 16 |
           uint32_t{out[at + 4 * f + 3]} << 24;
}

// Every width, lengths around the vector width, input and outputs off any
// alignment: each word equals the byte-by-byte rule, and nothing past the
// frames is written.
TEST(StereoSplit, EveryWidthLengthAndOffsetGivesTheWordsOfTheSamples)
{
    using Split = void (*)(uint8_t*, uint8_t*, const uint8_t*, uint32_t);
    const struct {
        uint32_t width;
        Split split;
    } widths[] = {{4, SplitStereo32}, {3, SplitStereo24}, {2, SplitStereo16}, {1, SplitStereo8}};
    for (const auto& w : widths) {
        for (uint32_t frames : {0u, 1u, 3u, 4u, 5u, 8u, 31u, 1027u}) {
            for (size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
                SCOPED_TRACE(testing::Message() << "width " << w.width << " frames " << frames << " offset " << offset);
                std::vector<uint8_t> in(offset + size_t{frames} * 2 * w.width);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = static_cast<uint8_t>(i * 151 + 7);
                std::vector<uint8_t> left(offset + 4 * frames + 4, 0xEE), right(offset + 4 * frames + 4, 0xEE);
                w.split(left.data() + offset, right.data() + offset, in.data() + offset, frames);
                for (uint32_t f = 0; f < frames; ++f) {
                    const uint8_t* frame = in.data() + offset + size_t{f} * 2 * w.width;
                    ASSERT_EQ(WordAt(left, offset, f), ExpectedWord(frame, w.width)) << "left frame " << f;
                    ASSERT_EQ(WordAt(right, offset, f), ExpectedWord(frame + w.width, w.width)) << "right frame " << f;
                }
                EXPECT_EQ(WordAt(left, offset, frames), 0xEEEEEEEEu);
                EXPECT_EQ(WordAt(right, offset, frames), 0xEEEEEEEEu);
            }
        }
    }
}

}  // namespace
