#include "platform/log/LogSink.h"

namespace platform::log {

void LogSink::Redirect(const char* path) noexcept
{
    const std::lock_guard hold(m_lock);
    m_file.reset();
    if (path != nullptr && *path != '\0')
        m_file.reset(std::fopen(path, "ae"));
}

void LogSink::WriteLine(std::string_view text) noexcept
{
    const std::lock_guard hold(m_lock);
    std::FILE* out = m_file ? m_file.get() : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace platform::log
