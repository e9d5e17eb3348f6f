#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/file/UniqueFd.h"

namespace platform {

// A regular file open for reading; the descriptor is closed when the object
// goes. Every file whose name comes from outside (the listener, a cue sheet,
// the environment) is opened through here, so that a name that is no regular
// file is refused instead of hanging the caller: the open never waits (a
// named pipe without a writer would block an ordinary open for ever), and
// whatever it opened is kept only when it is a regular file after symbolic
// links. Folders, pipes, devices and sockets are refused like a file that
// cannot be opened.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens the file at path (UTF-8) for reading, closing any file already
    // open first. False when it cannot be opened or is no regular file; errno
    // then tells why (EINVAL for a name that is no regular file or a path
    // holding a zero byte). The descriptor is blocking, closed on exec.
    bool Open(const std::filesystem::path& path);
    void Close();

    bool IsOpen() const { return m_fd.IsValid(); }
    int Fd() const { return m_fd.Get(); }
    // The file's size when it was opened.
    uint64_t Size() const { return m_size; }

    // Hands the descriptor to the caller, who closes it; the object is closed.
    int Release();

    // Appends what the file holds from the current position to its end, at
    // most limit bytes. False when a read fails.
    bool ReadUpTo(std::string& bytes, size_t limit = std::numeric_limits<size_t>::max());

private:
    UniqueFd m_fd;
    uint64_t m_size = 0;
};

}  // namespace platform
