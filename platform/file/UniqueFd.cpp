#include "platform/file/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void UniqueFd::Reset(int fd) noexcept
{
    if (fd == m_fd)
        return;
    if (m_fd >= 0) {
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    m_fd = fd;
}

bool UniqueFd::Close() noexcept
{
    if (m_fd < 0)
        return true;
    // Linux releases the descriptor even when close is interrupted: it must
    // not be closed again, and the interruption is no failure.
    return ::close(Release()) == 0 || errno == EINTR;
}

}  // namespace platform
