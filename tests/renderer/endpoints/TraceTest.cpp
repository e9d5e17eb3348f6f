/*
 * Checks the renderer's trace log: which points the level lets through, how a line is laid out,
 * and that threads do not mix their lines. Level and file come from environment variables that
 * take effect when ReadTraceSettings is called, so WithTrace sets them, calls it, runs the test
 * body, and calls it again afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "renderer/trace/Trace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace dravel {
namespace {

using testsupport::ReadFileLines;

// The part of a line after its time stamp.
std::string WithoutTime(const std::string& line)
{
    // In a line without a blank, find returns npos, which wraps to 0 when 1 is added, so the whole
    // line comes back.
    return line.substr(line.find(' ') + 1);
}

// Runs body with tracing configured by the given level and file, then
// configures it again from the environment as it was.
template <typename Body>
void WithTrace(const char* level, const std::filesystem::path& file, Body body)
{
    {
        testsupport::ScopedEnv traceLevel("DRAVEL_TRACE", level);
        testsupport::ScopedEnv traceFile("DRAVEL_TRACE_FILE", file.string());
        ReadTraceSettings();
        body();
    }
    // This must follow the inner block, whose end drops the two variables. Called inside it,
    // tracing would stay on for later tests.
    ReadTraceSettings();
}

TEST(Trace, WritesThePointsAtOrBelowTheLevel)
{
    testsupport::TempDir dir;
    const auto file = dir / "trace.log";
    // The temporary stream closes at the end of the statement, so the line is on disk before
    // tracing starts. It must survive, since the log is appended to.
    std::ofstream(file) << "earlier run\n";
    WithTrace("4", file, [] {
        EXPECT_TRUE(TraceEnabled(TraceLevel::Info));
        EXPECT_FALSE(TraceEnabled(TraceLevel::Stream));
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "Init: no endpoint chosen", int64_t{-1000});
        TracePoint(TraceLevel::Warning, TraceUnit::Queue, "Push: full");
        TracePoint(TraceLevel::Info, TraceUnit::Driver, "SelectWASAPIDevice", u"Zarn D\u00e9c\n7", int64_t{1});
        TracePoint(TraceLevel::Info, TraceUnit::Driver, "null text", static_cast<const char16_t*>(nullptr));
        TracePoint(TraceLevel::Info, TraceUnit::Driver, "empty text", u"");
        TracePoint(TraceLevel::Stream, TraceUnit::Queue, "Pop: underrun", int64_t{512});
        TracePoint(TraceLevel::Switch, TraceUnit::Driver, "BufferSwitch");
    });
    const auto lines = ReadFileLines(file);
    // One earlier line plus the five points up to Info, as Stream and Switch lie above level 4. A
    // number is written before the text although it is passed after it, and a line feed inside the
    // text becomes a blank.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(WithoutTime(lines[1]), "Driver Error Init: no endpoint chosen -1000");
    EXPECT_EQ(WithoutTime(lines[2]), "Queue Warning Push: full");
    EXPECT_EQ(WithoutTime(lines[3]), "Driver Info SelectWASAPIDevice 1 \"Zarn D\xc3\xa9" "c 7\"");
    EXPECT_EQ(WithoutTime(lines[4]), "Driver Info null text \"NULL\"");
    EXPECT_EQ(WithoutTime(lines[5]), "Driver Info empty text \"<NULL>\"");
}

TEST(Trace, NoLevelWritesNothing)
{
    testsupport::TempDir dir;
    const auto file = dir / "trace.log";
    // "4x" must not be read as 4, and "1" and "7" turn on nothing, not even errors.
    for (const char* level : {static_cast<const char*>(nullptr), "", "1", "7", "4x", "info"}) {
        WithTrace(level, file, [] {
            EXPECT_FALSE(TraceEnabled(TraceLevel::Error));
            TracePoint(TraceLevel::Error, TraceUnit::Driver, "Init: failed", int64_t{-1});
        });
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Trace, LinesFromManyThreadsStayWhole)
{
    testsupport::TempDir dir;
    const auto file = dir / "trace.log";
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    WithTrace("6", file, [] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    TracePoint(TraceLevel::Switch, TraceUnit::Queue, "thread", u"abcdefghijklmnopqrstuvwxyz", t);
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    const auto lines = ReadFileLines(file);
    // The count of 800 shows that no line was lost, and the check of both ends of a line shows
    // that none was cut or mixed. The order of the threads is left open.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        const std::string rest = WithoutTime(line);
        EXPECT_TRUE(rest.starts_with("Queue Switch thread ") && rest.ends_with(" \"abcdefghijklmnopqrstuvwxyz\""))
            << line;
    }
}

}  // namespace
}  // namespace dravel
