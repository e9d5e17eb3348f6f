/*
 * Checks how a format for exclusive use is found and which ASIO sample type belongs to it.
 * NegotiateExclusiveFormat offers a backend one candidate after another for a given channel count
 * and rate, and the fake backend records what it was asked and accepts just the formats it was
 * given. GetAsioSampleType then maps the container and valid bits of a format to the type.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "renderer/stream/ExclusiveFormat.h"
#include "tests/renderer/support/FakePcmBackend.h"

namespace {

using dravel::PcmFormat;
using streamtest::FakePcmBackend;

PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t container, uint16_t valid)
{
    return PcmFormat{channels, rate, container, valid};
}

struct NegotiationCase {
    const char* name;
    std::vector<PcmFormat> supported;
    bool found;
    PcmFormat expected;
    ASIOSampleType type;
};

TEST(ExclusiveFormat, FirstSupportedFormatInOrderOfPreferenceWins)
{
    const PcmFormat w32 = Format(2, 96000, 32, 32);
    const PcmFormat w32v24 = Format(2, 96000, 32, 24);
    const PcmFormat w24 = Format(2, 96000, 24, 24);
    const PcmFormat w16 = Format(2, 96000, 16, 16);
    // A value that no candidate has, so a failed negotiation that wrote to its output would be
    // noticed.
    const PcmFormat untouched = Format(7, 7, 7, 7);
    // The supported lists run from the least to the most preferred format, so the winner has to
    // come from the order of asking and not from the order of the list.
    const NegotiationCase cases[] = {
        {"all four", {w16, w24, w32v24, w32}, true, w32, ASIOSTInt32LSB},
        {"only 32/24", {w32v24}, true, w32v24, ASIOSTInt32LSB},
        {"24 and 16", {w16, w24}, true, w24, ASIOSTInt24LSB},
        {"only 16", {w16}, true, w16, ASIOSTInt16LSB},
        {"another rate only", {Format(2, 48000, 32, 32)}, false, untouched, 0},
        {"none", {}, false, untouched, 0},
    };
    for (const NegotiationCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePcmBackend backend(c.supported);
        PcmFormat out = untouched;
        EXPECT_EQ(dravel::NegotiateExclusiveFormat(backend, "hw:CARD=Dac,DEV=0", 2, 96000, &out), c.found);
        EXPECT_EQ(out, c.expected);
        if (c.found) {
            EXPECT_EQ(dravel::GetAsioSampleType(out), c.type);
        }
    }
}

TEST(ExclusiveFormat, AsksInOrderAndStopsAtTheFirstTaken)
{
    // Supports nothing, so the negotiation goes through all its candidates and their order can be
    // read back.
    FakePcmBackend refusing;
    PcmFormat out{};
    EXPECT_FALSE(dravel::NegotiateExclusiveFormat(refusing, "hw:CARD=Dac,DEV=0", 6, 44100, &out));
    EXPECT_EQ(refusing.Asked(), (std::vector<PcmFormat>{Format(6, 44100, 32, 32), Format(6, 44100, 32, 24),
                                                        Format(6, 44100, 24, 24), Format(6, 44100, 16, 16)}));

    FakePcmBackend taking24({Format(6, 44100, 24, 24)});
    EXPECT_TRUE(dravel::NegotiateExclusiveFormat(taking24, "hw:CARD=Dac,DEV=0", 6, 44100, &out));
    // 32/32 and 32/24 are refused, 24/24 is taken as the third, and 16/16 is not asked for any
    // more.
    EXPECT_EQ(taking24.Asked().size(), 3u);
}

TEST(ExclusiveFormat, BusyDeviceOffersNothing)
{
    FakePcmBackend backend({Format(2, 44100, 32, 32)});
    // The device would take 32/32, but with this error every query fails, so the result is no
    // format and an untouched output.
    backend.FailWith(-EBUSY);
    PcmFormat out{};
    EXPECT_FALSE(dravel::NegotiateExclusiveFormat(backend, "hw:CARD=Dac,DEV=0", 2, 44100, &out));
    EXPECT_EQ(out, PcmFormat{});
}

TEST(ExclusiveFormat, AbsurdChannelCountsAndRatesAreRefusedWithoutAskingTheDevice)
{
    struct Request {
        int32_t channels;
        int32_t rate;
        // Serves for both checks: the fake supports the two requests within range, so being asked
        // and finding a format go together.
        bool asked;
    };
    // The accepted range is 1 to 32 channels and a rate of 1 to 1536000. Both ends are tried, and
    // 33 channels and a rate of 1536001 lie just outside. The fields are signed so that negative
    // values can be passed.
    const Request requests[] = {
        {0, 44100, false}, {-2, 44100, false},    {33, 44100, false},  {2, 0, false},
        {2, -44100, false}, {2, 1536001, false}, {32, 1536000, true}, {1, 1, true},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(testing::Message() << r.channels << " channels at " << r.rate);
        // The request for 1 channel at rate 1 is met by 16/16 alone, the last candidate.
        FakePcmBackend backend({Format(32, 1536000, 32, 32), Format(1, 1, 16, 16)});
        PcmFormat out{};
        EXPECT_EQ(dravel::NegotiateExclusiveFormat(backend, "hw:CARD=Dac,DEV=0", r.channels, r.rate, &out), r.asked);
        EXPECT_EQ(!backend.Asked().empty(), r.asked);
    }
}

TEST(ExclusiveFormat, SampleTypeFollowsContainerAndSignificantBits)
{
    struct Row {
        uint16_t container;
        uint16_t valid;
        ASIOSampleType type;
    };
    // Containers of 16 and 24 bits keep their type with fewer valid bits, as 16/12 and 24/20 show.
    // A 32-bit container needs 24 or 32 valid bits. ASIOSTLastEntry is the answer when no type
    // fits.
    const Row rows[] = {
        {16, 16, ASIOSTInt16LSB},   {16, 12, ASIOSTInt16LSB},   {24, 24, ASIOSTInt24LSB},
        {24, 20, ASIOSTInt24LSB},   {32, 24, ASIOSTInt32LSB}, {32, 32, ASIOSTInt32LSB},
        {32, 20, dravel::ASIOSTLastEntry}, {8, 8, dravel::ASIOSTLastEntry}, {0, 0, dravel::ASIOSTLastEntry},
    };
    for (const Row& row : rows)
        EXPECT_EQ(dravel::GetAsioSampleType(Format(2, 44100, row.container, row.valid)), row.type)
            << row.container << "/" << row.valid;
    EXPECT_EQ(dravel::ASIOSTLastEntry, 41);
}

}  // namespace
