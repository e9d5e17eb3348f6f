// The plug-in's identity, queries and argument checks, before any file is open.
#include <algorithm>
#include <string_view>

#include "tests/plugins/flac/TambelTestBase.h"

namespace flactest {
namespace {

using TambelInterfaceTest = TambelTestBase;
using IdentityFn = int32_t (CPlayerPluginIF::*)(char16_t*, int32_t);

// Runs the same checks on three getters through member pointers. The count must leave room for the
// terminator: "FLAC" has 4 characters, so a count of 4 is refused and 5 is the smallest that
// passes.
TEST_F(TambelInterfaceTest, IdentityTextsNeedACountAboveTheirLength)
{
    struct Case {
        const char* name;
        IdentityFn op;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"plug-in name", &CPlayerPluginIF::GetPluginName, u"FLAC Plugin"},
        {"file type", &CPlayerPluginIF::GetFileType, u"FLAC"},
        {"version", &CPlayerPluginIF::GetPluginVersion, u"1.0.0"},
    };
    auto plugin = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = static_cast<int32_t>(c.text.size());
        char16_t buffer[100];
        // The filler shows whether a refused call touched the first character, and it leaves no
        // terminator in the buffer except one the getter writes.
        std::fill(std::begin(buffer), std::end(buffer), u'#');

        EXPECT_EQ((plugin.get()->*c.op)(buffer, length), PPI_ERR_PARAM);
        EXPECT_EQ(buffer[0], u'#');
        EXPECT_EQ((plugin.get()->*c.op)(buffer, 0), PPI_ERR_PARAM);
        EXPECT_EQ((plugin.get()->*c.op)(buffer, -1), PPI_ERR_PARAM);
        // The count of 99 would be enough for every text here, so only the null pointer can cause
        // the refusal.
        EXPECT_EQ((plugin.get()->*c.op)(nullptr, 99), PPI_ERR_PARAM);

        // This has to be an ASSERT: after a failed call the buffer may hold no terminator, and
        // building the view below would scan past its end.
        ASSERT_EQ((plugin.get()->*c.op)(buffer, length + 1), PPI_OK);
        EXPECT_EQ(std::u16string_view(buffer), c.text);
        EXPECT_EQ((plugin.get()->*c.op)(buffer, 99), PPI_OK);
        EXPECT_EQ(std::u16string_view(buffer), c.text);
    }
}

TEST_F(TambelInterfaceTest, AnswersItsQueriesAsAPcmMultiInstancePlugin)
{
    auto plugin = Make();
    // Starts at a value that is no valid answer, so the first check passes only if the call wrote
    // its result.
    int32_t value = -1;
    EXPECT_EQ(plugin->IsMultiInstance(&value), PPI_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(plugin->GetSampleUnit(&value), PPI_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(plugin->IsDSD(&value), PPI_OK);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(plugin->IsMultiInstance(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetSampleUnit(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->IsDSD(nullptr), PPI_ERR_PARAM);

    // PCM only: no decode mode is taken, the player's included.
    for (int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE, 2, -1})
        EXPECT_EQ(plugin->SetDecodeMode(mode), PPI_ERR_PARAM) << mode;
}

TEST_F(TambelInterfaceTest, FreshObjectHoldsNothing)
{
    auto plugin = Make();
    // Freeing with no block handed out is a state error, not a silent success.
    EXPECT_EQ(plugin->FreeData(), PPI_ERR_STATE);

    void* block = nullptr;
    // Starts at -1 so that the 0 expected below proves a failing read still sets the size.
    int32_t size = -1;
    EXPECT_EQ(plugin->ReadData(&block, &size), PPI_ERR_STATE);
    EXPECT_EQ(size, 0);
    // The failed read must not leave a block behind that could be freed.
    EXPECT_EQ(plugin->FreeData(), PPI_ERR_STATE);

    int32_t frames = -1;
    EXPECT_EQ(plugin->GetTotalSamples(&frames), PPI_OK);
    EXPECT_EQ(frames, 0);
    // The range is accepted with no file open and even with its end, 1, before its start, 5.
    EXPECT_EQ(plugin->SetReadRange(5, 1), PPI_OK);
}

TEST_F(TambelInterfaceTest, RefusesMissingArguments)
{
    auto plugin = Make();
    void* block = nullptr;
    int32_t size = 0;
    int32_t value = 0;
    uint8_t text[16] = {};
    int32_t encoding = 0;
    const uint8_t image[4] = {'f', 'L', 'a', 'C'};

    EXPECT_EQ(plugin->OpenFile(nullptr), PPI_ERR_PARAM);
    // The same object answers valid pointers with PPI_ERR_STATE, as the test above shows, so
    // arguments are checked before the state.
    EXPECT_EQ(plugin->ReadData(nullptr, &size), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->ReadData(&block, nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTotalSamples(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTotalBytes(nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetWaveFormat(nullptr), PPI_ERR_PARAM);
    // Each GetTags call spoils one argument and keeps the others valid, so a refusal points to
    // that argument.
    EXPECT_EQ(plugin->GetTags(nullptr, 16, &encoding, text, 16, &encoding), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTags(text, 16, nullptr, text, 16, &encoding), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTags(text, 16, &encoding, nullptr, 16, &encoding), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTags(text, 16, &encoding, text, 16, nullptr), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTags(text, 0, &encoding, text, 16, &encoding), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->GetTags(text, 16, &encoding, text, -1, &encoding), PPI_ERR_PARAM);

    // Memory images are not read; only the arguments are checked.
    EXPECT_EQ(plugin->OpenMemory(nullptr, 4), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->OpenMemory(image, 0), PPI_ERR_PARAM);
    EXPECT_EQ(plugin->OpenMemory(image, -4), PPI_ERR_PARAM);
    // Success here opens no stream: the total stays 0, as on a fresh object.
    EXPECT_EQ(plugin->OpenMemory(image, 4), PPI_OK);
    EXPECT_EQ(plugin->GetTotalSamples(&value), PPI_OK);
    EXPECT_EQ(value, 0);

    // Releasing null must simply return; there is no result to check, so a crash is the only way
    // to fail.
    m_module.ReleaseFn()(nullptr);
}

}  // namespace
}  // namespace flactest
