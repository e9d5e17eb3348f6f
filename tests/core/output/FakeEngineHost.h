#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/output/OutputEngineHost.h"

// The play thread as the engine sees it: loader queues per source slot that
// the test fills, a record of the messages posted to the play thread and of
// the errors reported.
class FakeEngineHost : public IOutputEngineHost {
public:
    struct Post {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    // Queues a copy of bytes as a loader block of a slot.
    void QueueBlock(int slot, const std::vector<uint8_t>& bytes);
    // Queues the end of a track.
    void QueueEnd(int slot);

    void PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    std::optional<LoaderBlock> PopLoaderBlock(int slot) override;
    void ReportError(const std::u16string& text) override;

    std::vector<Post> Posts() const;
    std::vector<std::u16string> Errors() const;
    int Count(uint32_t message) const;
    // Waits (generously) until a message was posted count times.
    bool WaitForPost(uint32_t message, int count = 1);
    // Blocks (and end marks) of a slot not yet taken.
    size_t Queued(int slot) const;
    // What was taken since the last ForgetTaken: blocks with data, and all
    // blocks and end marks.
    struct TakenCount {
        size_t blocks = 0;
        size_t all = 0;
    };
    TakenCount Taken() const;
    void ForgetTaken();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<LoaderBlock> m_queues[2];
    std::vector<Post> m_posts;
    std::vector<std::u16string> m_errors;
    TakenCount m_taken;
};
