/*
 * Checks that a device name gets the best score among the patterns matching it, held within 0 to
 * 100, and that filtering keeps names scoring above 0.
 */
#include <gtest/gtest.h>

#include "core/output/DeviceNameMatcher.h"

TEST(DeviceNameMatcher, DefaultMatcherTakesTheMakersDrivers)
{
    const auto matcher = CreateDefaultDeviceNameMatcher();
    // Matching is case-sensitive: "zarn USB Audio" scores 0.
    const struct {
        const char* name;
        int score;
    } cases[] = {{"Zarn USB Audio", 100}, {"My Zarn", 100}, {"xZarnx", 100}, {"zarn USB Audio", 0}, {"", 0},
                 {"Other Device", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(matcher->Match(c.name), c.score) << c.name;
}

TEST(DeviceNameMatcher, ScoresAreClampedAndTheBestWholeMatchCounts)
{
    CAsioDeviceNameMatcher matcher;
    EXPECT_EQ(matcher.Match("anything"), 0);  // empty list
    matcher.AddPattern("^A.*$", 250);
    matcher.AddPattern("^AB$", 40);
    matcher.AddPattern("^B.*$", -5);
    matcher.AddPattern("C", 70);  // matches only the whole name "C"
    matcher.AddPattern("([", 90);  // does not compile: matches nothing
    // Two patterns match: 250 is cut to 100 and beats 40.
    EXPECT_EQ(matcher.Match("AB"), 100);
    EXPECT_EQ(matcher.Match("Bee"), 0);
    EXPECT_EQ(matcher.Match("xCx"), 0);
    EXPECT_EQ(matcher.Match("C"), 70);
    // Survivors keep their input order; "Bee" drops out because its -5 became 0.
    EXPECT_EQ(matcher.FilterNames({"C", "Bee", "Apple", "xCx"}), (std::vector<std::string>{"C", "Apple"}));
}
