/*
 * Checks the DSF plug-in with generated files: sample delivery in both modes, damaged or
 * unplayable files, and ID3 title and artist. A DsfLayout describes a file, MakeDsf turns it into
 * bytes, and the bytes are opened from a temporary file and in some tests from memory as well. DSF
 * stores each channel in blocks of 4096 bytes, one block per channel forming a group, so many
 * sizes here are chosen around that number. Expected audio comes from ExpectedWords fed with the
 * same byte pattern, bit-reversed for 1-bit files.
 */
#include "tests/plugins/dsd/DsdTestHelpers.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/Id3Writer.h"

using namespace dsdtest;
using testsupport::DsfLayout;
using testsupport::Id3Frame;
using testsupport::TempDir;

namespace {

// The delivered byte of a 1-bit DSF fixture: the stored byte bit-reversed.
uint8_t DeliveredPattern(uint32_t c, uint64_t i)
{
    // A 1-bit DSF file keeps its earliest bit in bit 0, while ExpectedWords wants it in bit 7; a
    // stored 0x01 is delivered as 0x80.
    return testsupport::ReverseBits(testsupport::DsdPatternByte(c, i));
}

class DsfReader : public ::testing::Test {
protected:
    PluginModule module{"morrow-dsf.ppi"};
    TempDir dir;
};

// Whole streams read as the player reads them, from a file and from a memory
// image, cross block-group and read-block boundaries bit for bit, and every
// block starts its DoP markers afresh.
TEST_F(DsfReader, StreamsAreDeliveredBitExactInBothModes)
{
    // The first shape ends 1234 bytes into its twelfth group and gives 23145 DoP frames (three
    // reads) or 11572 native ones (two reads). The second ends exactly on a group boundary with
    // six channels, and the third leaves 904 bytes in its second group.
    const struct {
        uint32_t channels;
        uint64_t bytesPerChannel;
    } shapes[] = {{2, 4096 * 11 + 1234}, {6, 4096 * 3}, {1, 5000}};
    for (const auto& shape : shapes) {
        DsfLayout layout;
        layout.channels = shape.channels;
        layout.bytesPerChannel = shape.bytesPerChannel;
        const auto image = testsupport::MakeDsf(layout);
        const auto path = dir.Write("s.dsf", image);
        for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
            SCOPED_TRACE(testing::Message() << shape.channels << " channels, mode " << mode);
            const bool dop = mode == DECODE_MODE_DOP;
            const uint64_t frames = shape.bytesPerChannel / (dop ? 2 : 4);
            const auto expected = ExpectedWords(shape.channels, 0, frames, dop, DeliveredPattern, 10240);

            auto p = module.Make();
            const Opened o = OpenAsPlayer(*p, path, mode);
            ASSERT_EQ(o.status, PPI_OK);
            ASSERT_EQ(o.frames, static_cast<int32_t>(frames));
            int blocks = 0;
            const auto got = ReadAsPlayer(*p, o.frames, o.format.nBlockAlign, [&](const uint8_t* b, int32_t size) {
                ++blocks;
                // The second marker lies in frame 1, so the block must hold two frames of four
                // bytes per channel; a shorter last block would be read past its end. For stereo
                // the markers checked are bytes 3 and 11.
                if (dop && size >= 8 * static_cast<int32_t>(shape.channels)) {
                    EXPECT_EQ(b[3], DOP_MARKER_A);
                    EXPECT_EQ(b[4 * shape.channels + 3], DOP_MARKER_B);
                }
            });
            EXPECT_EQ(got, expected);
            // Rounds up to whole reads: 23145 frames give (23145 + 10239) / 10240 = 3.
            EXPECT_EQ(blocks, static_cast<int>((frames + 10239) / 10240));

            // OpenMemory is called directly here, so the mode must be set first. The frame count
            // and block size come from the file route, which has to agree with this one.
            auto m = module.Make();
            m->SetDecodeMode(mode);
            ASSERT_EQ(m->OpenMemory(image.data(), static_cast<int32_t>(image.size())), PPI_OK);
            EXPECT_EQ(ReadAsPlayer(*m, o.frames, o.format.nBlockAlign), expected);
        }
    }
}

