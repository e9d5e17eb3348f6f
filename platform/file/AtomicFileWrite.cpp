#include "platform/file/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// An owned file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    // Closes the descriptor and reports whether the close succeeded (a
    // failed close can be the first sign of a failed write).
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const int rc = ::close(std::exchange(m_fd, -1));
        return rc == 0 || errno == EINTR;
    }

    void Reset() { Close(); }

private:
    int m_fd;
};

// A temporary file that is removed unless it was renamed into place.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFileGuard()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    const std::string& Path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    std::string m_path;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a write to path lands in: the target of a symbolic link, so that
// the rename replaces the file and keeps the link.
std::filesystem::path WriteTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec))
        return path;
    auto resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    const auto target = WriteTarget(path);
    if (target.filename().empty())
        return false;

    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd)
        return false;
    TempFileGuard temp(pattern);

    // mkostemp makes the file 0600; an existing target keeps its own bits.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd.Get(), st.st_mode & 07777);

    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close())
        return false;
    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        return false;
    temp.Release();

    // Make the rename itself durable; a failure here does not undo it.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.Get());
    return true;
}

}  // namespace platform
