/*
 * Checks the random number generator and the shuffled order built from it. Fixed seeds are
 * compared with tables of expected values and orders, and then general properties are tried over
 * many counts, seeds and first entries. The worked orders rest on the generator's values, so when
 * both tests fail, the generator is the place to look first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/playlist/ShuffleRandom.h"
#include "core/playlist/ShuffledOrder.h"

TEST(ShuffleRandom, SequenceOfTheLinearCongruentialGenerator)
{
    // state := state * 214013 + 2531011 (mod 2^32), value = bits 16..30.
    // Seed 1: state 2745024 -> 41, 1210316419 -> 18467, ...
    const struct {
        uint32_t seed;
        // For seed 0 the first state is 2531011, and 2531011 / 65536 rounds down to 38.
        std::vector<int> values;
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724}},
        {0, {38, 7719, 21238, 2437, 8855, 11797}},
        {2, {45, 29216, 24198, 17795, 29484, 19650}},
    };
    for (const auto& c : cases) {
        // A new generator for each case, since drawing a value advances the state.
        ShuffleRandom random(c.seed);
        std::vector<int> values;
        for (size_t i = 0; i < c.values.size(); ++i)
            values.push_back(random.Next());
        EXPECT_EQ(values, c.values) << "seed " << c.seed;
    }

    // The state wraps at 2^32 and the values never leave 0 .. 32767.
    ShuffleRandom random(0xffffffffu);
    for (int i = 0; i < 100000; ++i) {
        const int value = random.Next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, ShuffleRandom::kMaxValue);
    }
}

// Entries are placed in rising order. Each draw moves the cursor forward by the value modulo the
// count, wrapping at the end; from a taken place the cursor then steps down, from 0 to the last
// place, until it finds a free one.
TEST(ShuffledOrder, FixedSeedGivesTheWorkedOrder)
{
    // Worked by hand from the values above, five entries:
    // seed 1, no first: cursor 0+41%5=1 <- 0; 1+18467%5=3 <- 1; 3+6334%5=7-5=2 <- 2;
    //   2+26500%5=2, 2 and 1 taken, 0 <- 3; 0+19169%5=4 <- 4.        => 3 0 2 1 4
    // seed 2, first 2 at 0: 0+45%5=0 taken, wraps to 4 <- 0;
    //   4+29216%5=5-5=0 taken, 4 taken, 3 <- 1; 3+24198%5=6-5=1 <- 3;
    //   1+17795%5=1 taken, 0, 4, 3 taken, 2 <- 4.                      => 2 3 4 1 0
    const struct {
        int count;
        int first;
        uint32_t seed;
        // With seed 2 and entry 0 in front, entry 1 goes to place 4, 2 to place 3, 3 to place 1
        // and 4 to place 2, which gives 0 3 4 2 1.
        std::vector<int> order;
    } cases[] = {
        {5, -1, 1, {3, 0, 2, 1, 4}},
        {5, 2, 2, {2, 3, 4, 1, 0}},
        {5, 7, 2, {0, 3, 4, 2, 1}},   // first past the end puts entry 0 first
        {5, 0, 2, {0, 3, 4, 2, 1}},
        {5, -9, 1, {3, 0, 2, 1, 4}},  // below -1 fixes no entry, as -1
        {1, -1, 1, {0}},
        {0, -1, 1, {}},
        {-3, 0, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeShuffledOrder(c.count, c.first, c.seed), c.order)
            << c.count << " entries, first " << c.first << ", seed " << c.seed;
}

TEST(ShuffledOrder, AlwaysAPermutationWithTheFirstEntryInFront)
{
    for (int count : {1, 2, 3, 7, 64, 301}) {
        for (uint32_t seed : {0u, 1u, 12345u, 0xffffffffu}) {
            // Covers both sides of each limit: below -1, -1 itself, the first and last entry, and
            // one and more past the end.
            for (int first : {-5, -1, 0, count / 2, count - 1, count, count + 9}) {
                const std::vector<int> order = MakeShuffledOrder(count, first, seed);
                std::vector<int> sorted = order;
                std::sort(sorted.begin(), sorted.end());
                std::vector<int> identity(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    identity[static_cast<size_t>(i)] = i;
                // Sorted, the order must be 0 to count - 1, which rules out missing and doubled
                // entries at once.
                ASSERT_EQ(sorted, identity) << count << " entries, first " << first << ", seed " << seed;
                // A negative first fixes no entry, so the front of the order is left unchecked.
                if (first >= 0) {
                    EXPECT_EQ(order[0], first < count ? first : 0);
                }
            }
        }
    }
}
