/*
 * Rearranges the raw output of an ALSA file device into the layout of the benchmark's capture
 * file, and asks a driver how many outputs it offers. The conversion checks the frame size, then
 * goes through the device frames once, appending the used channels to stream and testing the
 * others for silence.
 */
#include "tests/bench/AlsaFileStream.h"

#include <algorithm>

#include "platform/asio/AsioDriverList.h"
#include "tests/bench/StreamMatch.h"

namespace benchtest {

testing::AssertionResult CaptureLayoutOfAlsaFile(const std::vector<uint8_t>& raw, uint32_t deviceChannels,
                                                 const StreamLayout& layout, std::vector<uint8_t>& stream)
{
    stream.clear();
    const size_t deviceFrameBytes = size_t{deviceChannels} * 4;
    // The channel test comes first, so for a layout with channels a deviceChannels of 0 fails here
    // and never reaches the modulo.
    if (deviceChannels < layout.channels || raw.size() % deviceFrameBytes != 0)
        return testing::AssertionFailure() << raw.size() << " bytes are not whole frames of " << deviceChannels
                                           << " channels of 4 bytes";
    const bool native = layout.mode == DeviceMode::NativeDsd;
    // A word of an unused channel, as one frame of a single channel.
    const StreamLayout single{layout.mode, 1};
    stream.reserve(raw.size() / deviceChannels * layout.channels);
    for (size_t at = 0; at < raw.size(); at += deviceFrameBytes) {
        const uint8_t* frame = raw.data() + at;
        if (native) {
            // With two channels, L0 L1 L2 L3 R0 R1 R2 R3 comes out as L3 R3 L2 R2 L1 R1 L0 R0:
            // earliest byte first, channels alternating byte by byte.
            for (int k = 3; k >= 0; --k)
                for (uint32_t c = 0; c < layout.channels; ++c)
                    stream.push_back(frame[c * 4 + static_cast<uint32_t>(k)]);
        } else {
            stream.insert(stream.end(), frame, frame + layout.channels * 4);
        }
        for (uint32_t c = layout.channels; c < deviceChannels; ++c) {
            const uint8_t* word = frame + c * 4;
            const bool silent = native ? IsSilentFrame(word, single) && IsSilentFrame(word + 1, single) &&
                                             IsSilentFrame(word + 2, single) && IsSilentFrame(word + 3, single)
                                       : IsSilentFrame(word, single);
            // On failure stream keeps what was converted so far, this frame included.
            if (!silent)
                return testing::AssertionFailure() << "sound on unused channel " << c << " at device frame "
                                                   << at / deviceFrameBytes;
        }
    }
    return testing::AssertionSuccess();
}

uint32_t FileDeviceChannels(const std::string& driverName)
{
    platform::asio::AsioDriverList list;
    ASIODriverInfo info{};
    int32_t inputs = 0, outputs = 0;
    if (!list.LoadDriver(driverName) || list.InitCurrent(&info) != ASE_OK ||
        list.Current()->getChannels(&inputs, &outputs) != ASE_OK)
        return 0;
    // A negative count becomes 0, not a huge unsigned one.
    return static_cast<uint32_t>(std::clamp(outputs, 0, 8));
}

}  // namespace benchtest
