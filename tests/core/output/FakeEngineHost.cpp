/*
 * Stands in for the play thread in engine tests. The test queues blocks and end marks per slot,
 * the engine pops them from its own threads, and whatever the engine posts or reports is recorded
 * for the test to read. One mutex guards all of this state, and readers get copies, so they can
 * inspect them while the engine runs on.
 */
#include "tests/core/output/FakeEngineHost.h"

#include <chrono>
#include <cstring>

#include "platform/memory/PageAllocator.h"
#include "platform/memory/PageBlock.h"

void FakeEngineHost::QueueBlock(int slot, const std::vector<uint8_t>& bytes)
{
    // Allocated and copied before the lock is taken, so the engine's pops don't wait for it.
    platform::PageBlock data(static_cast<uint8_t*>(platform::AllocatePages(bytes.size())));
    std::memcpy(data.get(), bytes.data(), bytes.size());
    std::lock_guard lock(m_mutex);
    m_queues[slot].push_back({std::move(data), static_cast<uint32_t>(bytes.size())});
}

void FakeEngineHost::QueueEnd(int slot)
{
    std::lock_guard lock(m_mutex);
    // A default-constructed block is the end mark.
    m_queues[slot].push_back({});
}

void FakeEngineHost::PostToPlayThread(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back({message, wParam, lParam});
    }
    // Notified after the lock is released, so a woken waiter doesn't run straight into a held
    // mutex.
    m_posted.notify_all();
}

std::optional<LoaderBlock> FakeEngineHost::PopLoaderBlock(int slot)
{
    std::lock_guard lock(m_mutex);
    if (slot < 0 || slot > 1 || m_queues[slot].empty())
        return std::nullopt;
    // Moved out first, since pop_front destroys the element.
    std::optional<LoaderBlock> block(std::move(m_queues[slot].front()));
    m_queues[slot].pop_front();
    ++m_taken.all;
    m_taken.blocks += block->EndsTrack() ? 0 : 1;
    return block;
}

void FakeEngineHost::ReportError(const std::u16string& text)
{
    std::lock_guard lock(m_mutex);
    m_errors.push_back(text);
}

std::vector<FakeEngineHost::Post> FakeEngineHost::Posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

std::vector<std::u16string> FakeEngineHost::Errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

int FakeEngineHost::Count(uint32_t message) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Post& p : m_posts)
        n += p.message == message ? 1 : 0;
    return n;
}

bool FakeEngineHost::WaitForPost(uint32_t message, int count)
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so earlier posts count too; after 20 seconds the
    // result is false. The loop is repeated here because Count would lock the mutex this thread
    // already holds.
    return m_posted.wait_for(lock, std::chrono::seconds(20), [&] {
        int n = 0;
        for (const Post& p : m_posts)
            n += p.message == message ? 1 : 0;
        return n >= count;
    });
}

FakeEngineHost::TakenCount FakeEngineHost::Taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

void FakeEngineHost::ForgetTaken()
{
    std::lock_guard lock(m_mutex);
    m_taken = {};
}

size_t FakeEngineHost::Queued(int slot) const
{
    std::lock_guard lock(m_mutex);
    return m_queues[slot].size();
}
