#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace testsupport {

// Lets go of readers blocked in the open of a FIFO: a writer that comes and
// goes at once hands them the end of the stream.
inline void ReleaseFifoReaders(const std::filesystem::path& fifo)
{
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Runs an open on a thread of its own and waits for it, long enough for any
// machine. An open that does not come back in time fails the test; the
// FIFO's readers are then released until the thread ends, so that a
// regression fails the test instead of hanging the run.
template <typename Outcome>
Outcome OpenBounded(const std::function<Outcome()>& open, const std::filesystem::path& fifo)
{
    using namespace std::chrono_literals;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Outcome> result;
    std::thread opener([&] {
        Outcome outcome = open();
        const std::lock_guard lock(mutex);
        result = std::move(outcome);
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 20s, [&] { return result.has_value(); })) {
        ADD_FAILURE() << "the open did not return within 20 s";
        while (!result) {
            lock.unlock();
            ReleaseFifoReaders(fifo);
            lock.lock();
            changed.wait_for(lock, 100ms, [&] { return result.has_value(); });
        }
    }
    lock.unlock();
    opener.join();
    return std::move(*result);
}

}  // namespace testsupport
