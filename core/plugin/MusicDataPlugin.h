#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/source/MusicData.h"
#include "plugins/common/PlayerPluginIF.h"

// The source for any file type a decoder plug-in serves. It drives one
// plug-in object and copies every block the plug-in delivers into pages of
// its own, so that the plug-in's block goes back at once.
class CMusicDataPlugin : public CMusicData {
public:
    // The object for one file, by its extension.
    explicit CMusicDataPlugin(const std::u16string& path);
    // The same, opened in the given decode mode rather than the player's.
    CMusicDataPlugin(const std::u16string& path, int32_t decodeMode);
    // The object for a registry record (to list file types).
    explicit CMusicDataPlugin(size_t registryIndex);
    ~CMusicDataPlugin() override;

    const MusicDataTypeInfo* GetTypeInfo() override;
    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;
    int32_t ReadAll(uint8_t** data, uint32_t* size) override;
    int32_t IsDSD(int32_t* dsd) override;
    int32_t SetDecodeMode(int32_t mode) override;
    int32_t IsStreamable(int32_t* streamable) override;

private:
    void FillTypeInfo();
    uint32_t SampleUnit();

    CPlayerPluginIF* m_pPlugin = nullptr;
    TrackInfo m_info;
    MusicDataTypeInfo m_typeInfo;
    bool m_hasTypeInfo = false;
    std::optional<int32_t> m_decodeMode;  // none: the player's
    uint32_t m_nFramePos = 0;
    uint32_t m_nFrameEnd = 0;
};
