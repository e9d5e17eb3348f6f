#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/BenchFiles.h"
#include "tests/bench/CpuContention.h"
#include "tests/bench/ExpectedStream.h"
#include "tests/bench/StreamMatch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaveWriter.h"

// Lists of tracks shorter than the output's half-buffer (16384 frames), down
// to single 1/75 s cue tracks: every frame once, in order, without a gap,
// in every run.

namespace {

using namespace benchtest;
using testsupport::FindOnPath;
using testsupport::ProgramRun;
using testsupport::RunProgram;

constexpr uint32_t kCdFrame = 44100 / 75;
constexpr int kRuns = 3;

struct ShortList {
    const char* name;
    std::vector<std::filesystem::path> (*make)(testsupport::TempDir& dir);
};

void PrintTo(const ShortList& c, std::ostream* os)
{
    *os << c.name;
}

// 40 WAVE files of 1000 to 15997 frames.
std::vector<std::filesystem::path> ShortWaves(testsupport::TempDir& dir)
{
    std::vector<std::filesystem::path> files;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t frames = 1000 + (i * 3571) % 15000;
        files.push_back(dir.Write("w" + std::to_string(100 + i) + ".wav", WaveFile(PatternPcm(frames, 20 + i))));
    }
    return files;
}

// A cue sheet whose first 60 tracks hold one 1/75 s each, the first at 0,
// and a last track of the rest of the file.
std::vector<std::filesystem::path> OnePositionCueTracks(testsupport::TempDir& dir)
{
    dir.Write("positions.wav", WaveFile(PatternPcm(75 * kCdFrame + 1001, 7)));
    std::string sheet = "FILE \"positions.wav\" WAVE\n";
    for (int t = 0; t <= 60; ++t) {
        char line[80];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:00:%02d\n", t + 1, t);
        sheet += line;
    }
    return {dir.Write("positions.cue", {sheet.begin(), sheet.end()})};
}

// 12 FLAC files of 5000 to 16000 frames, encoded by flac.
std::vector<std::filesystem::path> ShortFlacs(testsupport::TempDir& dir)
{
    const auto flac = FindOnPath("flac");
    if (flac.empty()) {
        ADD_FAILURE() << "flac is not installed";
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (uint32_t i = 0; i < 12; ++i) {
        const std::string base = "f" + std::to_string(100 + i);
        const auto wav = dir.Write(base + ".wav", WaveFile(PatternPcm(5000 + i * 1000, 40 + i)));
        const auto out = dir / (base + ".flac");
        const ProgramRun run = RunProgram(flac, {"-s", "-f", "-o", out.string(), wav.string()}, dir.Path());
        EXPECT_TRUE(run.Succeeded()) << run.Describe();
        files.push_back(out);
    }
    return files;
}

class ShortTracks : public ::testing::TestWithParam<ShortList> {};

TEST_P(ShortTracks, FollowEachOtherWithoutAGapInEveryRun)
{
    testsupport::TempDir dir;
    const auto files = GetParam().make(dir);
    ASSERT_FALSE(HasFailure());
    const ExpectedList expected = ExpectedEntries(files, false);
    ASSERT_FALSE(expected.entries.empty());
    ASSERT_FALSE(HasFailure());

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        const auto capture = dir / "capture.raw";
        std::vector<std::string> args = {"--capture", capture.string()};
        for (const auto& f : files)
            args.push_back(f.string());
        const ProgramRun r = RunProgram(ZV_PLAYBENCH, args, dir.Path());
        ASSERT_TRUE(r.Succeeded()) << r.Describe();
        EXPECT_NE(r.out.find("audio frames delivered: " + std::to_string(expected.SourceFrames()) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(HoldsEntriesInOrder(testsupport::ReadFileBytes(capture), expected, Joins::Gapless));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ShortTracks,
                         ::testing::Values(ShortList{"Waves", ShortWaves},
                                           ShortList{"OnePositionCueTracks", OnePositionCueTracks},
                                           ShortList{"Flacs", ShortFlacs}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cue sheet of 80 tracks over one WAVE file of 100 s (3000 Hz, 16 bits,
// a block of one second): the first track from 0, track t from 10 + t seconds, so that 78
// tracks of one second follow each other. Played again and again while busy
// loops share the player's two CPUs, the loaders' threads wake in every
// order: every run plays every frame once, in order, without a gap.
TEST(ShortTracksUnderLoad, CueTracksOfOneSecondPlayWholeInEveryRun)
{
    testsupport::TempDir dir;
    constexpr uint32_t kRate = 3000;
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < 2 * 100 * kRate; ++i) {
        // Never 0 (silence), and no two tracks alike.
        const auto v = static_cast<int16_t>(static_cast<int32_t>(i * 37 % 65521) - 32760);
        const auto s = static_cast<uint16_t>(v == 0 ? 1 : v);
        samples.push_back(static_cast<uint8_t>(s));
        samples.push_back(static_cast<uint8_t>(s >> 8));
    }
    dir.Write("long.wav", testsupport::MakeWave(samples, kRate, 2, 16));
    std::string sheet = "FILE \"long.wav\" WAVE\n";
    for (int t = 1; t <= 80; ++t) {
        const int second = t == 1 ? 0 : 10 + t;
        char line[80];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", t, second / 60, second % 60);
        sheet += line;
    }
    const std::vector<std::filesystem::path> files{dir.Write("short.cue", {sheet.begin(), sheet.end()})};
    const ExpectedList expected = ExpectedEntries(files, false);
    ASSERT_EQ(expected.entries.size(), 80u);
    ASSERT_EQ(expected.SourceFrames(), 100u * kRate);

    const CpuContention contention;
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        const auto capture = dir / "capture.raw";
        const ProgramRun r = RunProgram(ZV_PLAYBENCH, {"--capture", capture.string(), files[0].string()}, dir.Path());
        ASSERT_TRUE(r.Succeeded()) << r.Describe();
        EXPECT_NE(r.out.find("audio frames delivered: " + std::to_string(expected.SourceFrames()) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(HoldsEntriesInOrder(testsupport::ReadFileBytes(capture), expected, Joins::Gapless));
    }
}

}  // namespace
