#include <random>

#include "Mp3Fixture.h"

using namespace mp3test;

// Damaged files never crash the source or make it read outside its data:
// whatever opens reads to its end from any start, in blocks of at most one
// second. Run under the sanitizer build, any stray read shows.
TEST_F(Mp3Test, DamagedFilesOpenSafelyOrAreRefused)
{
    const GaplessSetting gapless(true);
    const Bytes tag = Id3v2Tag({TextFrame("TIT2", 1, {0xFF, 0xFE, 'T', 0}), TextFrame("TPE1", 0, Text("Artist"))}, 8);
    const Bytes xing = XingFrame({}, 40, 40 * 417, "Info");
    const Bytes frames = SilentFrames({}, 40, 3);
    const Bytes base = tag + xing + frames + Id3v1Tag("Title", "Artist");
    const size_t headerBytes = tag.size() + 64;
    std::mt19937 random(20240612);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = base;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k) {
            const size_t at = (random() % 4 != 0) ? random() % headerBytes : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());

        CMusicDataMP3 source;
        const int32_t status = Open(source, bytes);
        if (status != MUSICDATA_OK) {
            EXPECT_EQ(status, MUSICDATA_ERR_BROKEN) << "round " << round;
            continue;
        }
        ++opened;
        const TrackInfo info = InfoOf(source);
        ASSERT_LE(source.MpegDataSize(), bytes.size());
        const uint32_t second = info.wfx.nAvgBytesPerSec;
        ASSERT_GT(second, 0u);
        for (const uint32_t start : {0u, static_cast<uint32_t>(random() % 100)}) {
            if (source.SetRange(start, 100000) != MUSICDATA_OK)
                continue;
            const Drained d = Drain(source);
            ASSERT_EQ(d.status, MUSICDATA_END_OF_DATA) << "round " << round;
            for (const uint32_t size : d.sizes)
                ASSERT_LE(size, second) << "round " << round;
            // No more than the data's frames could make, each at most 1152 samples.
            ASSERT_LE(d.bytes.size(), (source.MpegDataSize() / 21 + 1) * 1152 * 4) << "round " << round;
        }
    }
    EXPECT_GT(opened, 100);
}
