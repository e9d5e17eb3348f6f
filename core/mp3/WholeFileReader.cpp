#include "WholeFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "MusicDataStatus.h"
#include "text/TextConvert.h"

namespace mp3 {
namespace {

// Files this size or larger are refused: sizes in the track record are 32-bit.
constexpr uint64_t kTooLarge = 0xFFFFFFFFull;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

int32_t ReadWholeFile(const std::u16string& path, WholeFile& out)
{
    out = WholeFile{};
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return MUSICDATA_ERR_OPEN;
    // Not blocking: a FIFO must not hang the open; it is refused below.
    const FileDescriptor file(::open(platform::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return MUSICDATA_ERR_OPEN;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size >= kTooLarge)
        return MUSICDATA_ERR_TOO_LARGE;
    if (size == 0)
        return MUSICDATA_OK;

    PageBlock block(static_cast<uint8_t*>(platform::AllocatePages(static_cast<size_t>(size))));
    if (!block)
        return MUSICDATA_ERR_MEMORY;
    uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.Get(), block.get() + done, static_cast<size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return MUSICDATA_ERR_READ;  // failed, or the file shrank under us
        done += static_cast<uint64_t>(got);
    }
    out.bytes = std::move(block);
    out.size = size;
    return MUSICDATA_OK;
}

}  // namespace mp3
