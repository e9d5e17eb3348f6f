/*
 * Opens a path without waiting, keeps the descriptor only once fstat shows a regular file, and
 * reads from it in chunks. Open works on a local descriptor and moves it into the object last, so
 * a refused file leaves the object closed. Failures come back as false, with the reason in errno.
 */
#include "platform/file/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_size(std::exchange(other.m_size, 0))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        m_fd = std::move(other.m_fd);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool RegularFile::Open(const std::filesystem::path& path)
{
    Close();
    const std::string& native = path.native();
    // The system call stops at the first zero byte, so a path holding one would open a different,
    // shorter name.
    if (native.empty() || native.find('\0') != std::string::npos) {
        errno = native.empty() ? ENOENT : EINVAL;
        return false;
    }
    // O_NONBLOCK: opening a named pipe must not wait for a writer. A device
    // must not become the controlling terminal either.
    UniqueFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsValid())
        return false;
    // errno stays as set here: the descriptor's close does not touch it.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        errno = EINVAL;
        return false;
    }
    // Only the open had to be non-blocking; the flag is cleared so that later reads wait for data.
    if (const int flags = ::fcntl(fd.Get(), F_GETFL); flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    m_fd = std::move(fd);
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void RegularFile::Close()
{
    m_fd.Reset();
    m_size = 0;
}

int RegularFile::Release()
{
    m_size = 0;
    return m_fd.Release();
}

bool RegularFile::ReadUpTo(std::string& bytes, size_t limit)
{
    if (!m_fd.IsValid()) {
        errno = EBADF;
        return false;
    }
    char buffer[16384];
    size_t done = 0;
    while (done < limit) {
        // The last request shrinks to fit: with a limit of 20000, a full first read of 16384
        // leaves 3616.
        const ssize_t n = ::read(m_fd.Get(), buffer, std::min(sizeof buffer, limit - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Chunks read before the failure stay appended to bytes.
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
