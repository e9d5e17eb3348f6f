/*
 * Adapts the player's plug-in interface to a DSD file reader that the object owns. Calls answer
 * with PPI status codes and hand results out through pointer arguments. A file or memory image
 * must be open, and DoP or native output in effect, before GetTotalSamples or ReadData can
 * succeed. A block from ReadData goes back through FreeData before the next one is read.
 */
#pragma once

#include <memory>

#include "plugins/common/PlayerPluginIF.h"
#include "plugins/dsd/FileInfoDSD.h"

namespace morrow {

// The DSD decoder plug-in object: checks arguments and state and hands the
// work to its file reader (DSF or DSDIFF, by build).
class CMorrow final : public CPlayerPluginIF {
public:
    explicit CMorrow(std::unique_ptr<CFileInfo_DSD> reader);
    virtual ~CMorrow();

    int32_t GetPluginName(char16_t* name, int32_t count) override;
    int32_t GetFileType(char16_t* type, int32_t count) override;
    int32_t GetPluginVersion(char16_t* version, int32_t count) override;
    int32_t OpenFile(const char16_t* path) override;
    int32_t OpenMemory(const void* image, int32_t size) override;
    int32_t GetTotalSamples(int32_t* frames) override;
    int32_t GetTotalBytes(int32_t* bytes) override;
    int32_t SetReadRange(int32_t first, int32_t last) override;
    int32_t GetTags(uint8_t* title, int32_t titleSize, int32_t* titleEncoding, uint8_t* artist,
                    int32_t artistSize, int32_t* artistEncoding) override;
    int32_t GetWaveFormat(WAVEFORMATEX* format) override;
    int32_t ReadData(void** block, int32_t* size) override;
    int32_t FreeData() override;
    int32_t IsMultiInstance(int32_t* flag) override;
    int32_t GetSampleUnit(int32_t* frames) override;
    int32_t IsDSD(int32_t* flag) override;
    int32_t SetDecodeMode(int32_t mode) override;

private:
    // Sole owner of the reader, which is destroyed together with this object.
    std::unique_ptr<CFileInfo_DSD> m_pReader;
};

}  // namespace morrow
