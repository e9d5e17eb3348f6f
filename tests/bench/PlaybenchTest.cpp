#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/StageFigures.h"
#include "core/plugin/PluginRegistry.h"
#include "tests/bench/AlsaFileStream.h"
#include "tests/bench/BenchFiles.h"
#include "tests/bench/ExpectedStream.h"
#include "tests/bench/StreamMatch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

// playbench end to end: lists of every file source type played through the
// whole core into its capture driver and into an ALSA "file" device, the
// audio compared word for word with what the player's own sources deliver.

namespace {

using namespace benchtest;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::RunProgram;

constexpr const char* kDeviceName = "ZV bench file";
// A device that writes into a pipe whose reader goes away after 64 KiB.
constexpr const char* kBrokenPipeDeviceName = "ZV bench broken pipe";

// The files, the plug-ins for reading them here, and an ALSA configuration
// whose "file" device keeps every frame written, named in a driver list.
// ALSA reads its configuration once a process: the variables are set before
// this process makes its first ALSA call (to learn the device's channels),
// and given to every benchmark run on the device.
class BenchEnvironment : public ::testing::Environment {
public:
    static inline BenchFiles* s_files = nullptr;
    static inline testsupport::TempDir* s_device = nullptr;

    void SetUp() override
    {
        s_files = new BenchFiles();
        MakeBenchFiles(*s_files);
        LoadPlugins(testsupport::PluginModule::PluginFolder());

        s_device = new testsupport::TempDir();
        const std::string config = "pcm.zv_bench_file {\n  type file\n  slave { pcm { type null } }\n  file \"" +
                                   RawFile().string() + "\"\n  format \"raw\"\n}\n" +
                                   "pcm.zv_bench_broken_pipe {\n  type file\n  slave { pcm { type null } }\n"
                                   "  file \"|head -c 65536 > /dev/null\"\n  format \"raw\"\n}\n";
        const std::string drivers = "[" + std::string(kDeviceName) +
                                    "]\ndescription = the benchmark into a file\npcm = zv_bench_file\n" + "[" +
                                    kBrokenPipeDeviceName +
                                    "]\ndescription = a pipe whose reader goes\npcm = zv_bench_broken_pipe\n";
        s_device->Write("asound.conf", {config.begin(), config.end()});
        s_device->Write("drivers.ini", {drivers.begin(), drivers.end()});
        for (const auto& [name, value] : DeviceVariables())
            setenv(name.c_str(), value.c_str(), 1);
    }
    void TearDown() override
    {
        UnloadPlugins();
        delete s_device;
        s_device = nullptr;
        delete s_files;
        s_files = nullptr;
    }

