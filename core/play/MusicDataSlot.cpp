/*
 * Puts a mutex around one audio source so that threads call it one after another. Open replaces
 * the source and records its format; the other calls go to whatever source is in place and give an
 * error status or zero when there is none.
 */
#include "core/play/MusicDataSlot.h"

int32_t MusicDataSlot::Open(const std::u16string& path, int32_t sourceType, const SourceFactory& factory)
{
    std::unique_ptr<CMusicData> old;
    {
        std::lock_guard lock(m_lock);
        // Moved out under the lock but destroyed after it, so closing the source does not hold up
        // other callers. It is gone before the factory makes the next one.
        old = std::move(m_source);
    }
    old.reset();
    std::unique_ptr<CMusicData> source = factory ? factory(sourceType, path) : nullptr;
    if (!source)
        return MUSICDATA_ERR_PARAM;
    std::lock_guard lock(m_lock);
    m_source = std::move(source);
    const int32_t status = m_source->Init(path);
    // The stored format changes only on success; after a failed Init the earlier one stands.
    if (status == MUSICDATA_OK) {
        TrackInfo info;
        m_source->GetTrackInfo(0, &info);
        m_wfx = info.wfx;
    }
    return status;
}

int32_t MusicDataSlot::SetRange(uint32_t start, uint32_t end)
{
    std::lock_guard lock(m_lock);
    if (!m_source)
        return MUSICDATA_ERR_SEQUENCE;
    return m_source->SetRange(start, end);
}

int32_t MusicDataSlot::DsdFlag()
{
    std::lock_guard lock(m_lock);
    int32_t dsd = 0;
    if (m_source)
        m_source->IsDSD(&dsd);
    return dsd;
}

int MusicDataSlot::Streamable()
{
    std::lock_guard lock(m_lock);
    int32_t streamable = 0;
    if (!m_source || m_source->IsStreamable(&streamable) != MUSICDATA_OK)
        return 0;
    return streamable != 0 ? 1 : 0;
}

uint64_t MusicDataSlot::DataSize()
{
    std::lock_guard lock(m_lock);
    TrackInfo info;
    if (!m_source || m_source->GetTrackInfo(0, &info) != MUSICDATA_OK)
        return 0;
    return info.nDataSize;
}

MusicDataSlot::ReadResult MusicDataSlot::Read()
{
    // Without a source these start values are the answer: no data, size 0 and the sequence error.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t status = MUSICDATA_ERR_SEQUENCE;
    {
        std::lock_guard lock(m_lock);
        if (m_source)
            status = m_source->Read(&data, &size);
    }
    // Owned from here on, whatever the read came to.
    return {status, {platform::PageBlock(data), size}};
}
