/*
 * Scope guards log to a string or counter as their scope is left by falling through, returning or
 * throwing, so the tests can compare the order and number of their calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/util/ScopeExit.h"

namespace {

enum class Way { ToTheEnd, Return, Throw };

// Leaves a scope with two guards the given way; what happened, in order.
std::string Leave(Way way)
{
    std::string trace;
    // The lambda gives the guards a scope that ends before trace is returned; trace is declared
    // outside it and outlives them.
    const auto scope = [&] {
        platform::ScopeExit outer([&] { trace += "outer;"; });
        platform::ScopeExit inner([&] { trace += "inner;"; });
        if (way == Way::Return)
            return;
        if (way == Way::Throw)
            throw std::runtime_error("leaving");
        trace += "end;";
    };
    try {
        scope();
    } catch (const std::runtime_error&) {
        // Unwinding destroys both guards before the handler runs, so "caught;" comes last.
        trace += "caught;";
    }
    return trace;
}

TEST(ScopeExit, RunsOnceAtEveryWayOutInReverseOrder)
{
    EXPECT_EQ(Leave(Way::ToTheEnd), "end;inner;outer;");
    EXPECT_EQ(Leave(Way::Return), "inner;outer;");
    EXPECT_EQ(Leave(Way::Throw), "inner;outer;caught;");
}

TEST(ScopeExit, RunsWhenTheScopeEndsNotBefore)
{
    int calls = 0;
    {
        platform::ScopeExit guard([&] { ++calls; });
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
}

}  // namespace