    static std::filesystem::path RawFile() { return *s_device / "out.raw"; }
    static std::map<std::string, std::string> DeviceVariables()
    {
        return {{"ALSA_CONFIG_PATH", (*s_device / "asound.conf").string()},
                {"ASIO_DRIVER_LIST", (*s_device / "drivers.ini").string()}};
    }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BenchEnvironment);

// The "name: value" lines the benchmark printed.
std::map<std::string, std::string> Figures(const std::string& out)
{
    std::map<std::string, std::string> figures;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos)
            figures[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return figures;
}

enum class Output { Capture, FileDevice };

struct BenchCase {
    const char* name;
    std::vector<std::filesystem::path BenchFiles::*> files;
    bool native = false;
    bool ram = false;
    Output output = Output::Capture;
};

void PrintTo(const BenchCase& c, std::ostream* os)
{
    *os << c.name;
}

class Playbench : public ::testing::TestWithParam<BenchCase> {};

TEST_P(Playbench, PlaysTheListBitExact)
{
    const BenchCase& c = GetParam();
    std::vector<std::filesystem::path> files;
    for (const auto member : c.files)
        files.push_back((*BenchEnvironment::s_files).*member);
    const ExpectedList expected = ExpectedEntries(files, c.native);
    ASSERT_FALSE(expected.entries.empty());
    ASSERT_FALSE(HasFailure());

    testsupport::TempDir work;
    const auto capture = work / "capture.raw";
    std::vector<std::string> args;
    if (c.native)
        args.push_back("--native");
    if (c.ram)
        args.push_back("--ram");
    if (c.output == Output::Capture) {
        args.insert(args.end(), {"--capture", capture.string()});
    } else {
        std::filesystem::remove(BenchEnvironment::RawFile());
        args.insert(args.end(), {"--stages", "--device", kDeviceName});
    }
    for (const auto& f : files)
        args.push_back(f.string());

    ProgramOptions options;
    if (c.output == Output::FileDevice)
        options.environment = BenchEnvironment::DeviceVariables();
    const ProgramRun run = RunProgram(ZV_PLAYBENCH, args, work.Path(), options);
    ASSERT_TRUE(run.Succeeded()) << run.Describe();
    EXPECT_EQ(run.err, "");

    const auto figures = Figures(run.out);
    for (const char* name : {"audio frames delivered", "wall seconds", "cpu seconds", "real-time factor",
                             "play to first audio ms", "peak resident memory MiB"}) {
        EXPECT_EQ(figures.count(name), 1u) << "no \"" << name << ":\" line in\n" << run.out;
    }
    if (figures.count("play to first audio ms") != 0) {
        EXPECT_GE(std::stod(figures.at("play to first audio ms")), 0.0) << "no audio went out";
    }
    // The stage figures come only when asked for (the runs on the device).
    const std::optional<StageFigures> stages = ReadStageFigures(run.out);
    if (c.output == Output::FileDevice) {
        ASSERT_TRUE(stages.has_value()) << run.out;
        std::vector<std::string> names;
        for (const auto& [name, ms] : stages->stages) {
            names.push_back(name);
            EXPECT_GE(ms, 0.0) << name;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"read", "feed", "switch", "device", "other"}));
    } else {
        EXPECT_FALSE(stages.has_value()) << run.out;
    }

    if (c.output == Output::Capture) {
        // The capture driver takes a half only once the engine has it ready,
        // as a device whose clock the player always keeps up with: every
        // entry follows the one before without a gap.
        if (figures.count("audio frames delivered") != 0) {
            EXPECT_EQ(figures.at("audio frames delivered"), std::to_string(expected.SourceFrames()));
        }
        const auto stream = testsupport::ReadFileBytes(capture);
        EXPECT_TRUE(HoldsEntriesInOrder(stream, expected, c.ram ? Joins::BetweenEntries : Joins::Gapless));
        if (expected.layout.mode == DeviceMode::Dop) {
            EXPECT_TRUE(DopMarkersAlternate(stream, expected.layout));
        }
        return;
    }

    // The file device takes frames as fast as they come, faster than the
    // loaders and the feeder make them, so it runs dry now and then: silence
    // may stand between any two frames, and an entry the output reached
    // before it was queued to follow is opened again, its first blocks read
    // twice.
    // Besides, the play thread stops the output as soon as the engine reports
    // the end of the last stream, and the driver drops the half that ended it
    // when the stop comes before that half is written: the end may lack up to
    // one half.
    if (figures.count("audio frames delivered") != 0) {
        EXPECT_GE(std::stoull(figures.at("audio frames delivered")), expected.SourceFrames());
    }
    const uint32_t channels = FileDeviceChannels(kDeviceName);
    ASSERT_GE(channels, expected.layout.channels);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(CaptureLayoutOfAlsaFile(testsupport::ReadFileBytes(BenchEnvironment::RawFile()), channels,
                                        expected.layout, stream));
    EXPECT_TRUE(HoldsEntriesInOrder(stream, expected, Joins::Anywhere, expected.layout.AlsaHalfFrames()));
    if (expected.layout.mode == DeviceMode::Dop) {
        EXPECT_TRUE(DopMarkersAlternate(stream, expected.layout));
    }
}

using F = BenchFiles;
const BenchCase kCases[] = {
    {"DopList", {&F::dsf, &F::dff}},
    {"NativeList", {&F::dsf, &F::dff}, true},
    {"PcmList", {&F::flac, &F::wav, &F::cue}},
    {"Mp3Alone", {&F::mp3}},
    {"PcmListInMemory", {&F::flac, &F::wav, &F::cue}, false, true},
    {"PcmListOnFileDevice", {&F::flac, &F::wav, &F::cue}, false, false, Output::FileDevice},
    {"DopListOnFileDevice", {&F::dsf, &F::dff}, false, false, Output::FileDevice},
    {"NativeListOnFileDevice", {&F::dsf, &F::dff}, true, false, Output::FileDevice},
    // 8-bit samples are unsigned: each becomes (s - 128) << 24, and every
    // frame plays once.
    {"EightBitWave", {&F::wav8}},
    {"EightBitFlac", {&F::flac8}},
    {"EightBitAmongSixteen", {&F::flac8, &F::wav, &F::wav8}},
    // A one-channel entry plays on both outputs, and follows a stereo one
    // and is followed by one without a gap.
    {"MonoPcmList", {&F::wavMono, &F::flacMono}},
    {"MonoAmongStereoPcm", {&F::wav, &F::wavMono, &F::flacMono, &F::flac}},
    {"MonoAmongStereoDop", {&F::dsf, &F::dsfMono, &F::dff}},
    {"MonoAmongStereoNative", {&F::dsf, &F::dsfMono, &F::dff}, true},
    {"MonoPcmListOnFileDevice", {&F::wavMono, &F::flacMono}, false, false, Output::FileDevice},
};

