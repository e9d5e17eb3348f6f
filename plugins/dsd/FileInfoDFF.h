#pragma once

#include "plugins/dsd/FileInfoDSD.h"

namespace morrow {

// Reader of DSDIFF files: a walk over the chunk headers that collects the
// rate, the channel count, where the byte-interleaved sample data lies and
// the "DIAR" and "DITI" texts.
class CFileInfo_DFF : public CFileInfo_DSD {
public:
    int32_t GetPluginNameW(char16_t* name, int32_t count) override;
    int32_t GetFileTypeW(char16_t* type, int32_t count) override;
    int32_t GetPluginVersionW(char16_t* version, int32_t count) override;
    int32_t GetSampleUnit(int32_t* frames) override;
    bool ParseHeader() override;
    int32_t ConvertDoP(void** block, int32_t* size) override;
    int32_t ConvertNative(void** block, int32_t* size) override;

private:
    int32_t Convert(void** block, int32_t* size, bool dop);
    // Reads a "DIAR" or "DITI" text of a chunk of size bytes.
    void ReadText(uint64_t chunkSize, TagText& tag);
};

}  // namespace morrow