TEST_F(DsfReader, WordLayoutOfKnownBytes)
{
    // Each byte has a single bit set, so a missing reversal shows at once: reversed they are 0x80,
    // 0x01, 0x20, 0x10. DoP then puts the second byte below the first, giving 00 01 80 and the
    // marker 05, while native mode keeps stream order.
    const uint8_t bytes[] = {0x01, 0x80, 0x04, 0x08};
    DsfLayout layout;
    layout.channels = 2;
    // The lambda refers to the local array, which must outlive the call to MakeDsf. Channel 1 is
    // silent zero bytes, so data from the wrong channel would not match.
    layout.byte = [&](uint32_t c, uint64_t i) -> uint8_t { return c == 0 && i < 4 ? bytes[i] : 0; };
    const auto path = dir.Write("k.dsf", testsupport::MakeDsf(layout));
    auto p = module.Make();

    const struct {
        int32_t mode;
        std::vector<uint8_t> firstWord;
    } cases[] = {{DECODE_MODE_DOP, {0x00, 0x01, 0x80, 0x05}}, {DECODE_MODE_NATIVE, {0x80, 0x01, 0x20, 0x10}}};
    for (const auto& c : cases) {
        ASSERT_EQ(OpenAsPlayer(*p, path, c.mode).status, PPI_OK);
        // The range is inclusive: two frames of two channels at four bytes each, hence the 16
        // bytes checked below.
        ASSERT_EQ(p->SetReadRange(0, 1), PPI_OK);
        void* block = nullptr;
        int32_t size = 0;
        ASSERT_EQ(p->ReadData(&block, &size), PPI_OK);
        ASSERT_EQ(size, 16);
        const auto* w = static_cast<const uint8_t*>(block);
        EXPECT_EQ(std::vector<uint8_t>(w, w + 4), c.firstWord);
        if (c.mode == DECODE_MODE_DOP) {
            EXPECT_EQ(w[7], DOP_MARKER_A);   // channel 1 of frame 0 shares the marker
            EXPECT_EQ(w[11], DOP_MARKER_B);  // frame 1
        }
        p->FreeData();
    }
}

// A range may start anywhere: the packer finds its group and place.
TEST_F(DsfReader, RangesStartingInsideAGroup)
{
    DsfLayout layout;
    layout.bytesPerChannel = 4096 * 4;
    const auto path = dir.Write("r.dsf", testsupport::MakeDsf(layout));
    auto p = module.Make();
    for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
        ASSERT_EQ(OpenAsPlayer(*p, path, mode).status, PPI_OK);
        // Native frame 1023 starts at byte 4092, the last four bytes of the first group, and the
        // range runs on into the fourth. In DoP it starts at byte 2046 and ends in the second
        // group. Frame 1023 is odd, yet the block must begin with marker A, because markers count
        // from the start of the range and not of the stream.
        const int32_t first = 1023, count = 3001;
        ASSERT_EQ(p->SetReadRange(first, first + count - 1), PPI_OK);
        void* block = nullptr;
        int32_t size = 0;
        ASSERT_EQ(p->ReadData(&block, &size), PPI_OK);
        const auto* b = static_cast<const uint8_t*>(block);
        EXPECT_EQ(std::vector<uint8_t>(b, b + size),
                  ExpectedWords(2, first, count, mode == DECODE_MODE_DOP, DeliveredPattern));
        p->FreeData();
    }
}

// 8-bit files hold their earliest bit in bit 7 already: no reversal.
TEST_F(DsfReader, EightBitFilesAreNotReversed)
{
    DsfLayout layout;
    // The expected words therefore use DsdPatternByte directly instead of DeliveredPattern.
    layout.bitsPerSample = 8;
    layout.bytesPerChannel = 4096;
    const auto path = dir.Write("e.dsf", testsupport::MakeDsf(layout));
    auto p = module.Make();
    const Opened o = OpenAsPlayer(*p, path, DECODE_MODE_NATIVE);
    ASSERT_EQ(o.status, PPI_OK);
    EXPECT_EQ(o.frames, 1024);
    EXPECT_EQ(ReadAsPlayer(*p, o.frames, 8), ExpectedWords(2, 0, 1024, false, testsupport::DsdPatternByte));
}

