#include "bench/StageFigures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kStageLine[] =
    "cpu ms per audio second by stage: read 0.500 feed 0.250 switch 0.125 device 0.100 other 0.025\n";

// playbench's output with its stage line, the cpu and audio lines; a run
// whose output lacks one of them, or holds something other than numbers,
// has no figures.
TEST(StageFigures, ReadsTheStageLineAndTheTotalOrNothing)
{
    const std::string whole = std::string("audio seconds: 60.000\ncpu seconds: 0.060\n") + kStageLine;
    const std::optional<StageFigures> figures = ReadStageFigures(whole);
    ASSERT_TRUE(figures.has_value());
    ASSERT_EQ(figures->stages.size(), 5u);
    EXPECT_EQ(figures->stages[0].first, "read");
    EXPECT_DOUBLE_EQ(figures->stages[0].second, 0.5);
    EXPECT_EQ(figures->stages[4].first, "other");
    EXPECT_DOUBLE_EQ(figures->total, 1.0);

    const char* const broken[] = {
        kStageLine,                                      // no cpu or audio line
        "audio seconds: 60.000\ncpu seconds: 0.060\n",  // no stage line
        "audio seconds: 0.000\ncpu seconds: 0.060\ncpu ms per audio second by stage: read 1\n",
        "audio seconds: x\ncpu seconds: 0.060\ncpu ms per audio second by stage: read 1\n",
        "audio seconds: 60\ncpu seconds: \ncpu ms per audio second by stage: read 1\n",
        "audio seconds: 60\ncpu seconds: 1\ncpu ms per audio second by stage: read one\n",
        "audio seconds: 60\ncpu seconds: 1\ncpu ms per audio second by stage: \n",
    };
    for (const char* out : broken)
        EXPECT_FALSE(ReadStageFigures(out).has_value()) << out;
}

// The median of each stage and of the total: the middle run, or the mean of
// the middle two.
TEST(StageFigures, MediansOfOddAndEvenRunCounts)
{
    const auto run = [](double read, double total) { return StageFigures{{{"read", read}}, total}; };
    const StageFigures odd = MedianFigures({run(3, 30), run(1, 10), run(2, 50)});
    EXPECT_DOUBLE_EQ(odd.stages.at(0).second, 2);
    EXPECT_DOUBLE_EQ(odd.total, 30);
    const StageFigures even = MedianFigures({run(4, 40), run(1, 10), run(2, 20), run(3, 30)});
    EXPECT_DOUBLE_EQ(even.stages.at(0).second, 2.5);
    EXPECT_DOUBLE_EQ(even.total, 25);
    EXPECT_TRUE(MedianFigures({}).stages.empty());
}

}  // namespace
