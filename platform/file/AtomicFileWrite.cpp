#include "platform/file/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/file/UniqueFd.h"
#include "platform/util/ScopeExit.h"

namespace platform {

namespace {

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
    std::error_code error;
    return WriteFileAtomically(path, bytes, error);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code& error)
{
    error.clear();
    // Takes the reason of the call that just failed.
    const auto failed = [&error](int code) {
        error = std::error_code(code, std::generic_category());
        return false;
    };
    const auto target = WriteTarget(path);
    if (target.filename().empty())
        return failed(EISDIR);

    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.IsValid())
        return failed(errno);
    // The temporary file goes again unless it is renamed into place.
    ScopeExit removeTemp([&pattern]() noexcept { ::unlink(pattern.c_str()); });

    // mkostemp makes the file 0600; an existing target keeps its own bits.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd.Get(), st.st_mode & 07777);

    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close())
        return failed(errno);
    if (::rename(pattern.c_str(), target.c_str()) != 0)
        return failed(errno);
    removeTemp.Dismiss();

    // Make the rename itself durable; a failure here does not undo it.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsValid())
        ::fsync(dir.Get());
    return true;
}

}  // namespace platform