// A file cut short plays the whole groups it holds; a sample count larger
// than the data never makes a read fail or deliver bytes that are not there.
TEST_F(DsfReader, TruncatedDataPlaysTheGroupsThatExist)
{
    DsfLayout layout;
    layout.bytesPerChannel = 4096 * 5;
    // The headers take 28 + 52 + 12 = 92 bytes and a stereo group 8192, so three groups and 100
    // bytes of a fourth remain while the header still announces five. The stray 100 bytes all
    // belong to channel 0 and cannot be played.
    layout.truncateTo = 92 + 4096 * 2 * 3 + 100;
    const auto path = dir.Write("t.dsf", testsupport::MakeDsf(layout));
    auto p = module.Make();
    const Opened o = OpenAsPlayer(*p, path, DECODE_MODE_DOP);
    ASSERT_EQ(o.status, PPI_OK);
    // Each group holds 4096 bytes per channel, which is 2048 DoP frames.
    EXPECT_EQ(o.frames, 3 * 2048);
    EXPECT_EQ(ReadAsPlayer(*p, o.frames, 8), ExpectedWords(2, 0, 3 * 2048, true, DeliveredPattern, 10240));
}

TEST_F(DsfReader, FilesThatCanNeverPlayAreRefused)
{
    // The patches use fixed offsets: the fmt chunk starts at 28, the channel count at 52, the
    // 64-bit sample count at 64 and the data chunk at 80. Setting byte 54 turns 2 channels into
    // 65538, which would pass for stereo if cut to 16 bits. A rate of 31 yields 31 / 32 = 0 Hz in
    // native mode and is refused in DoP mode too. The last case keeps 4096 data bytes, only half
    // of a stereo group.
    const struct {
        const char* what;
        std::function<void(DsfLayout&)> change;
        std::function<void(std::vector<uint8_t>&)> patch;
    } cases[] = {
        {"no channels", [](DsfLayout& s) { s.channels = 0; }, {}},
        {"seven channels", [](DsfLayout& s) { s.channels = 7; }, {}},
        {"channel count beyond 16 bits", {}, [](auto& b) { b[54] = 1; }},
        {"rate 0", [](DsfLayout& s) { s.frequency = 0; }, {}},
        {"rate announcing 0 Hz in native mode", [](DsfLayout& s) { s.frequency = 31; }, {}},
        {"2 bits per sample", [](DsfLayout& s) { s.bitsPerSample = 2; }, {}},
        {"0 bits per sample", [](DsfLayout& s) { s.bitsPerSample = 0; }, {}},
        {"block size 2048", [](DsfLayout& s) { s.blockSize = 2048; }, {}},
        {"no samples", {}, [](auto& b) { std::fill(b.begin() + 64, b.begin() + 72, 0); }},
        {"not a DSF file", {}, [](auto& b) { b[0] = 'X'; }},
        {"no fmt chunk", {}, [](auto& b) { b[28] = 'X'; }},
        {"no data chunk", {}, [](auto& b) { b[80] = 'X'; }},
        {"cut inside the header", [](DsfLayout& s) { s.truncateTo = 70; }, {}},
        {"cut before the first group", [](DsfLayout& s) { s.truncateTo = 92 + 4096; }, {}},
    };
    auto p = module.Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DsfLayout layout;
        // An empty std::function throws when called, hence the tests. Change acts on the layout
        // before MakeDsf, patch on the finished bytes.
        if (c.change)
            c.change(layout);
        auto bytes = testsupport::MakeDsf(layout);
        if (c.patch)
            c.patch(bytes);
        const auto path = dir.Write("bad.dsf", bytes);
        EXPECT_EQ(OpenAsPlayer(*p, path, DECODE_MODE_DOP).status, PPI_ERR_FILE);
        int32_t frames = 0;
        // A refused open must leave no stream behind, so queries report a state error rather than
        // figures from the rejected header.
        EXPECT_EQ(p->GetTotalSamples(&frames), PPI_ERR_STATE);
        EXPECT_EQ(p->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())), PPI_ERR_FILE);
    }
}

std::vector<uint8_t> Utf16LeWithMark(const std::u16string& s)
{
    // The mark FF FE announces little-endian order, so the low byte goes first: U+00E9 becomes E9
    // 00. No terminator is added here, since the result also serves as frame content.
    std::vector<uint8_t> b{0xFF, 0xFE};
    for (const char16_t ch : s) {
        b.push_back(static_cast<uint8_t>(ch));
        b.push_back(static_cast<uint8_t>(ch >> 8));
    }
    return b;
}

std::vector<uint8_t> WithTerminator(std::vector<uint8_t> b)
{
    // Two zero bytes end a UTF-16 text; the single-byte encodings get the same two.
    b.push_back(0);
    b.push_back(0);
    return b;
}

