#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform::log {

// Where a diagnostic log's lines go: standard error, or a file they are
// appended to. One line is written whole, with its newline, and flushed at
// once, under a lock of its own, so that lines from many threads never mix.
// A file that fails a write (a FIFO whose reader has gone: EPIPE, with
// SIGPIPE ignored) is given up: a line on standard error says why, and the
// lines go there from then on. Never throws.
class LogSink {
public:
    LogSink() = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // Later lines go to the file at path (appended), or to standard error
    // for a null or empty path or a file that cannot be opened.
    void Redirect(const char* path) noexcept;
    // Writes text and a newline.
    void WriteLine(std::string_view text) noexcept;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::mutex m_lock;                              // guards m_file and every write
    std::unique_ptr<std::FILE, FileCloser> m_file;  // null: standard error
};

}  // namespace platform::log
