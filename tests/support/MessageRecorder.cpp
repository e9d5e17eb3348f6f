/*
 * Keeps posted messages in a list that one mutex guards, and lets a test wait on it. A post runs
 * the handler first, then goes into the list and wakes the waiters, which test their predicate
 * again.
 */
#include "tests/support/MessageRecorder.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace testsupport {

namespace {

std::size_t CountOf(const MessageRecorder::Messages& messages, uint32_t number)
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(),
                                                  [&](const platform::Message& m) { return m.message == number; }));
}

}  // namespace

void MessageRecorder::PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const platform::Message posted{message, wParam, lParam};
    Handler handler;
    {
        // The handler is copied under the lock and called without it, so a slow one holds up no
        // reader.
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(posted);
    // Recording comes after the handler, so a waiter that sees a message knows its handler has
    // returned.
    std::lock_guard lock(m_mutex);
    m_messages.push_back(posted);
    m_posted.notify_all();
}

void MessageRecorder::SetHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

MessageRecorder::Messages MessageRecorder::All() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

MessageRecorder::Messages MessageRecorder::Numbered(uint32_t message) const
{
    std::lock_guard lock(m_mutex);
    Messages found;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(found),
                 [&](const platform::Message& m) { return m.message == message; });
    return found;
}

std::size_t MessageRecorder::Count(uint32_t message) const
{
    std::lock_guard lock(m_mutex);
    return CountOf(m_messages, message);
}

void MessageRecorder::Clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

bool MessageRecorder::WaitUntil(const Predicate& predicate, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate gets the list itself because the lock is held: calling All or Count from it
    // would lock the mutex twice. CountOf takes a list for the same reason.
    return m_posted.wait_for(lock, limit, [&] { return predicate(m_messages); });
}

bool MessageRecorder::WaitForCount(uint32_t message, std::size_t count, std::chrono::milliseconds limit) const
{
    return WaitUntil([&](const Messages& messages) { return CountOf(messages, message) >= count; }, limit);
}

}  // namespace testsupport
