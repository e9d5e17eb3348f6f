#include "renderer/trace/Trace.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/text/TextConvert.h"

namespace dravel {
namespace {

constexpr int kUnread = INT_MAX;  // above every level, so an unread level takes the slow path
constexpr int kOff = 0;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The level in force; points above it are off.
std::atomic<int> g_level{kUnread};
std::once_flag g_firstRead;
// Where the lines go. Made on first use: the library makes it before its own
// objects, so that it outlives them and their last lines at unload.
struct Output {
    std::mutex lock;                              // guards file and every write
    std::unique_ptr<std::FILE, FileCloser> file;  // null: standard error
};

Output& TraceOutput()
{
    static Output output;
    return output;
}

int LevelFromEnvironment()
{
    const char* text = std::getenv("DRAVEL_TRACE");
    if (text == nullptr || text[0] < '2' || text[0] > '6' || text[1] != '\0')
        return kOff;
    return text[0] - '0';
}

const char* LevelName(TraceLevel level)
{
    switch (level) {
    case TraceLevel::Error: return "Error";
    case TraceLevel::Warning: return "Warning";
    case TraceLevel::Info: return "Info";
    case TraceLevel::Stream: return "Stream";
    case TraceLevel::Switch: return "Switch";
    }
    return "?";
}

// UTC time with microseconds.
std::string Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%06ldZ", static_cast<long>(now.tv_nsec / 1000));
    return text;
}

// Keeps a line a line.
void AppendText(std::string& line, std::u16string_view text)
{
    for (char c : platform::Utf16ToUtf8(text))
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
}

void Write(TraceLevel level, TraceUnit unit, std::string_view point, const char16_t* const* text,
           std::optional<int64_t> value) noexcept
{
    if (!TraceEnabled(level))
        return;
    try {
        std::string line = Now();
        line += unit == TraceUnit::Driver ? " Driver " : " Queue ";
        line += LevelName(level);
        line += ' ';
        line += point;
        if (value) {
            line += ' ';
            line += std::to_string(*value);
        }
        if (text != nullptr) {
            line += " \"";
            if (*text == nullptr)
                line += "NULL";
            else if (**text == u'\0')
                line += "<NULL>";
            else
                AppendText(line, *text);
            line += '"';
        }
        line += '\n';
        Output& output = TraceOutput();
        const std::lock_guard<std::mutex> hold(output.lock);
        std::FILE* out = output.file ? output.file.get() : stderr;
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
    } catch (...) {
        // A point that cannot be written is lost; the caller goes on.
    }
}

}  // namespace

void ReadTraceSettings() noexcept
{
    const int level = LevelFromEnvironment();
    Output& output = TraceOutput();
    const std::lock_guard<std::mutex> hold(output.lock);
    output.file.reset();
    const char* path = std::getenv("DRAVEL_TRACE_FILE");
    if (level != kOff && path != nullptr && *path != '\0')
        output.file.reset(std::fopen(path, "ae"));
    g_level.store(level, std::memory_order_relaxed);
}

void StartTracing() noexcept
{
    TraceOutput();
    TraceEnabled(TraceLevel::Error);
}

bool TraceEnabled(TraceLevel level) noexcept
{
    if (static_cast<int>(level) > g_level.load(std::memory_order_relaxed))
        return false;
    if (g_level.load(std::memory_order_relaxed) == kUnread) {
        try {
            std::call_once(g_firstRead, [] {
                if (g_level.load(std::memory_order_relaxed) == kUnread)
                    ReadTraceSettings();
            });
        } catch (...) {
            return false;
        }
    }
    return static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}

void TracePoint(TraceLevel level, TraceUnit unit, std::string_view point, std::optional<int64_t> value) noexcept
{
    Write(level, unit, point, nullptr, value);
}

void TracePoint(TraceLevel level, TraceUnit unit, std::string_view point, const char16_t* text,
                std::optional<int64_t> value) noexcept
{
    Write(level, unit, point, &text, value);
}

}  // namespace dravel
