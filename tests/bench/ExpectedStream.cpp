#include "tests/bench/ExpectedStream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/globals/CoreSettings.h"
#include "core/play/MusicDataSlot.h"
#include "core/play/PlaylistEntries.h"
#include "platform/asio/AsioBufferSizes.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/support/SourceDrain.h"

namespace benchtest {

uint64_t StreamLayout::AlsaHalfFrames() const
{
    // Native DSD frames are bytes, eight of the driver's samples each.
    const uint32_t samplesPerFrame = mode == DeviceMode::NativeDsd ? 8 : 1;
    const int32_t half = platform::asio::ChooseBufferSizes(static_cast<double>(framesPerSecond) * samplesPerFrame).preferredSize;
    return static_cast<uint64_t>(half) / samplesPerFrame;
}
namespace {

// Sets the decode mode for a scope and puts the old one back.
class DecodeModeScope {
public:
    explicit DecodeModeScope(int32_t mode) : m_old(g_nDecodeMode.exchange(mode)) {}
    ~DecodeModeScope() { g_nDecodeMode.store(m_old); }
    DecodeModeScope(const DecodeModeScope&) = delete;
    DecodeModeScope& operator=(const DecodeModeScope&) = delete;

private:
    int32_t m_old;
};

// What the output engine's feeder and buffer switch make of the source's
// interleaved frames on a device of `outputs` outputs: per output a 32-bit word with the sample in its upper
// bytes (an unsigned 8-bit sample s as (s - 128) << 24), or in native DSD
// mode the channel's bytes one after another. Each channel plays on its own
// output, a one-channel stream on the first two.
std::vector<uint8_t> ToDevice(const std::vector<uint8_t>& source, const WAVEFORMATEX& wfx, DeviceMode mode,
                              uint32_t outputs)
{
    const uint32_t channels = std::max<uint32_t>(wfx.nChannels, 1);
    const uint32_t width = wfx.nBlockAlign / channels;
    const uint32_t sampleBytes = width >= 1 && width <= 4 ? width : 2;
    const size_t frameBytes = size_t{channels} * sampleBytes;
    const size_t frames = source.size() / frameBytes;
    // The outputs are the stream's channels, or the two a one-channel
    // stream plays on (the caller fails the test for any other device).
    if (outputs != std::max<uint32_t>(channels, 2))
        return {};
    auto channelOf = [channels](uint32_t output) { return channels == 1 ? 0 : output; };
    std::vector<uint8_t> out;
    out.reserve(frames * outputs * 4);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = source.data() + f * frameBytes;
        if (mode == DeviceMode::NativeDsd) {
            for (uint32_t k = 0; k < sampleBytes; ++k)
                for (uint32_t o = 0; o < outputs; ++o)
                    out.push_back(frame[channelOf(o) * sampleBytes + k]);
            continue;
        }
        for (uint32_t o = 0; o < outputs; ++o) {
            const uint32_t c = channelOf(o);
            out.insert(out.end(), 4 - sampleBytes, 0);
            if (sampleBytes == 1)
                out.push_back(static_cast<uint8_t>(frame[c] - 128));
            else
                out.insert(out.end(), frame + c * sampleBytes, frame + (c + 1) * sampleBytes);
        }
    }
    return out;
}

}  // namespace

uint64_t ExpectedList::SourceFrames() const
{
    uint64_t frames = 0;
    for (const EntryAudio& e : entries)
        frames += e.sourceFrames;
    return frames;
}

std::vector<TrackInfo> EntriesOf(const std::filesystem::path& file)
{
    int32_t status = MUSICDATA_ERR_SEQUENCE;
    const auto entries = PlaylistEntriesFor(file, &status);
    EXPECT_EQ(status, MUSICDATA_OK) << file;
    return entries;
}

ExpectedList ExpectedEntries(const std::vector<std::filesystem::path>& files, bool native)
{
    const DecodeModeScope decodeMode(native ? DECODE_MODE_NATIVE : DECODE_MODE_DOP);
    ExpectedList list;
    bool first = true;
    for (const auto& file : files) {
        const auto entries = EntriesOf(file);
        for (size_t i = 0; i < entries.size(); ++i) {
            const TrackInfo& t = entries[i];
            EntryAudio audio;
            audio.label = file.filename().string() + (entries.size() > 1 ? " track " + std::to_string(i + 1) : "");
            audio.entry = t;

            // As the play thread opens an entry into a slot.
            const auto source = CreateMusicDataSource(t.nSourceType, t.strPath);
            if (source == nullptr || source->Init(t.strPath) != MUSICDATA_OK) {
                ADD_FAILURE() << audio.label << " cannot be opened";
                continue;
            }
            const TrackInfo opened = testsupport::InfoOf(*source);
            source->SetRange(static_cast<uint32_t>(t.nStart), static_cast<uint32_t>(t.nEnd));
            const testsupport::Drained drained = testsupport::Drain(*source);
            EXPECT_EQ(drained.status, MUSICDATA_END_OF_DATA) << audio.label;
            EXPECT_FALSE(drained.bytes.empty()) << audio.label;

            int32_t dsd = 0;
            source->IsDSD(&dsd);
            const DeviceMode mode = dsd == 1 ? (native ? DeviceMode::NativeDsd : DeviceMode::Dop) : DeviceMode::Pcm;
            const uint32_t channels = opened.wfx.nChannels;
            if (first) {
                // A native DSD frame of the source holds 4 bytes of each channel.
                const uint32_t perFrame = mode == DeviceMode::NativeDsd ? 4 : 1;
                list.layout = {mode, std::max<uint32_t>(channels, 2), opened.wfx.nSamplesPerSec * perFrame};
                first = false;
            }
            EXPECT_EQ(mode, list.layout.mode) << audio.label << ": one list, one output mode";
            EXPECT_EQ(std::max<uint32_t>(channels, 2), list.layout.channels) << audio.label;

            audio.source = drained.bytes;
            // Counted block by block, as the benchmark counts what its sources hand out.
            if (opened.wfx.nBlockAlign != 0)
                for (const uint32_t size : drained.sizes)
                    audio.sourceFrames += size / opened.wfx.nBlockAlign;
            audio.device = ToDevice(drained.bytes, opened.wfx, mode, list.layout.channels);
            list.entries.push_back(std::move(audio));
        }
    }
    return list;
}

}  // namespace benchtest
