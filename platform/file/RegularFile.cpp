#include "platform/file/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

RegularFile::~RegularFile()
{
    Close();
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool RegularFile::Open(const std::filesystem::path& path)
{
    Close();
    const std::string& native = path.native();
    if (native.empty() || native.find('\0') != std::string::npos) {
        errno = native.empty() ? ENOENT : EINVAL;
        return false;
    }
    // O_NONBLOCK: opening a named pipe must not wait for a writer. A device
    // must not become the controlling terminal either.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || st.st_size < 0)
        error = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void RegularFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

int RegularFile::Release()
{
    m_size = 0;
    return std::exchange(m_fd, -1);
}

bool RegularFile::ReadUpTo(std::string& bytes, size_t limit)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    char buffer[16384];
    size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, limit - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace platform
