/*
 * Several threads post into one recorder at once while the test's own thread waits, then the
 * stored messages are checked against what each thread sent, and clearing is checked last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/MessageRecorder.h"

namespace {

using platform::Message;
using testsupport::MessageRecorder;

// Posts from several threads are all recorded with their parameters; a test
// can wait for them from yet another thread.
TEST(MessageRecorder, RecordsPostsFromAnyThreadAndWaitsForThem)
{
    constexpr uint32_t kThreads = 4;
    constexpr uintptr_t kEach = 500;
    MessageRecorder recorder;
    std::atomic<int> handledPosts{0};
    recorder.SetHandler([&](const Message& m) {
        // Only thread 0 posts 32880, so this counts 500 of the 2000 posts.
        if (m.message == 32880)
            ++handledPosts;
    });
    {
        std::vector<std::jthread> posters;
        for (uint32_t t = 0; t < kThreads; ++t) {
            posters.emplace_back([&recorder, t] {
                for (uintptr_t i = 0; i < kEach; ++i)
                    recorder.PostToMainWindow(32880 + t, i, -static_cast<intptr_t>(t));
            });
        }
        EXPECT_TRUE(recorder.WaitForCount(32880 + kThreads - 1, kEach));
        // The wait above covers just the last thread's number, 32883; the other threads may still
        // be posting, so wait for the full 2000 too.
        EXPECT_TRUE(recorder.WaitUntil([&](const MessageRecorder::Messages& all) { return all.size() == kThreads * kEach; }));
    }
    // Leaving the block joined the posters, so every post call has returned.
    EXPECT_EQ(handledPosts, static_cast<int>(kEach));
    for (uint32_t t = 0; t < kThreads; ++t) {
        const auto mine = recorder.Numbered(32880 + t);
        ASSERT_EQ(mine.size(), kEach);
        EXPECT_EQ(recorder.Count(32880 + t), kEach);
        // Threads may interleave, but each one's own posts must keep their order.
        for (uintptr_t i = 0; i < kEach; ++i)
            EXPECT_EQ(mine[i], (Message{32880 + t, i, -static_cast<intptr_t>(t)}));
    }
    recorder.Clear();
    EXPECT_TRUE(recorder.All().empty());
    EXPECT_FALSE(recorder.WaitForCount(32880, 1, std::chrono::milliseconds(30)));
}

}  // namespace
