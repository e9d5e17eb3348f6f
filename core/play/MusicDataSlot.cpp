#include "core/play/MusicDataSlot.h"

int32_t OpenMusicDataSlot(const std::u16string& path, MusicDataSlot& slot, int32_t sourceType,
                          const SourceFactory& factory)
{
    std::unique_ptr<CMusicData> old;
    {
        std::lock_guard lock(slot.lock);
        old = std::move(slot.source);
    }
    old.reset();
    std::unique_ptr<CMusicData> source = factory ? factory(sourceType, path) : nullptr;
    if (!source)
        return MUSICDATA_ERR_PARAM;
    std::lock_guard lock(slot.lock);
    slot.source = std::move(source);
    const int32_t status = slot.source->Init(path);
    if (status == MUSICDATA_OK) {
        TrackInfo info;
        slot.source->GetTrackInfo(0, &info);
        slot.wfx = info.wfx;
    }
    return status;
}

int32_t SetSlotRange(MusicDataSlot& slot, uint32_t start, uint32_t end)
{
    std::lock_guard lock(slot.lock);
    if (!slot.source)
        return MUSICDATA_ERR_SEQUENCE;
    return slot.source->SetRange(start, end);
}

WAVEFORMATEX GetSlotFormat(const MusicDataSlot& slot)
{
    return slot.wfx;
}

int32_t GetSlotIsDSD(MusicDataSlot& slot, int32_t* dsd)
{
    std::lock_guard lock(slot.lock);
    if (!slot.source)
        return MUSICDATA_ERR_SEQUENCE;
    return slot.source->IsDSD(dsd);
}

int GetSlotIsStreamable(MusicDataSlot& slot)
{
    std::lock_guard lock(slot.lock);
    int32_t streamable = 0;
    if (!slot.source || slot.source->IsStreamable(&streamable) != MUSICDATA_OK)
        return 0;
    return streamable != 0 ? 1 : 0;
}
