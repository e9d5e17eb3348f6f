/*
 * Passes calls through to the wrapped source and, on the way, adds the audio delivered by Read to
 * a counter owned by the caller. The unit is frames: Init learns the size of a frame, and Read
 * divides each block by it, so Init has to come first for anything to be counted. Data fetched
 * through ReadAll is not added.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/source/MusicData.h"

// Wraps a source and counts the bytes of audio it hands out.
class CountingSource : public CMusicData {
public:
    CountingSource(std::unique_ptr<CMusicData> inner, std::atomic<uint64_t>& frames)
        : m_inner(std::move(inner)), m_frames(frames)
    {
    }

    const MusicDataTypeInfo* GetTypeInfo() override { return m_inner->GetTypeInfo(); }
    int32_t Init(const std::u16string& path) override
    {
        // Track 0's block align serves for the whole source. When either call fails, m_blockAlign
        // keeps its value, 0 at first, and the caller still gets Init's own status.
        const int32_t status = m_inner->Init(path);
        TrackInfo info;
        if (status == MUSICDATA_OK && m_inner->GetTrackInfo(0, &info) == MUSICDATA_OK)
            m_blockAlign = info.wfx.nBlockAlign;
        return status;
    }
    int32_t GetTrackCount(int32_t* count) override { return m_inner->GetTrackCount(count); }
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override { return m_inner->GetTrackInfo(index, out); }
    int32_t SetRange(uint32_t start, uint32_t end) override { return m_inner->SetRange(start, end); }
    int32_t Read(uint8_t** data, uint32_t* size) override
    {
        const int32_t status = m_inner->Read(data, size);
        // A zero block align would divide by zero, so such reads pass uncounted. With 16-bit
        // stereo (block align 4), a read of 4096 bytes adds 1024 frames.
        if (m_blockAlign != 0 && data != nullptr && *data != nullptr && size != nullptr)
            m_frames += *size / m_blockAlign;
        return status;
    }
    int32_t ReadAll(uint8_t** data, uint32_t* size) override { return m_inner->ReadAll(data, size); }
    int32_t IsDSD(int32_t* dsd) override { return m_inner->IsDSD(dsd); }
    int32_t SetDecodeMode(int32_t mode) override { return m_inner->SetDecodeMode(mode); }
    int32_t IsStreamable(int32_t* streamable) override { return m_inner->IsStreamable(streamable); }

private:
    std::unique_ptr<CMusicData> m_inner;
    // A reference, so the counter must outlive this source.
    std::atomic<uint64_t>& m_frames;
    uint32_t m_blockAlign = 0;
};
