/*
 * Checks the plug-in interface of the DSF and DFF builds against fixed expectations. The
 * parameterised tests cover what an instance answers before a file is open: identity texts, flags,
 * and which error wins when a call is both early and wrong. The plain tests open generated files
 * and follow the player's cycle of SetReadRange, ReadData and FreeData, where a block must be
 * freed before the next read. Between them they pin the format record, the lengths, the 4 GiB
 * limit and the DoP markers. In each test the module object is declared before the instance made
 * from it, so the instance is destroyed first.
 */
#include "tests/plugins/dsd/DsdTestHelpers.h"
#include "tests/support/DffWriter.h"
#include "tests/support/DsfWriter.h"

using namespace dsdtest;
using testsupport::TempDir;

namespace {

struct Build {
    const char* module;
    const char16_t* name;
    const char16_t* type;
    int32_t unit;
};

// GoogleTest finds this by argument-dependent lookup and prints the module name for a failing
// parameter; without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const Build& b)
{
    return out << b.module;
}

class MorrowBuilds : public ::testing::TestWithParam<Build> {};

TEST_P(MorrowBuilds, IdentityTextsNeedRoomForTheirTerminator)
{
    const Build b = GetParam();
    PluginModule module(b.module);
    ASSERT_TRUE(module.Loaded());
    auto p = module.Make();
    ASSERT_TRUE(p);

    using Getter = int32_t (CPlayerPluginIF::*)(char16_t*, int32_t);
    // Pointers to members let one loop put the three getters, which share a signature, through the
    // same checks.
    const struct {
        Getter get;
        std::u16string text;
    } texts[] = {{&CPlayerPluginIF::GetPluginName, b.name},
                 {&CPlayerPluginIF::GetFileType, b.type},
                 {&CPlayerPluginIF::GetPluginVersion, u"1.0.1"}};
    for (const auto& t : texts) {
        char16_t buffer[100];
        // The length leaves out the terminator. For "DSF" n is 3, so a room of 3 is refused and 4
        // is accepted.
        const auto n = static_cast<int32_t>(t.text.size());
        EXPECT_EQ(((*p).*t.get)(buffer, n), PPI_ERR_PARAM);
        EXPECT_EQ(((*p).*t.get)(nullptr, 99), PPI_ERR_PARAM);
        EXPECT_EQ(((*p).*t.get)(buffer, 0), PPI_ERR_PARAM);
        ASSERT_EQ(((*p).*t.get)(buffer, n + 1), PPI_OK);
        EXPECT_EQ(std::u16string(buffer), t.text);
    }
}

TEST_P(MorrowBuilds, QueriesAndStateRulesBeforeAnyOpen)
{
    const Build b = GetParam();
    PluginModule module(b.module);
    ASSERT_TRUE(module.Loaded());
    auto p = module.Make();

    int32_t flag = 0;
    EXPECT_EQ(p->IsMultiInstance(&flag), PPI_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p->IsDSD(&flag), PPI_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p->GetSampleUnit(&flag), PPI_OK);
    EXPECT_EQ(flag, b.unit);
    EXPECT_EQ(p->IsMultiInstance(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(p->GetSampleUnit(nullptr), PPI_ERR_PARAM);

    // Arguments are checked before state: with nothing open, a valid range gives the state error,
    // while a reversed or negative one gives the parameter error. ReadData follows the same order
    // below.
    EXPECT_EQ(p->SetReadRange(0, 0), PPI_ERR_STATE);
    EXPECT_EQ(p->SetReadRange(5, 4), PPI_ERR_PARAM);
    EXPECT_EQ(p->SetReadRange(-1, 4), PPI_ERR_PARAM);
    int32_t n = 0;
    EXPECT_EQ(p->GetTotalSamples(&n), PPI_ERR_STATE);
    EXPECT_EQ(p->GetTotalBytes(&n), PPI_ERR_STATE);
    void* block = nullptr;
    EXPECT_EQ(p->ReadData(&block, &n), PPI_ERR_STATE);
    EXPECT_EQ(p->ReadData(nullptr, &n), PPI_ERR_PARAM);
    // Freeing when no block is held succeeds, so a caller may do it before any open.
    EXPECT_EQ(p->FreeData(), PPI_OK);
    EXPECT_EQ(p->OpenFile(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(p->OpenFile(u"/nonexistent/file.dsd"), PPI_ERR_FILE);
    EXPECT_EQ(p->OpenMemory(nullptr, 10), PPI_ERR_PARAM);
    EXPECT_EQ(p->OpenMemory("x", 0), PPI_ERR_PARAM);

    uint8_t title[4], artist[4];
    int32_t te = -1, ae = -1;
    EXPECT_EQ(p->GetTags(title, 0, &te, artist, 4, &ae), PPI_ERR_PARAM);
    // With no file open, GetTags still succeeds and reports both encodings as ANSI; only the
    // zero-sized buffer above is refused.
    EXPECT_EQ(p->GetTags(title, 4, &te, artist, 4, &ae), PPI_OK);
    EXPECT_EQ(te, TAG_ENCODING_ANSI);
    EXPECT_EQ(ae, TAG_ENCODING_ANSI);
    EXPECT_EQ(p->GetWaveFormat(nullptr), PPI_ERR_PARAM);

    // A mode other than DoP or native is refused and changes nothing.
    EXPECT_EQ(p->SetDecodeMode(DECODE_MODE_NATIVE), PPI_OK);
    EXPECT_EQ(p->SetDecodeMode(2), PPI_ERR_PARAM);
    WAVEFORMATEX f{};
    // The format can be asked for before any open. Native mode has 32 bits and DoP 24, so 32 shows
    // that the refused mode 2 left native in force.
    EXPECT_EQ(p->GetWaveFormat(&f), PPI_OK);
    EXPECT_EQ(f.wBitsPerSample, 32);

    module.ReleaseFn()(nullptr);
}

// Test names may hold only letters, digits and underscores, so the file name cannot serve as one.
// Index 8 is the first letter that differs: 's' in "morrow-dsf.ppi", 'f' in "morrow-dff.ppi".
INSTANTIATE_TEST_SUITE_P(Dsd, MorrowBuilds,
                         ::testing::Values(Build{"morrow-dsf.ppi", u"DSF Plugin", u"DSF", 2048},
                                           Build{"morrow-dff.ppi", u"DFF Plugin", u"DFF", 1}),
                         [](const auto& info) { return std::string(info.param.module[8] == 's' ? "Dsf" : "Dff"); });

// The format record, lengths and block rules of an open file in both modes,
// for both builds.
TEST(Morrow, FormatAndLengthsFollowTheDecodeMode)
{
    TempDir dir;
    testsupport::DsfLayout dsf;
    dsf.bytesPerChannel = 4096 * 3;
    testsupport::DffLayout dff;
    dff.bytesPerChannel = 4096 * 3;
    const struct {
        const char* module;
        std::filesystem::path path;
    } files[] = {{"morrow-dsf.ppi", dir.Write("a.dsf", testsupport::MakeDsf(dsf))},
                 {"morrow-dff.ppi", dir.Write("a.dff", testsupport::MakeDff(dff))}};

    for (const auto& file : files) {
        SCOPED_TRACE(file.module);
        PluginModule module(file.module);
        auto p = module.Make();
        for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
            const Opened o = OpenAsPlayer(*p, file.path, mode);
            ASSERT_EQ(o.status, PPI_OK);
            const bool dop = mode == DECODE_MODE_DOP;
            EXPECT_EQ(o.format.wFormatTag, 1);
            EXPECT_EQ(o.format.nChannels, 2);
            // A DoP frame takes 2 DSD bytes per channel and a native frame 4, so native has half
            // the frame rate. The 12288 bytes per channel give 12288 / 2 = 6144 or 12288 / 4 =
            // 3072 frames.
            EXPECT_EQ(o.format.nSamplesPerSec, dop ? 176400u : 88200u);
            // Both modes use a 4-byte word per channel, also for the 24-bit DoP samples, so two
            // channels make 8 bytes.
            EXPECT_EQ(o.format.nBlockAlign, 8);
            EXPECT_EQ(o.format.nAvgBytesPerSec, 8u * o.format.nSamplesPerSec);
            EXPECT_EQ(o.format.wBitsPerSample, dop ? 24 : 32);
            EXPECT_EQ(o.format.cbSize, 0);
            EXPECT_EQ(o.frames, dop ? 6144 : 3072);
            EXPECT_EQ(o.bytes, o.frames * 8);
        }

        // A second ReadData without FreeData is refused and the first block stays.
        ASSERT_EQ(p->SetReadRange(0, 0), PPI_OK);
        void* first = nullptr;
        int32_t size = 0;
        ASSERT_EQ(p->ReadData(&first, &size), PPI_OK);
        EXPECT_EQ(size, 8);
        // Copied before the refused call, so the comparison would show if that call wrote into the
        // block still held.
        std::vector<uint8_t> copy(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + size);
        void* second = nullptr;
        EXPECT_EQ(p->ReadData(&second, &size), PPI_ERR_STATE);
        EXPECT_EQ(std::memcmp(first, copy.data(), copy.size()), 0);
        EXPECT_EQ(p->FreeData(), PPI_OK);

        // A range that reaches past the end delivers the frames that exist.
        int32_t frames = 0;
        p->GetTotalSamples(&frames);
        // With 3072 frames this asks for 3071 to 3172 and gets the one frame that exists.
        ASSERT_EQ(p->SetReadRange(frames - 1, frames + 100), PPI_OK);
        ASSERT_EQ(p->ReadData(&first, &size), PPI_OK);
        EXPECT_EQ(size, 8);
        p->FreeData();
        // A start at the end is accepted by SetReadRange and refused only by ReadData, which knows
        // no frame to deliver.
        ASSERT_EQ(p->SetReadRange(frames, frames + 100), PPI_OK);
        EXPECT_EQ(p->ReadData(&first, &size), PPI_ERR_PARAM);
    }
}

// GetTotalBytes refuses a file whose container header names 4 GiB or more:
// the DSF header's file size, or the DSDIFF FRM8 size + 12, also when that
// sum would wrap.
TEST(Morrow, TotalBytesRefusesFilesNamedAt4GiBOrMore)
{
    const auto dsf = testsupport::MakeDsf({});
    const auto dff = testsupport::MakeDff({});
    auto putLE64 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putBE64 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
    };
    // The DFF limit applies after adding 12: 0xFFFFFFFF - 12 gives 0xFFFFFFFF and passes, one more
    // gives 4 GiB and fails. In 64 bits UINT64_MAX + 12 wraps to 11 and UINT64_MAX - 11 + 12 wraps
    // to 0, so a plain sum would make both look small.
    const struct {
        const char* module;
        uint64_t named;  // the header's number
        int32_t status;
    } cases[] = {
        {"morrow-dsf.ppi", 0xFFFFFFFFull, PPI_OK},
        {"morrow-dsf.ppi", 0x100000000ull, PPI_ERR_STATE},
        {"morrow-dff.ppi", 0xFFFFFFFFull - 12, PPI_OK},
        {"morrow-dff.ppi", 0x100000000ull - 12, PPI_ERR_STATE},
        {"morrow-dff.ppi", UINT64_MAX, PPI_ERR_STATE},
        {"morrow-dff.ppi", UINT64_MAX - 11, PPI_ERR_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.module << " naming " << c.named);
        const bool isDsf = c.module[8] == 's';
        auto bytes = isDsf ? dsf : dff;
        // DSF stores its file size little-endian at byte 12, after the chunk ID and chunk size;
        // DSDIFF stores the FRM8 size big-endian at byte 4, right after the ID.
        if (isDsf)
            putLE64(bytes, 12, c.named);
        else
            putBE64(bytes, 4, c.named);
        PluginModule module(c.module);
        auto p = module.Make();
        // The false size does not stop the file from opening; only GetTotalBytes reacts to it.
        ASSERT_EQ(p->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())), PPI_OK);
        int32_t total = -1;
        EXPECT_EQ(p->GetTotalBytes(&total), c.status);
        if (c.status == PPI_OK) {
            int32_t frames = 0;
            ASSERT_EQ(p->GetTotalSamples(&frames), PPI_OK);
            // The total counts the bytes delivered, 8 per frame, and not the size named in the
            // header.
            EXPECT_EQ(total, frames * 8);
        }
    }
}

// Every ReadData block starts its DoP markers at 0x05, whatever the block
// before it ended with: after a block of an odd frame count (which ends with
// 0x05) the next one starts with 0x05 again.
TEST(Morrow, EveryBlockStartsItsDopMarkersAfresh)
{
    TempDir dir;
    testsupport::DsfLayout dsf;
    dsf.bytesPerChannel = 4096 * 2;
    testsupport::DffLayout dff;
    dff.bytesPerChannel = 4096 * 2;
    const struct {
        const char* module;
        std::filesystem::path path;
        // Gives the byte expected for a channel and byte index. DSF data is stored with the oldest
        // bit lowest and has to be reversed, while DSDIFF data already has it highest.
        std::function<uint8_t(uint32_t, uint64_t)> delivered;
    } files[] = {{"morrow-dsf.ppi", dir.Write("m.dsf", testsupport::MakeDsf(dsf)),
                  [](uint32_t c, uint64_t i) { return testsupport::ReverseBits(testsupport::DsdPatternByte(c, i)); }},
                 {"morrow-dff.ppi", dir.Write("m.dff", testsupport::MakeDff(dff)), testsupport::DsdPatternByte}};
    // Consecutive ranges of odd and even lengths; the last crosses the
    // boundary of the first 4096-byte block group of a DSF file.
    const struct {
        int32_t first;
        int32_t count;
    } ranges[] = {{0, 3}, {3, 1}, {4, 5}, {9, 2}, {11, 7}, {2045, 5}};

    for (const auto& file : files) {
        SCOPED_TRACE(file.module);
        PluginModule module(file.module);
        auto p = module.Make();
        ASSERT_EQ(OpenAsPlayer(*p, file.path, DECODE_MODE_DOP).status, PPI_OK);
        for (const auto& r : ranges) {
            SCOPED_TRACE(testing::Message() << "frames " << r.first << " to " << r.first + r.count - 1);
            ASSERT_EQ(p->SetReadRange(r.first, r.first + r.count - 1), PPI_OK);
            void* block = nullptr;
            int32_t size = 0;
            ASSERT_EQ(p->ReadData(&block, &size), PPI_OK);
            const auto* b = static_cast<const uint8_t*>(block);
            EXPECT_EQ(std::vector<uint8_t>(b, b + size), ExpectedWords(2, r.first, r.count, true, file.delivered));
            // Without this the next ReadData would be refused, as a block would still be held.
            p->FreeData();
        }
    }
}

}  // namespace