TEST_F(DsfReader, Id3TitleAndArtist)
{
    using testsupport::Bytes;
    using testsupport::Id3Text;
    const auto utf16 = Utf16LeWithMark(u"Caf\u00e9");
    // A version 3 extended header of 6 bytes announcing 4 bytes of padding.
    const std::vector<uint8_t> extendedV3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 4};

    // Texts are expected as the raw bytes of the frame, byte order mark included, together with
    // the frame's own encoding number; nothing is converted. An empty text with encoding 0 means
    // no tag was found. In the sync-safe case the frame is 201 bytes, stored as 01 49 in seven-bit
    // steps; read as a plain number that would be 329 and the artist behind it would be missed.
    const struct {
        const char* what;
        std::vector<uint8_t> tag;
        std::vector<uint8_t> title;
        int32_t titleEncoding;
        std::vector<uint8_t> artist;
        int32_t artistEncoding;
    } cases[] = {
        {"2.3, UTF-16 title with mark",
         testsupport::MakeId3(3, {{"TIT2", Id3Text(1, utf16)}, {"TPE1", Id3Text(0, Bytes("Ann"))}}),
         WithTerminator(utf16), 1, WithTerminator(Bytes("Ann")), 0},
        {"2.4, UTF-8 and UTF-16BE",
         testsupport::MakeId3(4, {{"TALB", Id3Text(3, Bytes("x"))},
                                  {"TPE1", Id3Text(2, {0, 'B'})},
                                  {"TIT2", Id3Text(3, Bytes("S\xc3\xa9"))}},
                              20),
         WithTerminator(Bytes("S\xc3\xa9")), 3, WithTerminator({0, 'B'}), 2},
        {"2.4, a 201-byte title: sync-safe frame sizes",
         testsupport::MakeId3(4, {{"TIT2", Id3Text(0, std::vector<uint8_t>(200, 't'))},
                                  {"TPE1", Id3Text(3, Bytes("After"))}}),
         WithTerminator(std::vector<uint8_t>(200, 't')), 0, WithTerminator(Bytes("After")), 3},
        {"2.2 is not read", [] { auto t = testsupport::MakeId3(3, {{"TIT2", Id3Text(0, Bytes("x"))}}); t[3] = 2; return t; }(),
         {}, 0, {}, 0},
        {"frames marked compressed or encrypted are skipped",
         testsupport::MakeId3(3, {{"TIT2", Id3Text(0, Bytes("hidden")), 0x80},
                                  {"TPE1", Id3Text(0, Bytes("gone")), 0x40}}),
         {}, 0, {}, 0},
        {"the first title wins with its own encoding",
         testsupport::MakeId3(3, {{"TIT2", Id3Text(0, Bytes("One"))}, {"TIT2", Id3Text(1, utf16)},
                                  {"TPE1", Id3Text(3, Bytes("A"))}}),
         WithTerminator(Bytes("One")), 0, WithTerminator(Bytes("A")), 3},
        {"a frame larger than the tag ends the walk",
         [] {
             auto t = testsupport::MakeId3(3, {{"TIT2", Id3Text(0, Bytes("ok"))}, {"TPE1", Id3Text(0, Bytes("zz"))}});
             // The tag header takes 10 bytes and the TIT2 frame 13 (10 of header, one encoding
             // byte, "ok"); 7 more reaches the lowest size byte of TPE1. It now claims 127 bytes,
             // more than the tag has left, but the title already found must stay.
             t[10 + 13 + 7] = 0x7F;  // TPE1 size
             return t;
         }(),
         WithTerminator(Bytes("ok")), 0, {}, 0},
        {"version 3 extended header",
         [&] {
             auto t = testsupport::MakeId3(3, {{"TIT2", Id3Text(0, Bytes("Ext"))}}, 4);
             // Bit 0x40 of the tag flags announces an extended header, which sits directly behind
             // the 10-byte tag header.
             t[5] = 0x40;
             t.insert(t.begin() + 10, extendedV3.begin(), extendedV3.end());
             // The tag size must grow by the inserted bytes or the frames at the end would fall
             // outside it. Its last byte holds only seven bits, so adding directly works only
             // while the sum stays below 0x80, as in these short tags.
             t[9] += 10;
             return t;
         }(),
         WithTerminator(Bytes("Ext")), 0, {}, 0},
        {"version 4 extended header",
         [] {
             auto t = testsupport::MakeId3(4, {{"TPE1", Id3Text(3, Bytes("Four"))}});
             t[5] = 0x40;
             // In version 4 the size counts its own four bytes, so 6 covers this whole header; in
             // version 3 it does not, which is why extendedV3 also says 6 but is 10 bytes long.
             const std::vector<uint8_t> ext = {0, 0, 0, 6, 1, 0};
             t.insert(t.begin() + 10, ext.begin(), ext.end());
             t[9] += 6;
             return t;
         }(),
         {}, 0, WithTerminator(Bytes("Four")), 3},
        {"version 4 extended header smaller than its size field",
         [] {
             auto t = testsupport::MakeId3(4, {{"TPE1", Id3Text(3, Bytes("x"))}});
             t[5] = 0x40;
             // A size of 2 cannot even cover its own field, and skipping by it would start the
             // frame walk in the middle of that field. The whole tag is given up, but the audio
             // must still open.
             const std::vector<uint8_t> ext = {0, 0, 0, 2};
             t.insert(t.begin() + 10, ext.begin(), ext.end());
             t[9] += 4;
             return t;
         }(),
         {}, 0, {}, 0},
    };
    // The same instance opens each file in turn, so a case expecting no text also shows that the
    // previous file's tags are gone.
    auto p = module.Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DsfLayout layout;
        layout.metadata = c.tag;
        const Opened o = OpenAsPlayer(*p, dir.Write("tag.dsf", testsupport::MakeDsf(layout)), DECODE_MODE_DOP);
        ASSERT_EQ(o.status, PPI_OK);
        auto title = c.title;
        // The buffers hold 514 bytes but GetTags is told 512, so padding the expectation to full
        // length checks that everything behind the text is zero, including the two bytes beyond
        // the stated size.
        title.resize(o.title.size(), 0);
        auto artist = c.artist;
        artist.resize(o.artist.size(), 0);
        EXPECT_EQ(std::vector<uint8_t>(o.title.begin(), o.title.end()), title);
        EXPECT_EQ(std::vector<uint8_t>(o.artist.begin(), o.artist.end()), artist);
        EXPECT_EQ(o.titleEncoding, c.titleEncoding);
        EXPECT_EQ(o.artistEncoding, c.artistEncoding);
    }
}

