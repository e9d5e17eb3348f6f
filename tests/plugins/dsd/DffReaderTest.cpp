/*
 * Checks the DSDIFF plug-in by building file images in memory, writing them to a temporary folder
 * and opening them the way the player does. A test describes a file in a DffLayout, MakeDff turns
 * it into bytes, and some tests then damage or extend those bytes before opening. Audio is read
 * back through ReadAsPlayer and compared with words that ExpectedWords computes from the same byte
 * pattern. The helpers fix the order of calls: decode mode first, then open, then query, then set
 * a range, read and free for each block.
 */
#include "tests/plugins/dsd/DsdTestHelpers.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/DffWriter.h"

using namespace dsdtest;
using testsupport::DffLayout;
using testsupport::TempDir;

namespace {

class DffReader : public ::testing::Test {
protected:
    // The plug-in instances are locals of the test bodies, so they are destroyed before this
    // member is; keep that order if an instance ever moves into the fixture.
    PluginModule module{"morrow-dff.ppi"};
    TempDir dir;
};

TEST_F(DffReader, StreamsAreDeliveredBitExactInBothModes)
{
    // No byte count here is a multiple of four, so the tail must be dropped: 50001 bytes give
    // 25000 DoP frames (three reads) or 12500 native ones. 20480 + 7 gives 10243 DoP frames, just
    // three past one full read of 10240. Five channels and one channel also make the sample data
    // an odd number of bytes in total.
    const struct {
        uint32_t channels;
        uint64_t bytesPerChannel;
        bool infoBeforeData;
    } shapes[] = {{2, 50001, false}, {5, 20480 + 7, true}, {1, 999, false}};
    for (const auto& shape : shapes) {
        DffLayout layout;
        layout.channels = shape.channels;
        layout.bytesPerChannel = shape.bytesPerChannel;
        layout.infoBeforeData = shape.infoBeforeData;
        layout.title = "T";
        const auto image = testsupport::MakeDff(layout);
        const auto path = dir.Write("s.dff", image);
        for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
            SCOPED_TRACE(testing::Message() << shape.channels << " channels, mode " << mode);
            const bool dop = mode == DECODE_MODE_DOP;
            // A DoP frame carries two DSD bytes per channel and a native frame four; the integer
            // division discards a last incomplete frame, as the reader must.
            const uint64_t frames = shape.bytesPerChannel / (dop ? 2 : 4);
            const auto expected =
                ExpectedWords(shape.channels, 0, frames, dop, testsupport::DsdPatternByte, 10240);

            auto p = module.Make();
            const Opened o = OpenAsPlayer(*p, path, mode);
            ASSERT_EQ(o.status, PPI_OK);
            ASSERT_EQ(o.frames, static_cast<int32_t>(frames));
            EXPECT_EQ(o.fileType, u"DFF");
            EXPECT_EQ(ReadAsPlayer(*p, o.frames, o.format.nBlockAlign), expected);

            // The memory route bypasses OpenAsPlayer, so the mode has to be set by hand before
            // opening. Frame count and block size are reused from the file route, since both must
            // describe the same stream.
            auto m = module.Make();
            m->SetDecodeMode(mode);
            ASSERT_EQ(m->OpenMemory(image.data(), static_cast<int32_t>(image.size())), PPI_OK);
            EXPECT_EQ(ReadAsPlayer(*m, o.frames, o.format.nBlockAlign), expected);
        }
    }
}

