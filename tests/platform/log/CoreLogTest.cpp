/*
 * Checks when the core log writes, where its lines go and what they look like. A ScopedCoreLog
 * sets up the log for a block, CoreLog calls inside it produce lines, and the test reads them back
 * from a file, a FIFO or captured standard error. Each line starts with a time stamp that no test
 * can predict, so Rest checks its form and hands back only what follows. Files are read after the
 * block has ended.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file/UniqueFd.h"
#include "platform/log/CoreLog.h"
#include "platform/util/BrokenPipeSignal.h"
#include "tests/support/ScopedCoreLog.h"
#include "tests/support/TempDir.h"

namespace {

using platform::log::CoreLog;
using platform::log::CoreLogEnabled;
using testsupport::ReadFileLines;
using testsupport::ScopedCoreLog;

// "<UTC time to the microsecond> <rest>"
const std::regex kLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (.*))");

// A line without a proper stamp comes back inside a marker text, so the caller's comparison fails
// and shows the line. The dot in the pattern does not match a newline, so callers cut off the
// final one first.
std::string Rest(const std::string& line)
{
    std::smatch match;
    return std::regex_match(line, match, kLine) ? match[1].str() : "<no time stamp: " + line + ">";
}

TEST(CoreLog, OffUnlessZvLogIsOne)
{
    testsupport::TempDir dir;
    const auto file = dir / "core.log";
    // The cast gives all the values one type; a bare nullptr beside string literals would not
    // compile here. "11" and "1 " show that the whole value has to match, not its beginning or its
    // value as a number.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "2", "yes", "11", "1 "}) {
        SCOPED_TRACE(value == nullptr ? "unset" : value);
        const ScopedCoreLog log(value, file.c_str());
        EXPECT_FALSE(CoreLogEnabled());
        CoreLog("alsa", "hw:0: underrun");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CoreLog, WritesOneLinePerEventToTheFileNamed)
{
    testsupport::TempDir dir;
    const auto file = dir / "core.log";
    // The temporary stream closes at the end of this statement, so the line is in the file before
    // the log opens it. Finding it first later on shows that the log appends.
    std::ofstream(file) << "earlier run\n";
    {
        const ScopedCoreLog log(file);
        EXPECT_TRUE(CoreLogEnabled());
        CoreLog("alsa", "hw:CARD=Zarn,DEV=0: underrun");
        CoreLog("engine", "refused\nS16_LE\tat 44100 Hz");
    }
    CoreLog("alsa", "after the log is off again");
    const auto lines = ReadFileLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(Rest(lines[1]), "alsa hw:CARD=Zarn,DEV=0: underrun");
    EXPECT_EQ(Rest(lines[2]), "engine refused S16_LE at 44100 Hz") << "a line stays one line";
}

TEST(CoreLog, WritesToStandardErrorWithoutAFile)
{
    testsupport::TempDir dir;
    // The second path lies in a folder that was not created, so the file cannot be opened and the
    // line must go to standard error, as it does when no file is named.
    for (const std::string& file : {std::string(), (dir / "no such folder" / "core.log").string()}) {
        SCOPED_TRACE(file);
        const ScopedCoreLog log("1", file.empty() ? nullptr : file.c_str());
        testing::internal::CaptureStderr();
        CoreLog("alsa", "hw:0: underrun");
        const std::string written = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), '\n');
        // Since the pattern cannot span a newline, this also shows that the call wrote exactly one
        // line.
        EXPECT_EQ(Rest(written.substr(0, written.size() - 1)), "alsa hw:0: underrun");
    }
}

// The log file may be a FIFO; once its reader has gone, a write fails with
// EPIPE (the program ignores SIGPIPE, as every program of ours does). The
// log says so on standard error and goes on there.
TEST(CoreLog, AFifoWhoseReaderWentAwayIsGivenUpForStandardError)
{
    platform::IgnoreBrokenPipeSignal();
    testsupport::TempDir dir;
    const auto fifo = dir / "core.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With O_NONBLOCK a FIFO opens for reading at once although it has no writer yet. The reader
    // has to exist before the log opens the other end, which would otherwise block or fail.
    platform::UniqueFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.Get(), 0);
    const ScopedCoreLog log(fifo);
    CoreLog("alsa", "first");
    char got[256] = {};
    const ssize_t n = read(reader.Get(), got, sizeof got - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Rest(std::string(got, static_cast<size_t>(n) - 1)), "alsa first");
    // Closes the only reader, so the next write to the FIFO fails.
    reader.Reset();

    testing::internal::CaptureStderr();
    CoreLog("alsa", "second");
    CoreLog("alsa", "third");
    const std::string written = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t at = 0; at < written.size();) {
        // If the last line lacks its newline, end is npos; substr then stops at the end of the
        // text and the loop finishes.
        const size_t end = written.find('\n', at);
        lines.push_back(written.substr(at, end - at));
        at = end == std::string::npos ? written.size() : end + 1;
    }
    // Two calls give three lines: "second" sets off the notice and is then written itself, not
    // lost, and "third" follows without another notice.
    ASSERT_EQ(lines.size(), 3u) << written;
    EXPECT_EQ(lines[0], "log file not written: Broken pipe; lines go to standard error from here");
    EXPECT_EQ(Rest(lines[1]), "alsa second");
    EXPECT_EQ(Rest(lines[2]), "alsa third");
}

TEST(CoreLog, LinesFromManyThreadsStayWhole)
{
    testsupport::TempDir dir;
    const auto file = dir / "core.log";
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        // The threads are joined inside this block, so the log stays on until the last of them has
        // written.
        const ScopedCoreLog log(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while the threads run.
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    CoreLog("thread" + std::to_string(t), "abcdefghijklmnopqrstuvwxyz");
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    const auto lines = ReadFileLines(file);
    // 4 threads with 200 lines each make 800. Lines run together or torn apart would spoil this
    // count or the pattern below; their order is left open.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(Rest(line), std::regex(R"(thread[0-3] abcdefghijklmnopqrstuvwxyz)"))) << line;
}

}  // namespace
