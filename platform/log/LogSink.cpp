#include "platform/log/LogSink.h"

#include <cerrno>
#include <cstring>

namespace platform::log {

void LogSink::Redirect(const char* path) noexcept
{
    const std::lock_guard hold(m_lock);
    m_file.reset();
    if (path != nullptr && *path != '\0')
        m_file.reset(std::fopen(path, "ae"));
}

namespace {

// Writes text and a newline; 0 or the errno of the failure.
int WriteWholeLine(std::FILE* out, std::string_view text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fputc('\n', out) == EOF ||
        std::fflush(out) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

void LogSink::WriteLine(std::string_view text) noexcept
{
    const std::lock_guard hold(m_lock);
    if (!m_file) {
        WriteWholeLine(stderr, text);
        return;
    }
    const int error = WriteWholeLine(m_file.get(), text);
    if (error == 0)
        return;
    // The file takes no more (a FIFO whose reader has gone, a full disk):
    // that is said on standard error, where this line and the later ones go.
    m_file.reset();
    std::fprintf(stderr, "log file not written: %s; lines go to standard error from here\n", std::strerror(error));
    WriteWholeLine(stderr, text);
}

}  // namespace platform::log
