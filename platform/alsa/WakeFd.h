#pragma once

namespace platform::alsa {

// A descriptor that a thread asleep in poll() can be woken through (an
// eventfd): Signal makes it readable until Clear.
class WakeFd {
public:
    WakeFd();  // throws std::system_error when no descriptor can be had
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int Fd() const { return m_fd; }
    void Signal();
    void Clear();

private:
    int m_fd;
};

}  // namespace platform::alsa
