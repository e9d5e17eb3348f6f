// The stage benchmark: plays a minute of DSD64 and a minute of FLAC through
// playbench to a two-channel ALSA null device, a few runs each, and prints
// the CPU milliseconds per second of audio of each stage of the player for
// every run and their medians, to compare builds by.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/NullDevice.h"
#include "bench/StageFigures.h"
#include "bench/StageStreams.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

struct Stream {
    const char* name;
    std::filesystem::path file;
};

// Runs playbench on the stream runs times; prints each run and the medians.
// False when a run failed.
bool Measure(const Stream& stream, int runs, const testsupport::TempDir& dir,
             const testsupport::ProgramOptions& options)
{
    bool allRan = true;
    std::vector<StageFigures> measured;
    for (int r = 1; r <= runs; ++r) {
        const testsupport::ProgramRun run = testsupport::RunProgram(
            ZV_PLAYBENCH, {"--stages", "--device", kNullDeviceName, stream.file.string()}, dir.Path(), options);
        const auto figures = run.Succeeded() ? ReadStageFigures(run.out) : std::nullopt;
        if (figures) {
            std::printf("%s run %d: %s\n", stream.name, r, figures->Text().c_str());
            measured.push_back(*figures);
        } else {
            std::printf("%s run %d: failed, %s; %s\n", stream.name, r,
                        run.Succeeded() ? "no stage figures in its output" : "playbench failed",
                        run.Describe().c_str());
            allRan = false;
        }
        std::fflush(stdout);
    }
    if (!measured.empty())
        std::printf("%s median: %s\n", stream.name, MedianFigures(measured).Text().c_str());
    return allRan;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--runs")
        runs = std::atoi(args[1].c_str());
    if ((!args.empty() && args.size() != 2) || runs < 1) {
        std::fprintf(stderr, "usage: stagebench [--runs N]\n");
        return 2;
    }

    try {
        const testsupport::TempDir dir;
        testsupport::ProgramOptions options;
        options.environment = WriteNullDevice(dir);
        // The null device takes frames as fast as they come: a run takes
        // seconds, and only a hung one the whole limit.
        options.timeLimit = std::chrono::minutes(5);
        const Stream streams[] = {{"DSD64", MakeDsd64Stream(dir)}, {"FLAC", MakeFlacStream(dir)}};

        std::printf("cpu ms per audio second by stage, runs of each stream: %d\n", runs);
        bool allRan = true;
        for (const Stream& stream : streams)
            allRan = Measure(stream, runs, dir, options) && allRan;
        return allRan ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stagebench: %s\n", e.what());
        return 1;
    }
}