TEST_F(DffReader, WordLayoutOfInterleavedBytes)
{
    // Stereo bytes L0 R0 L1 R1 L2 R2 L3 R3 as 0x10 0x20 0x11 0x21 ...
    DffLayout layout;
    // Four bytes per channel make two DoP frames but exactly one native frame, so frame 0 exists
    // in both modes.
    layout.bytesPerChannel = 4;
    layout.byte = [](uint32_t c, uint64_t i) { return static_cast<uint8_t>(0x10 * (c + 1) + i); };
    const auto path = dir.Write("k.dff", testsupport::MakeDff(layout));
    auto p = module.Make();

    // DoP puts the earlier byte above the later one in a little-endian word: 0x10 then 0x11
    // becomes 00 11 10 and the marker 05. Native mode keeps the four bytes of a channel in stream
    // order.
    const struct {
        int32_t mode;
        std::vector<uint8_t> frame0;
    } cases[] = {
        {DECODE_MODE_DOP, {0x00, 0x11, 0x10, 0x05, 0x00, 0x21, 0x20, 0x05}},
        {DECODE_MODE_NATIVE, {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(OpenAsPlayer(*p, path, c.mode).status, PPI_OK);
        // Both ends of the range are inclusive, so (0, 0) asks for one frame: two channels of four
        // bytes. Comparing the whole block also checks that size is 8.
        ASSERT_EQ(p->SetReadRange(0, 0), PPI_OK);
        void* block = nullptr;
        int32_t size = 0;
        ASSERT_EQ(p->ReadData(&block, &size), PPI_OK);
        const auto* w = static_cast<const uint8_t*>(block);
        EXPECT_EQ(std::vector<uint8_t>(w, w + size), c.frame0);
        p->FreeData();
    }
}

TEST_F(DffReader, ArtistAndTitleBeforeOrAfterTheData)
{
    // Both texts have odd lengths, 5 and 11, so the walk must find the next chunk after padding
    // whichever side of the sample data they are on.
    for (const bool before : {false, true}) {
        DffLayout layout;
        layout.title = "Title";  // odd length: a pad byte follows
        layout.artist = "Some Artist";
        layout.infoBeforeData = before;
        auto p = module.Make();
        const Opened o = OpenAsPlayer(*p, dir.Write("t.dff", testsupport::MakeDff(layout)), DECODE_MODE_DOP);
        ASSERT_EQ(o.status, PPI_OK);
        EXPECT_EQ(Text(o.title), "Title");
        EXPECT_EQ(Text(o.artist), "Some Artist");
        EXPECT_EQ(o.titleEncoding, TAG_ENCODING_ANSI);
        EXPECT_EQ(o.artistEncoding, TAG_ENCODING_ANSI);
        // The sample offset still points at the first sample byte.
        EXPECT_EQ(ReadAsPlayer(*p, o.frames, 8), ExpectedWords(2, 0, 32, true, testsupport::DsdPatternByte));
    }
}

// A sample-data chunk that claims more than the file holds plays what is there.
TEST_F(DffReader, TruncatedDataPlaysWhatExists)
{
    DffLayout layout;
    layout.bytesPerChannel = 1000;
    auto bytes = testsupport::MakeDff(layout);
    // Two channels of 1000 bytes make the 2000 bytes subtracted here; adding a title or artist to
    // this layout could put bytes behind the data and break the sum.
    const size_t dataStart = bytes.size() - 2000;  // no DIIN: the data ends the file
    // The chunk still claims 2000 bytes but 801 remain: 400 whole stereo pairs and one stray byte.
    // At two bytes per channel and frame, that is 200 DoP frames.
    bytes.resize(dataStart + 801);
    auto p = module.Make();
    const Opened o = OpenAsPlayer(*p, dir.Write("cut.dff", bytes), DECODE_MODE_DOP);
    ASSERT_EQ(o.status, PPI_OK);
    EXPECT_EQ(o.frames, 200);
    EXPECT_EQ(ReadAsPlayer(*p, o.frames, 8), ExpectedWords(2, 0, 200, true, testsupport::DsdPatternByte));
}

TEST_F(DffReader, FilesThatCanNeverPlayAreRefused)
{
    // A chunk right after the FRM8 header whose size runs past the file.
    auto lyingChunk = [](std::vector<uint8_t>& b) {
        // Bytes 4 to 7 are the upper half of the big-endian 64-bit chunk size, so a size of 4
        // becomes 0x7F7F7F7F00000004. It is inserted at offset 16, behind the FRM8 id (4), size
        // (8) and form type (4).
        auto chunk = testsupport::DffChunk("COMT", {1, 2, 3, 4});
        std::fill(chunk.begin() + 4, chunk.begin() + 8, 0x7F);
        b.insert(b.begin() + 16, chunk.begin(), chunk.end());
    };
    // Some cases would be playable in DoP alone: a rate of 31 gives 31 / 16 = 1 Hz there but 31 /
    // 32 = 0 in native mode, and three bytes hold one DoP frame but no native one. They are
    // expected to fail although the file is opened in DoP mode, so a refusal does not depend on
    // the mode.
    const struct {
        const char* what;
        std::function<void(DffLayout&)> change;
        std::function<void(std::vector<uint8_t>&)> patch;
    } cases[] = {
        {"DST-compressed sound only", [](DffLayout& s) { s.dst = true; }, {}},
        {"compression type DST", [](DffLayout& s) { s.compression = "DST "; }, {}},
        // A later CMPR chunk replaces the earlier one; this one is too short
        // to name its type.
        {"compression type cut short",
         {},
         [](auto& b) {
             // This lands at the very end of the file, so the refusal relies on the walk going on
             // past the sample data.
             const auto cmpr = testsupport::DffChunk("CMPR", {'D', 'S'});
             b.insert(b.end(), cmpr.begin(), cmpr.end());
         }},
        {"no channels", [](DffLayout& s) { s.channels = 0; }, {}},
        {"seven channels", [](DffLayout& s) { s.channels = 7; }, {}},
        {"rate 0", [](DffLayout& s) { s.frequency = 0; }, {}},
        {"rate announcing 0 Hz in native mode", [](DffLayout& s) { s.frequency = 31; }, {}},
        {"no sample data", [](DffLayout& s) { s.bytesPerChannel = 0; }, {}},
        {"less than one native frame", [](DffLayout& s) { s.bytesPerChannel = 3; }, {}},
        {"not DSDIFF", {}, [](auto& b) { std::fill(b.begin(), b.begin() + 12, 'x'); }},
        {"a chunk whose size runs past the file", {}, lyingChunk},
    };
    // One instance serves all cases, so a refused open must leave it able to take the next file.
    auto p = module.Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DffLayout layout;
        // Either function may be empty, and calling an empty std::function throws. Change edits
        // the layout before the image is built; patch edits the finished bytes.
        if (c.change)
            c.change(layout);
        auto bytes = testsupport::MakeDff(layout);
        if (c.patch)
            c.patch(bytes);
        EXPECT_EQ(OpenAsPlayer(*p, dir.Write("bad.dff", bytes), DECODE_MODE_DOP).status, PPI_ERR_FILE);
        EXPECT_EQ(p->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())), PPI_ERR_FILE);
    }
}

