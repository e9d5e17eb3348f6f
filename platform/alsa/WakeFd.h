#pragma once

#include "platform/file/UniqueFd.h"

namespace platform::alsa {

// A descriptor that a thread asleep in poll() can be woken through (an
// eventfd): Signal makes it readable until Clear.
class WakeFd {
public:
    WakeFd();  // throws std::system_error when no descriptor can be had

    int Fd() const { return m_fd.Get(); }
    void Signal();
    void Clear();

private:
    UniqueFd m_fd;
};

}  // namespace platform::alsa