INSTANTIATE_TEST_SUITE_P(Lists, Playbench, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BenchCase>& info) { return std::string(info.param.name); });

// A one-channel file alone: output 1 of the capture holds output 0's very
// units (32-bit words, DoP words with their markers, native DSD bytes) from
// the first frame to the last, and the file's audio is among them.
struct OneChannelRun {
    const char* name;
    std::filesystem::path BenchFiles::*file;
    bool native;
};

void PrintTo(const OneChannelRun& c, std::ostream* os)
{
    *os << c.name;
}

class PlaybenchOneChannel : public ::testing::TestWithParam<OneChannelRun> {};

TEST_P(PlaybenchOneChannel, OutputOneEqualsOutputZero)
{
    const OneChannelRun& c = GetParam();
    const std::filesystem::path file = (*BenchEnvironment::s_files).*c.file;
    const ExpectedList expected = ExpectedEntries({file}, c.native);
    ASSERT_EQ(expected.entries.size(), 1u);
    ASSERT_EQ(expected.entries[0].entry.wfx.nChannels, 1);
    ASSERT_EQ(expected.layout.channels, 2u);
    ASSERT_FALSE(HasFailure());

    testsupport::TempDir work;
    const auto capture = work / "capture.raw";
    std::vector<std::string> args;
    if (c.native)
        args.push_back("--native");
    args.insert(args.end(), {"--capture", capture.string(), file.string()});
    const ProgramRun run = RunProgram(ZV_PLAYBENCH, args, work.Path());
    ASSERT_TRUE(run.Succeeded()) << run.Describe();
    const auto stream = testsupport::ReadFileBytes(capture);
    EXPECT_TRUE(HoldsEntriesInOrder(stream, expected, Joins::Gapless));

    const size_t unit = expected.layout.Unit();
    const size_t frames = stream.size() / expected.layout.FrameBytes();
    size_t differing = 0;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* left = stream.data() + f * 2 * unit;
        if (!std::equal(left, left + unit, left + unit))
            ++differing;
    }
    const char* what = unit == 4 ? "words" : "DSD bytes";
    const size_t fileFrames = expected.entries[0].device.size() / expected.layout.FrameBytes();
    std::printf("%s: output 1 against output 0: %zu %s compared (%zu of the file), %zu differing\n", c.name, frames,
                what, fileFrames, differing);
    EXPECT_GE(frames, fileFrames);
    EXPECT_EQ(differing, 0u) << "of " << frames << " " << what;
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybenchOneChannel,
                         ::testing::Values(OneChannelRun{"WavePcm", &F::wavMono, false},
                                           OneChannelRun{"FlacPcm", &F::flacMono, false},
                                           OneChannelRun{"DsfDop", &F::dsfMono, false},
                                           OneChannelRun{"DsfNativeDsd", &F::dsfMono, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference itself is anchored to the files: the PCM list's sources
// deliver exactly the samples written, the cue sheet's two tracks together
// the whole of its WAVE file.
// A device whose writes fail for good (its pipe's reader has gone): the
// benchmark is not ended by SIGPIPE; playback ends with ALSA's text of the
// write error, and the run says it went wrong.
TEST(PlaybenchDevice, APipeWhoseReaderWentAwayEndsPlaybackWithItsError)
{
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native DSD" : "DoP");
        testsupport::TempDir work;
        std::vector<std::string> args;
        if (native)
            args.push_back("--native");
        args.insert(args.end(), {"--device", kBrokenPipeDeviceName, BenchEnvironment::s_files->dsf.string()});
        ProgramOptions options;
        options.environment = BenchEnvironment::DeviceVariables();
        const ProgramRun run = RunProgram(ZV_PLAYBENCH, args, work.Path(), options);
        ASSERT_TRUE(run.started && !run.timedOut) << run.Describe();
        ASSERT_TRUE(run.exited) << run.Describe();
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_NE(run.err.find("error: Cannot write to zv_bench_broken_pipe: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" (device = ZV bench broken pipe)\n"), std::string::npos) << run.err;
    }
}

// A file that cannot be opened, or opens with nothing to list, is named with
// why, as the player's error window names it: a cue sheet by the audio file
// it names and that file's reason, a folder as a folder.
TEST(PlaybenchOpen, AFileThatCannotBeOpenedIsNamedWithWhy)
{
    testsupport::TempDir work;
    const std::string folder = work.Path().string() + "/";
    const std::string track = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const std::string missing = "FILE \"nowhere.wav\" WAVE\n" + track;
    const std::string memo = "FILE memo.wav WAVE\n" + track;
    work.Write("missing.cue", {missing.begin(), missing.end()});
    work.Write("memo.cue", {memo.begin(), memo.end()});
    work.Write("memo.wav", {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'});
    std::filesystem::create_directory(work / "Albums");
    work.Write("remarks.cue", {'R', 'E', 'M', '\n'});
    const struct {
        const char* name;
        std::string reason;  // on the line "cannot open <path> (<status>)<reason>"
    } cases[] = {
        {"missing.cue",
         "(-1101), which names \"" + folder + "nowhere.wav\": cannot be opened (No such file or directory)\n"},
        {"memo.cue", "(-1101), which names \"" + folder + "memo.wav\": not WAVE audio the player can read\n"},
        {"Albums", "): a folder\n"},
        // Opened, yet nothing to list.
        {"remarks.cue", "remarks.cue: not a file the player can read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        const ProgramRun run = RunProgram(ZV_PLAYBENCH, {path}, work.Path());
        ASSERT_TRUE(run.started && !run.timedOut && run.exited) << run.Describe();
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        const size_t line = run.err.find("cannot open " + path);
        ASSERT_NE(line, std::string::npos) << run.err;
        const size_t end = run.err.find('\n', line);
        EXPECT_NE(run.err.substr(line, end + 1 - line).find(c.reason), std::string::npos) << run.err;
    }
}

TEST(PlaybenchReference, PcmListSourcesDeliverTheWrittenSamples)
{
    const BenchFiles& f = *BenchEnvironment::s_files;
    const ExpectedList expected = ExpectedEntries({f.flac, f.wav, f.cue}, false);
    ASSERT_EQ(expected.entries.size(), 4u);
    EXPECT_TRUE(expected.entries[0].source == f.flacPcm);
    EXPECT_TRUE(expected.entries[1].source == f.wavPcm);
    std::vector<uint8_t> tracks = expected.entries[2].source;
    tracks.insert(tracks.end(), expected.entries[3].source.begin(), expected.entries[3].source.end());
    EXPECT_EQ(expected.entries[2].source.size(), f.cuePcm.size() / 2);
    EXPECT_TRUE(tracks == f.cuePcm);
}

// The 8-bit files' sources deliver the unsigned bytes written, and the
// device gets the very words of the same audio in 16 bits (s - 128) << 8:
// one stereo frame of words for every frame of the file.
TEST(PlaybenchReference, EightBitSourcesBecomeTheWordsOfTheirSixteenBitAudio)
{
    const BenchFiles& f = *BenchEnvironment::s_files;
    const ExpectedList expected = ExpectedEntries({f.wav8, f.flac8, f.wav8As16, f.flac8As16}, false);
    ASSERT_EQ(expected.entries.size(), 4u);
    struct Row {
        const char* name;
        const EntryAudio& eightBit;
        const EntryAudio& sixteenBit;
        const Pcm8& written;
    };
    for (const Row& r : {Row{"WAVE", expected.entries[0], expected.entries[2], f.wav8Pcm},
                         Row{"FLAC", expected.entries[1], expected.entries[3], f.flac8Pcm}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.eightBit.entry.wfx.wBitsPerSample, 8);
        EXPECT_EQ(r.eightBit.entry.wfx.nBlockAlign, 2);
        EXPECT_TRUE(r.eightBit.source == r.written);
        EXPECT_EQ(r.eightBit.sourceFrames, r.written.size() / 2);
        EXPECT_EQ(r.eightBit.device.size(), r.written.size() * 4);
        EXPECT_TRUE(r.eightBit.device == r.sixteenBit.device);
    }
}

}  // namespace
