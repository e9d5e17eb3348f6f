/*
 * Keeps posted messages in a deque under one mutex and wakes two kinds of waiter after a change.
 * Get and WaitForMessage sleep on the condition variable; WaitForMessageOrEvent sleeps on its own
 * WakeSignal, attached to both queue and event. Notify reaches both kinds and runs with the
 * queue's lock held. Closing is final: it empties the deque, and Post then refuses new entries.
 */
#include "platform/threads/MessageQueue.h"

#include <algorithm>
#include <new>

namespace platform {

namespace {

// Keeps a WakeSignal attached to an object for the length of a wait.
template <typename Object>
class Attachment {
public:
    // The member pointers name private functions; they are formed inside MessageQueue, which Event
    // declares a friend.
    Attachment(Object& object, WakeSignal& signal, void (Object::*attach)(WakeSignal&),
               void (Object::*detach)(WakeSignal&))
        : m_object(object), m_signal(signal), m_detach(detach)
    {
        (m_object.*attach)(m_signal);
    }
    ~Attachment() { (m_object.*m_detach)(m_signal); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    Object& m_object;
    WakeSignal& m_signal;
    void (Object::*m_detach)(WakeSignal&);
};

}  // namespace

bool MessageQueue::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    try {
        m_messages.push_back(Message{message, wParam, lParam});
    } catch (const std::bad_alloc&) {
        // No sender looks at the result; a thread must not die of a post.
        return false;
    }
    Notify();
    return true;
}

bool MessageQueue::PostQuit(uintptr_t exitCode)
{
    return Post(kQuitMessage, exitCode, 0);
}

bool MessageQueue::Get(Message& message)
{
    std::unique_lock lock(m_mutex);
    if (m_messages.empty() && !m_closed) {
        ++m_waiters;
        // The predicate is checked again after each wake-up, since another thread may have taken
        // the message first.
        m_changed.wait(lock, [&] { return !m_messages.empty() || m_closed; });
        --m_waiters;
    }
    if (m_closed) {
        message = Message{kQuitMessage, 0, 0};
        return false;
    }
    message = m_messages.front();
    m_messages.pop_front();
    return message.message != kQuitMessage;
}

bool MessageQueue::Peek(Message& message)
{
    std::lock_guard lock(m_mutex);
    // A closed queue is always empty, so this also gives false after Close.
    if (m_messages.empty())
        return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

bool MessageQueue::TakeFirstInRange(uint32_t first, uint32_t last, Message& message)
{
    const MessageRange range{first, last};
    std::lock_guard lock(m_mutex);
    // With 5, 18 and 7 queued, the range 6 to 10 takes 7 and leaves 5, 18. A range whose first
    // exceeds its last matches nothing.
    const auto it = std::find_if(m_messages.begin(), m_messages.end(),
                                 [&](const Message& m) { return range.Contains(m.message); });
    if (it == m_messages.end())
        return false;
    message = *it;
    m_messages.erase(it);
    return true;
}

WaitResult MessageQueue::WaitForMessage(std::chrono::milliseconds limit, MessageRange range)
{
    // Fixed once, so wake-ups for messages outside the range don't lengthen the wait.
    const auto deadline = DeadlineAfter(limit);
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return m_closed || HasMessageIn(range); };
    if (!ready()) {
        ++m_waiters;
        const bool woken = deadline ? m_changed.wait_until(lock, *deadline, ready)
                                    : (m_changed.wait(lock, ready), true);
        --m_waiters;
        if (!woken)
            return WaitResult::Timeout;
    }
    return m_closed ? WaitResult::Closed : WaitResult::Message;
}

WaitResult MessageQueue::WaitForMessageOrEvent(Event& event, std::chrono::milliseconds limit, MessageRange range)
{
    const auto deadline = DeadlineAfter(limit);
    // Declared before the attachments, so it is destroyed after both have detached and neither
    // list is left with a dangling pointer.
    WakeSignal signal;
    const Attachment onQueue(*this, signal, &MessageQueue::Attach, &MessageQueue::Detach);
    const Attachment onEvent(event, signal, &Event::Attach, &Event::Detach);
    for (;;) {
        // Read the count before looking: a change after this moves it on.
        const uint64_t seen = signal.Count();
        // The event's lock is released again before the queue's is taken, so the two are never
        // held together. A set event also wins over a closed queue.
        if (event.TryTake())
            return WaitResult::Event;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return WaitResult::Closed;
            if (HasMessageIn(range))
                return WaitResult::Message;
        }
        // A change since the count was read ends this at once and the loop looks again. A zero
        // limit still gets one full look at both objects before Timeout.
        if (!signal.WaitPast(seen, deadline))
            return WaitResult::Timeout;
    }
}

void MessageQueue::Clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

void MessageQueue::Close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_messages.clear();
    m_messages.shrink_to_fit();
    Notify();
}

bool MessageQueue::IsClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::size_t MessageQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

std::size_t MessageQueue::WaitingThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters + m_signals.Size();
}

bool MessageQueue::HasMessageIn(const MessageRange& range) const
{
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [&](const Message& m) { return range.Contains(m.message); });
}

void MessageQueue::Notify()
{
    // Waiters may want different ranges, so all are woken; waking just one could pick a thread
    // that the new message doesn't satisfy.
    if (m_waiters > 0)
        m_changed.notify_all();
    m_signals.NotifyAll();
}

void MessageQueue::Attach(WakeSignal& signal)
{
    std::lock_guard lock(m_mutex);
    m_signals.Add(signal);
}

void MessageQueue::Detach(WakeSignal& signal)
{
    std::lock_guard lock(m_mutex);
    m_signals.Remove(signal);
}

}  // namespace platform
