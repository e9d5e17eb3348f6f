#pragma once

#include <utility>

namespace platform {

// Owns one file descriptor and closes it when the object goes or takes
// another: the one holder of a descriptor, for files, devices, eventfds and
// whatever else the system hands out as a number. Moves, never copies; -1
// stands for none.
//
// Closing on the way out (the destructor, Reset) leaves errno as it was, so
// that a function may set errno and return while the descriptor it opened
// closes behind it. Close is the way for a file that was written: it reports
// whether the close succeeded.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return m_fd; }
    bool IsValid() const noexcept { return m_fd >= 0; }

    // Hands the descriptor to the caller, who closes it; the object holds none.
    int Release() noexcept { return std::exchange(m_fd, -1); }

    // Closes the descriptor held, if any, and holds fd instead (the
    // descriptor already held stays open and held).
    void Reset(int fd = -1) noexcept;

    // Closes the descriptor held and says whether the close succeeded (a
    // failed close can be the first sign of a failed write); errno tells why
    // not. True when none was held; the object holds none afterwards either way.
    bool Close() noexcept;

private:
    int m_fd = -1;
};

}  // namespace platform