// Property chunks of unexpected sizes are read only within themselves.
TEST_F(DffReader, OddPropertyChunkSizesStayInsideTheirChunk)
{
    // FS of 2 bytes and CHNL of 1 byte before the real ones: ignored, the
    // walk steps over them and finds the real ones.
    DffLayout layout;
    auto bytes = testsupport::MakeDff(layout);
    // Read as a four-byte rate, this payload would run on into the CHNL chunk that follows.
    auto odd = testsupport::DffChunk("FS  ", {0xFF, 0xFF});
    const auto chnl = testsupport::DffChunk("CHNL", {0x09});
    odd.insert(odd.end(), chnl.begin(), chnl.end());
    // A DITI whose count claims more than the chunk holds.
    testsupport::ByteWriter diti;
    // Only five text bytes follow the count, so the title must be cut to what the chunk holds,
    // without the pad byte its odd size calls for.
    diti.BE32(100000);
    diti.Text("Short");
    const auto ditiChunk = testsupport::DffChunk("DITI", diti.Take());
    odd.insert(odd.end(), ditiChunk.begin(), ditiChunk.end());
    bytes.insert(bytes.begin() + 16, odd.begin(), odd.end());

    auto p = module.Make();
    const Opened o = OpenAsPlayer(*p, dir.Write("odd.dff", bytes), DECODE_MODE_DOP);
    ASSERT_EQ(o.status, PPI_OK);
    EXPECT_EQ(o.format.nChannels, 2);
    // A DoP frame holds 16 DSD bits per channel, so this is a 2822400 Hz stream; the bogus FS has
    // not replaced its rate.
    EXPECT_EQ(o.format.nSamplesPerSec, 176400u);
    EXPECT_EQ(Text(o.title), "Short");
    EXPECT_EQ(ReadAsPlayer(*p, o.frames, 8), ExpectedWords(2, 0, 32, true, testsupport::DsdPatternByte));
}

}  // namespace
