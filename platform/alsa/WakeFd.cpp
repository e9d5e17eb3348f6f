#include "platform/alsa/WakeFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform::alsa {

WakeFd::WakeFd() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_fd.IsValid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeFd::Signal()
{
    const uint64_t one = 1;
    // Cannot fail short of a counter overflow, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t written = write(m_fd.Get(), &one, sizeof one);
}

void WakeFd::Clear()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read_ = read(m_fd.Get(), &count, sizeof count);  // EAGAIN when already clear
}

}  // namespace platform::alsa
