#include "platform/log/CoreLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/log/LogLine.h"
#include "platform/log/LogSink.h"

namespace platform::log {
namespace {

enum class State : int { Unread, Off, On };

std::atomic<State> g_state{State::Unread};
std::once_flag g_firstRead;

// Made on first use and never destroyed before the objects that log while
// they go, which are made after it.
LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

}  // namespace

void ReadCoreLogSettings() noexcept
{
    const char* value = std::getenv("ZV_LOG");
    const bool on = value != nullptr && std::strcmp(value, "1") == 0;
    Sink().Redirect(on ? std::getenv("ZV_LOG_FILE") : nullptr);
    g_state.store(on ? State::On : State::Off, std::memory_order_relaxed);
}

bool CoreLogEnabled() noexcept
{
    if (g_state.load(std::memory_order_relaxed) == State::Unread) {
        try {
            std::call_once(g_firstRead, [] {
                if (g_state.load(std::memory_order_relaxed) == State::Unread)
                    ReadCoreLogSettings();
            });
        } catch (...) {
            return false;
        }
    }
    return g_state.load(std::memory_order_relaxed) == State::On;
}

void CoreLog(std::string_view source, std::string_view event) noexcept
{
    if (!CoreLogEnabled())
        return;
    try {
        std::string line = LogTimestamp();
        line += ' ';
        AppendPrintable(line, source);
        line += ' ';
        AppendPrintable(line, event);
        Sink().WriteLine(line);
    } catch (...) {
        // An event that cannot be written is lost; the caller goes on.
    }
}

}  // namespace platform::log
