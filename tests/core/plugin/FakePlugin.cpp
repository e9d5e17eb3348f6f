// A decoder plug-in for tests, configured by compile definitions:
// FAKE_TYPE, FAKE_NAME, FAKE_VERSION (wide texts), FAKE_MULTI (0 shared
// object, 1 one object per file), FAKE_RATE, FAKE_BLOCK_ALIGN, FAKE_FRAMES,
// FAKE_ZERO_READ (ReadData succeeds with 0 bytes), FAKE_BYTES_REFUSED
// (GetTotalBytes answers PPI_ERR_STATE, as for a length past 31 bits),
// FAKE_NULL_INSTANCE,
// FAKE_NO_RELEASE (no ppi_ReleaseInstance export). Frame f of a block is
// delivered as nBlockAlign bytes of the value f & 0xFF.
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "plugins/common/IdentityText.h"
#include "plugins/common/PlayerPluginIF.h"

#ifndef FAKE_MULTI
#define FAKE_MULTI 1
#endif
#ifndef FAKE_RATE
#define FAKE_RATE 1000
#endif
#ifndef FAKE_BLOCK_ALIGN
#define FAKE_BLOCK_ALIGN 4
#endif
#ifndef FAKE_FRAMES
#define FAKE_FRAMES 2500
#endif

namespace {

// Has internal linkage, so every module built from this source counts its own releases. The count
// lasts only as long as the module stays loaded.
std::atomic<int> g_released{0};

class FakePlugin final : public CPlayerPluginIF {
public:
    virtual ~FakePlugin() = default;

    int32_t GetPluginName(char16_t* b, int32_t n) override { return CopyIdentityText(FAKE_NAME, b, n); }
    int32_t GetFileType(char16_t* b, int32_t n) override { return CopyIdentityText(FAKE_TYPE, b, n); }
    int32_t GetPluginVersion(char16_t* b, int32_t n) override { return CopyIdentityText(FAKE_VERSION, b, n); }
    // Opens nothing and accepts any path but null, so a test can pass the name of a file that does
    // not exist.
    int32_t OpenFile(const char16_t* path) override { return path != nullptr ? PPI_OK : PPI_ERR_PARAM; }
    int32_t OpenMemory(const void*, int32_t) override { return PPI_ERR_PARAM; }
    int32_t GetTotalSamples(int32_t* frames) override
    {
        *frames = FAKE_FRAMES;
        return PPI_OK;
    }
    int32_t GetTotalBytes(int32_t* bytes) override
    {
#if defined(FAKE_BYTES_REFUSED)
        *bytes = 0;
        return PPI_ERR_STATE;
#else
        *bytes = FAKE_FRAMES * FAKE_BLOCK_ALIGN;
        return PPI_OK;
#endif
    }
    // Both ends are inclusive, as the loop in ReadData shows: 0 and 2499 give 2500 frames. Before
    // the first call the range is frame 0 alone.
    int32_t SetReadRange(int32_t first, int32_t last) override
    {
        m_first = first;
        m_last = last;
        return PPI_OK;
    }
    int32_t GetTags(uint8_t* title, int32_t, int32_t* te, uint8_t*, int32_t, int32_t* ae) override
    {
        // Five bytes, so that the terminating zero goes along with the four letters. The second
        // text is left untouched and only its encoding is set.
        std::memcpy(title, "Fake", 5);
        *te = TAG_ENCODING_UTF8;
        *ae = TAG_ENCODING_ANSI;
        return PPI_OK;
    }
    int32_t GetWaveFormat(WAVEFORMATEX* f) override
    {
        *f = WAVEFORMATEX{1, 1, FAKE_RATE, 0, FAKE_BLOCK_ALIGN, 32, 0};
        return PPI_OK;
    }
    int32_t ReadData(void** block, int32_t* size) override
    {
#if defined(FAKE_ZERO_READ)
        m_block.clear();
#else
        // Refilled on each call, so the pointer handed out is good only until the next ReadData or
        // FreeData. With a block alignment of 4, the range 255 to 256 gives FF FF FF FF 00 00 00
        // 00.
        m_block.clear();
        for (int32_t f = m_first; f <= m_last; ++f)
            m_block.insert(m_block.end(), FAKE_BLOCK_ALIGN, static_cast<uint8_t>(f & 0xFF));
#endif
        *block = m_block.data();
        *size = static_cast<int32_t>(m_block.size());
        return PPI_OK;
    }
    int32_t FreeData() override
    {
        m_block.clear();
        return PPI_OK;
    }
    int32_t IsMultiInstance(int32_t* flag) override
    {
        *flag = FAKE_MULTI;
        return PPI_OK;
    }
    int32_t GetSampleUnit(int32_t* frames) override
    {
        *frames = 1;
        return PPI_OK;
    }
    int32_t IsDSD(int32_t* flag) override
    {
        *flag = 0;
        return PPI_OK;
    }
    int32_t SetDecodeMode(int32_t) override { return PPI_ERR_PARAM; }

private:
    int32_t m_first = 0;
    int32_t m_last = 0;
    std::vector<uint8_t> m_block;
};

}  // namespace

// Makes a new object on each call, even with FAKE_MULTI 0; that flag only tells the host to share
// one, and the host has to keep to it.
PPI_EXPORT CPlayerPluginIF* ppi_MakeInstance()
{
#if defined(FAKE_NULL_INSTANCE)
    return nullptr;
#else
    return new FakePlugin;
#endif
}

#if !defined(FAKE_NO_RELEASE)
PPI_EXPORT void ppi_ReleaseInstance(CPlayerPluginIF* p)
{
    if (p != nullptr)
        ++g_released;
    // The cast back to the class that was created makes its destructor run, so that m_block is
    // freed as well. Null is neither counted nor a problem for delete.
    delete static_cast<FakePlugin*>(p);
}
#endif

// How many objects this module has released.
PPI_EXPORT int fake_ReleaseCount()
{
    return g_released.load();
}
