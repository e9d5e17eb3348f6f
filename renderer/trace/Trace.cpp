#include "renderer/trace/Trace.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/log/LogLine.h"
#include "platform/log/LogSink.h"
#include "platform/text/TextConvert.h"

namespace dravel {
namespace {

constexpr int kUnread = INT_MAX;  // above every level, so an unread level takes the slow path
constexpr int kOff = 0;

// The level in force; points above it are off.
std::atomic<int> g_level{kUnread};
std::once_flag g_firstRead;

// Where the lines go. Made on first use: the library makes it before its own
// objects, so that it outlives them and their last lines at unload.
platform::log::LogSink& TraceOutput()
{
    static platform::log::LogSink output;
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

void Write(TraceLevel level, TraceUnit unit, std::string_view point, const char16_t* const* text,
           std::optional<int64_t> value) noexcept
{
    if (!TraceEnabled(level))
        return;
    try {
        std::string line = platform::log::LogTimestamp();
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
                platform::log::AppendPrintable(line, platform::Utf16ToUtf8(*text));
            line += '"';
        }
        TraceOutput().WriteLine(line);
    } catch (...) {
        // A point that cannot be written is lost; the caller goes on.
    }
}

}  // namespace

void ReadTraceSettings() noexcept
{
    const int level = LevelFromEnvironment();
    TraceOutput().Redirect(level != kOff ? std::getenv("DRAVEL_TRACE_FILE") : nullptr);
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
