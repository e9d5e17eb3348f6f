#pragma once

#include <cstdint>
#include <string>

#include "core/source/MusicDataStatus.h"
#include "core/source/TrackInfo.h"
#include "platform/memory/PageBlock.h"

// The texts a source type offers the open-file dialog.
struct MusicDataTypeInfo {
    std::u16string description;
    std::u16string extension;  // without the dot
};

// An audio source: opens one file or disc, describes its tracks and hands out
// the decoded audio of a selected range block by block. Not safe for use by
// several threads at once.
//
// Every block handed out by Read or ReadAll is a separate allocation of whole
// pages and belongs to the caller, who returns it with FreeBuffer of any
// source or owns it as a platform::PageBlock.
class CMusicData {
public:
    CMusicData() = default;
    virtual ~CMusicData() = default;
    CMusicData(const CMusicData&) = delete;
    CMusicData& operator=(const CMusicData&) = delete;

    virtual const MusicDataTypeInfo* GetTypeInfo() { return nullptr; }
    virtual int32_t Init(const std::u16string& path);
    virtual int32_t GetTrackCount(int32_t* count);
    virtual int32_t GetTrackInfo(int32_t index, TrackInfo* out);
    virtual int32_t SetRange(uint32_t start, uint32_t end);
    virtual int32_t Read(uint8_t** data, uint32_t* size);
    virtual int32_t ReadAll(uint8_t** data, uint32_t* size);
    virtual uint8_t* AllocBuffer(uint32_t size);
    virtual int32_t FreeBuffer(void* block);
    virtual int32_t IsDSD(int32_t* dsd);
    virtual int32_t SetDecodeMode(int32_t mode);
    virtual int32_t IsStreamable(int32_t* streamable);

protected:
    // A block from AllocBuffer, owned until Read or ReadAll releases it to
    // the caller; empty when the memory cannot be had.
    platform::PageBlock AllocBlock(uint32_t size) { return platform::PageBlock(AllocBuffer(size)); }
    // The same for a block whose memory is not cleared first: for a caller
    // that hands on only the bytes it wrote.
    static platform::PageBlock AllocBlockToFill(uint32_t size)
    {
        return platform::AllocatePageBlock(size, platform::PageFill::Unspecified);
    }
};
