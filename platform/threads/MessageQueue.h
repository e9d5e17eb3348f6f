#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/threads/Event.h"
#include "platform/threads/Message.h"
#include "platform/threads/WakeSignal.h"

namespace platform {

// Why a wait on a queue ended.
enum class WaitResult {
    Message,  // a message of the range waited for is queued (still queued)
    Event,    // the event waited for is set (an auto-reset event was taken)
    Timeout,  // the limit passed first
    Closed,   // the queue is closed; nothing will arrive
};

// One thread's message queue, in place of a thread's window-system queue.
// Any thread posts; the owning thread takes messages in the order they were
// posted. The queue exists before its thread runs, so nothing posted early
// is lost. Posting never waits for the consumer (only for the queue's lock,
// held for a few instructions).
//
// The quit request is an ordinary entry (kQuitMessage) and keeps its place in
// the order: Get hands back what was posted before it first.
//
// Waiting for "a message or something else": WaitForMessageOrEvent waits for
// a message of a range to be queued or an Event to be set, whichever comes
// first, without polling. Both objects wake the waiter through a WakeSignal
// it attaches to each of them for the length of the wait. A thread that
// waits for another condition (a loader becoming ready, say) has that
// condition set an Event and waits on the pair.
class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Queues a message. False only once the queue is closed (or when memory
    // for the entry cannot be had); the message is then dropped.
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Queues the quit request, in order, with its exit code.
    bool PostQuit(uintptr_t exitCode = 0);

    // Waits for the first message and takes it. True for an ordinary
    // message; false when it took the quit request (message holds it) or the
    // queue is closed (message is a quit request with code 0).
    bool Get(Message& message);
    // Takes the first message if there is one (the quit request too, as
    // kQuitMessage); never waits.
    bool Peek(Message& message);
    // Takes the earliest message numbered first..last if there is one; the
    // others stay queued in their order. Never waits.
    bool TakeFirstInRange(uint32_t first, uint32_t last, Message& message);

    // Waits until a message of the range is queued, at most limit
    // (kWaitForever: no limit). Takes nothing. Message, Timeout or Closed.
    WaitResult WaitForMessage(std::chrono::milliseconds limit, MessageRange range = {});
    // Waits until a message of the range is queued or the event is set,
    // at most limit. The event is looked at first, so a set event wins over
    // queued messages; a set auto-reset event is taken (cleared). Queued
    // messages are never taken. Message, Event, Timeout or Closed.
    WaitResult WaitForMessageOrEvent(Event& event, std::chrono::milliseconds limit, MessageRange range = {});

    // Discards everything queued.
    void Clear();
    // Discards everything queued; every later post fails, and waits end
    // (Get with false, the waits with Closed).
    void Close();

    bool IsClosed() const;
    std::size_t Size() const;
    // How many threads are blocked in a wait on this queue right now (for
    // tests that must know a waiter is asleep before they act).
    std::size_t WaitingThreads() const;

private:
    void Attach(WakeSignal& signal);
    void Detach(WakeSignal& signal);
    // With m_mutex held.
    bool HasMessageIn(const MessageRange& range) const;
    void Notify();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Message> m_messages;
    bool m_closed = false;
    std::size_t m_waiters = 0;  // threads blocked on m_changed
    WakeSignalList m_signals;   // waits that combine this queue with an event
};

}  // namespace platform
