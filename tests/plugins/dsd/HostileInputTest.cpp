/*
 * Damages valid DSF and DSDIFF files and checks that the plug-ins cope with the result. Each test
 * builds one good file and hands it to MutateAndPlay, which alters a fresh copy in each of 400
 * rounds and opens it from memory in both decode modes. A refused open is a normal outcome; an
 * accepted one must report a usable format and a positive length before ReadAsPlayer reads it.
 */
#include <cstdio>
#include <random>

#include "tests/plugins/dsd/DsdTestHelpers.h"
#include "tests/support/DffWriter.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/Id3Writer.h"

using namespace dsdtest;

namespace {

// Damaged headers never crash a reader or make it read outside the data:
// whatever opens also reads every frame it announces, in both modes. Run
// under the sanitizer build, any stray read shows.
void MutateAndPlay(const char* moduleName, const std::vector<uint8_t>& base, size_t headerBytes)
{
    PluginModule module(moduleName);
    ASSERT_TRUE(module.Loaded());
    // The fixed seed repeats the same damage on each run, so a reported round can be replayed.
    std::mt19937 random(20261217);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        auto bytes = base;
        const int changes = 1 + static_cast<int>(random() % 6);
        // Three changes in four fall in the first headerBytes bytes, the rest in the last
        // headerBytes / 2: for 92, the first 92 and the last 46.
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and tag areas, sometimes anywhere.
            const size_t at = (random() % 4 != 0) ? random() % headerBytes
                                                  : (bytes.size() - headerBytes / 2) + random() % (headerBytes / 2);
            bytes[at % bytes.size()] = static_cast<uint8_t>(random());
        }
        // The cut leaves at least one byte, so the size passed to OpenMemory is never zero.
        if (random() % 5 == 0)
            bytes.resize(1 + random() % bytes.size());

        auto p = module.Make();
        for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
            p->FreeData();
            p->SetDecodeMode(mode);
            if (p->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != PPI_OK)
                continue;
            ++opened;
            uint8_t title[514] = {}, artist[514] = {};
            int32_t te = 0, ae = 0;
            p->GetTags(title, 512, &te, artist, 512, &ae);
            WAVEFORMATEX f{};
            ASSERT_EQ(p->GetWaveFormat(&f), PPI_OK);
            int32_t frames = 0;
            ASSERT_EQ(p->GetTotalSamples(&frames), PPI_OK);
            ASSERT_GT(frames, 0);
            ASSERT_GE(f.nChannels, 1);
            ASSERT_LE(f.nChannels, 6);
            ReadAsPlayer(*p, frames, f.nBlockAlign);
            // An ASSERT inside a helper returns only from that helper, so the loop has to look for
            // its failures itself.
            if (testing::Test::HasFailure())
                FAIL() << "round " << round;
        }
    }
    // If nearly all the files were refused, the checks above would hardly run and the test would
    // prove little.
    EXPECT_GT(opened, 20);
    std::printf("%d of 800 damaged opens succeeded\n", opened);
}

TEST(HostileInput, DamagedDsfFiles)
{
    testsupport::DsfLayout layout;
    layout.bytesPerChannel = 4096 * 2;
    layout.metadata = testsupport::MakeId3(
        3, {{"TIT2", testsupport::Id3Text(1, {0xFF, 0xFE, 'a', 0})},
            {"TPE1", testsupport::Id3Text(0, testsupport::Bytes("artist"))}});
    MutateAndPlay("morrow-dsf.ppi", testsupport::MakeDsf(layout), 92);
}

TEST(HostileInput, DamagedDffFiles)
{
    testsupport::DffLayout layout;
    layout.bytesPerChannel = 3000;
    layout.title = "Title";
    layout.artist = "Artist";
    layout.infoBeforeData = true;
    MutateAndPlay("morrow-dff.ppi", testsupport::MakeDff(layout), 200);
}

}  // namespace
