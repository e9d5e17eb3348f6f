#include <random>

#include "tests/core/wave/WaveFixture.h"

using namespace wavetest;

// Damaged files never crash the source or make it read outside the data
// chunk: whatever opens delivers exactly its reported data size in blocks of
// whole frames no larger than one second, from any start. Run under the
// sanitizer build, any stray read shows.
TEST_F(WaveTest, DamagedFilesOpenSafelyOrAreRefused)
{
    const Bytes base = Riff({Id3Chunk({TextFrame("TIT2", 0, Text("Title")), TextFrame("TPE1", 1, {0xFF, 0xFE, 'A', 0})}),
                             List("INFO", {{"INAM", Text("Name"), {}}, {"IART", Text("Artist"), {}}}),
                             Fmt(Pcm(1, 8000, 8)), Data(20001), List("INFO", {{"ICMT", Text("after"), {}}})});
    const size_t headerBytes = base.size() - 20001 - 24;
    std::mt19937 random(20240611);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes bytes = base;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k) {
            const size_t at = (random() % 4 != 0) ? random() % headerBytes : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());

        CMusicDataWave source;
        const int32_t status = Open(source, bytes);
        if (status != MUSICDATA_OK) {
            EXPECT_TRUE(status == MUSICDATA_ERR_BROKEN) << "round " << round << " status " << status;
            continue;
        }
        ++opened;
        const TrackInfo info = InfoOf(source);
        const WAVEFORMATEX wfx = info.wfx;
        ASSERT_GT(wfx.nBlockAlign, 0);
        ASSERT_LE(info.nDataSize, bytes.size());
        for (const uint32_t start : {0u, static_cast<uint32_t>(random() % 200)}) {
            source.SetRange(start, static_cast<uint32_t>(info.nEnd) + 75);
            const Drained d = Drain(source);
            ASSERT_EQ(d.status, MUSICDATA_END_OF_DATA) << "round " << round;
            for (const uint32_t size : d.sizes) {
                ASSERT_LE(size, wfx.nAvgBytesPerSec) << "round " << round;
                ASSERT_EQ(size % wfx.nBlockAlign, 0u) << "round " << round;
            }
            if (start == 0) {
                ASSERT_EQ(d.bytes.size(), info.nDataSize) << "round " << round;
            }
        }
    }
    EXPECT_GT(opened, 40);
}
