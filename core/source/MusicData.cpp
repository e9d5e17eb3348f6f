/*
 * Default behaviour for audio sources: mostly calls that succeed without doing anything, so a
 * source overrides what it supports. Blocks come from and return to the page allocator.
 */
#include "core/source/MusicData.h"

#include "platform/memory/PageAllocator.h"

int32_t CMusicData::Init(const std::u16string&)
{
    return MUSICDATA_OK;
}

int32_t CMusicData::GetTrackCount(int32_t*)
{
    return MUSICDATA_OK;
}

int32_t CMusicData::GetTrackInfo(int32_t, TrackInfo*)
{
    return MUSICDATA_OK;
}

int32_t CMusicData::SetRange(uint32_t, uint32_t)
{
    return MUSICDATA_OK;
}

int32_t CMusicData::Read(uint8_t** data, uint32_t* size)
{
    if (data != nullptr)
        *data = nullptr;
    if (size != nullptr)
        *size = 0;
    return MUSICDATA_OK;
}

int32_t CMusicData::ReadAll(uint8_t** data, uint32_t* size)
{
    // The qualified call skips virtual dispatch, so overriding Read alone does not change ReadAll.
    return CMusicData::Read(data, size);
}

uint8_t* CMusicData::AllocBuffer(uint32_t size)
{
    return static_cast<uint8_t*>(platform::AllocatePages(size));
}

// Returns 1 when the block was freed and 0 otherwise, not a MUSICDATA status.
int32_t CMusicData::FreeBuffer(void* block)
{
    return platform::FreePages(block) ? 1 : 0;
}

int32_t CMusicData::IsDSD(int32_t* dsd)
{
    if (dsd != nullptr)
        *dsd = 0;
    return MUSICDATA_OK;
}

int32_t CMusicData::SetDecodeMode(int32_t)
{
    return MUSICDATA_OK;
}

// Streamable unless a source overrides this; unlike IsDSD, it refuses a null pointer.
int32_t CMusicData::IsStreamable(int32_t* streamable)
{
    if (streamable == nullptr)
        return MUSICDATA_ERR_PARAM;
    *streamable = 1;
    return MUSICDATA_OK;
}
