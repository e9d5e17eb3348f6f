#pragma once

#include "plugins/dsd/FileInfoDSD.h"

namespace morrow {

// Reader of DSF files: the "DSD ", "fmt " and "data" chunks at their fixed
// places, an ID3v2 title and artist at the metadata offset, and sample data
// in groups of one 4096-byte block per channel.
class CFileInfo_DSF : public CFileInfo_DSD {
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint64_t kSampleOffset = 92;

    int32_t GetPluginNameW(char16_t* name, int32_t count) override;
    int32_t GetFileTypeW(char16_t* type, int32_t count) override;
    int32_t GetPluginVersionW(char16_t* version, int32_t count) override;
    int32_t GetSampleUnit(int32_t* frames) override;
    bool ParseHeader() override;
    int32_t ConvertDoP(void** block, int32_t* size) override;
    int32_t ConvertNative(void** block, int32_t* size) override;

    void ReadId3Tag(uint64_t offset);

private:
    int32_t Convert(void** block, int32_t* size, bool dop);

    // Bytes of 1-bit files hold their earliest bit in bit 0 and are reversed
    // when packed; 8-bit files hold it in bit 7 already.
    bool m_bLsbFirst = true;
};

}  // namespace morrow