TEST_F(DsfReader, TagTooLargeForItsBufferIsClearedAndReported)
{
    DsfLayout layout;
    // 600 characters cannot fit the 512-byte buffer, while the artist does, so one call covers
    // both outcomes.
    layout.metadata = testsupport::MakeId3(
        3, {{"TIT2", testsupport::Id3Text(0, std::vector<uint8_t>(600, 'a'))},
            {"TPE1", testsupport::Id3Text(0, testsupport::Bytes("Ann"))}});
    auto p = module.Make();
    // This still reports success because OpenAsPlayer ignores the result of GetTags; the failure
    // is checked by the direct call below.
    ASSERT_EQ(OpenAsPlayer(*p, dir.Write("big.dsf", testsupport::MakeDsf(layout)), DECODE_MODE_DOP).status, PPI_OK);
    // The nonzero fill proves that the title buffer is really cleared and not just left alone.
    std::vector<uint8_t> title(512, 0xCC), artist(512, 0xCC);
    int32_t te = 0, ae = 0;
    EXPECT_EQ(p->GetTags(title.data(), 512, &te, artist.data(), 512, &ae), PPI_ERR_STATE);
    EXPECT_EQ(title, std::vector<uint8_t>(512, 0));
    // The explicit length keeps the two zero bytes in the comparison, so the terminator is checked
    // along with the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(artist.data()), 5), std::string("Ann\0\0", 5));
}

// The metadata offset is the only place a tag is looked for.
TEST_F(DsfReader, NoMetadataOffsetMeansNoTags)
{
    DsfLayout layout;
    auto bytes = testsupport::MakeDsf(layout);
    const auto tag = testsupport::MakeId3(3, {{"TIT2", testsupport::Id3Text(0, testsupport::Bytes("x"))}});
    // The tag is well formed and stands at the end of the file, but the header was built without
    // metadata and does not point to it.
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    auto p = module.Make();
    const Opened o = OpenAsPlayer(*p, dir.Write("n.dsf", bytes), DECODE_MODE_DOP);
    ASSERT_EQ(o.status, PPI_OK);
    EXPECT_EQ(o.title[0], 0);
}

}  // namespace
