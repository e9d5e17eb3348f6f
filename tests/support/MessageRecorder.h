#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads/MainWindowPoster.h"
#include "platform/threads/Message.h"
#include "tests/support/GenerousWait.h"

namespace testsupport {

// Stands in for the main window: records every post, from any thread, with
// its parameters and in the order the posts arrived.
class MessageRecorder : public platform::IMainWindowPoster {
public:
    using Messages = std::vector<platform::Message>;
    using Predicate = std::function<bool(const Messages&)>;
    using Handler = std::function<void(const platform::Message&)>;

    void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Called on the posting thread for every post before it is recorded, as
    // the window's handler would be (to take over a record passed by
    // pointer, for instance). It must not call back into the recorder.
    void SetHandler(Handler handler);

    Messages All() const;
    // The posts with this number, in order.
    Messages Numbered(uint32_t message) const;
    std::size_t Count(uint32_t message) const;
    void Clear();

    // Waits until predicate holds over the posts recorded so far (it is
    // checked at once and after every post), at most limit; whether it
    // held. The predicate runs with the recorder locked.
    bool WaitUntil(const Predicate& predicate, std::chrono::milliseconds limit = kGenerousWait) const;
    // Waits until at least count posts with this number are recorded.
    bool WaitForCount(uint32_t message, std::size_t count, std::chrono::milliseconds limit = kGenerousWait) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_posted;
    Messages m_messages;
    Handler m_handler;
};

}  // namespace testsupport
