#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/util/ScopeExit.h"

namespace {

enum class Leave { AtTheEnd, ByReturn, ByException };

struct ExitCase {
    const char* name;
    Leave leave;
    bool dismissed;
    int runs;  // how often the callable runs
};

void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScopeExit : public ::testing::TestWithParam<ExitCase> {};

// The callable runs once when the scope is left, whichever way, and not
// before; a dismissed one never runs.
TEST_P(ScopeExit, RunsOnceOnLeavingUnlessDismissed)
{
    const ExitCase& c = GetParam();
    int runs = 0;
    try {
        [&] {
            platform::ScopeExit guard([&runs]() noexcept { ++runs; });
            if (c.dismissed)
                guard.Dismiss();
            EXPECT_EQ(runs, 0) << "ran before the scope was left";
            if (c.leave == Leave::ByException)
                throw std::runtime_error("leaving");
            if (c.leave == Leave::ByReturn)
                return;
            EXPECT_EQ(runs, 0) << "ran before the scope was left";
        }();
    } catch (const std::runtime_error&) {
        EXPECT_EQ(c.leave, Leave::ByException);
    }
    EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScopeExit,
                         ::testing::Values(ExitCase{"AtTheEnd", Leave::AtTheEnd, false, 1},
                                           ExitCase{"ByReturn", Leave::ByReturn, false, 1},
                                           ExitCase{"ByException", Leave::ByException, false, 1},
                                           ExitCase{"DismissedAtTheEnd", Leave::AtTheEnd, true, 0},
                                           ExitCase{"DismissedByReturn", Leave::ByReturn, true, 0},
                                           ExitCase{"DismissedByException", Leave::ByException, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards undo in the reverse order of the steps they follow, and a guard
// owns what its callable captured.
TEST(ScopeExitOrder, GuardsRunInReverseOrderAndOwnTheirCallable)
{
    std::vector<std::string> undone;
    auto name = std::make_unique<std::string>("second");
    {
        platform::ScopeExit first([&undone]() noexcept { undone.push_back("first"); });
        platform::ScopeExit second([&undone, owned = std::move(name)]() noexcept { undone.push_back(*owned); });
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"second", "first"}));
}

}  // namespace
