#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/PlayerPluginIF.h"
#include "plugins/flac/OurDecoder.h"

// The FLAC decoder plug-in object. OpenFile opens the file and its decoder,
// which stay open until the next OpenFile or the object's end, so every
// ReadData reads the file that was opened even when another has taken its name
// since. Each ReadData delivers about two seconds of interleaved
// little-endian PCM from the first frame of the read range.
class CTambel : public CPlayerPluginIF {
public:
    CTambel() = default;
    CTambel(const CTambel&) = delete;
    CTambel& operator=(const CTambel&) = delete;

    int32_t GetPluginName(char16_t* name, int32_t count) override;
    int32_t GetFileType(char16_t* type, int32_t count) override;
    int32_t GetPluginVersion(char16_t* version, int32_t count) override;
    int32_t OpenFile(const char16_t* path) override;
    int32_t OpenMemory(const void* image, int32_t size) override;
    int32_t GetTotalSamples(int32_t* frames) override;
    int32_t GetTotalBytes(int32_t* bytes) override;
    int32_t SetReadRange(int32_t first, int32_t last) override;
    int32_t GetTags(uint8_t* title, int32_t titleSize, int32_t* titleEncoding,
                    uint8_t* artist, int32_t artistSize, int32_t* artistEncoding) override;
    int32_t GetWaveFormat(WAVEFORMATEX* format) override;
    int32_t ReadData(void** block, int32_t* size) override;
    int32_t FreeData() override;
    int32_t IsMultiInstance(int32_t* flag) override;
    int32_t GetSampleUnit(int32_t* frames) override;
    int32_t IsDSD(int32_t* flag) override;
    int32_t SetDecodeMode(int32_t mode) override;

    virtual ~CTambel();

    // Replaces the PCM buffer by a new one of size bytes (nothing decoded
    // yet) and hands it out; null and PPI_ERR_MEMORY when it cannot be had.
    virtual int32_t AllocOutputBuffer(uint8_t** block, int32_t size);

    // Replaces the PCM buffer by a larger one of size bytes that starts with
    // the first keep bytes of the old one, and hands it out. On failure the
    // old buffer stays and the answer is PPI_ERR_MEMORY.
    int32_t GrowOutputBuffer(uint8_t** block, int32_t size, int32_t keep);

private:
    // Closes the open file and forgets it: format, length, tags and block.
    void Close() noexcept;
    // Opens the file at path and takes its stream values and tags.
    int32_t Open(const char16_t* path);
    uint16_t BlockAlign() const;

    std::unique_ptr<OurDecoder> m_pDecoder;  // the open file
    std::unique_ptr<uint8_t[]> m_pBuffer;
    int32_t m_nBufferSize = 0;
    int32_t m_nTitleEncoding = TAG_ENCODING_UTF8;
    int32_t m_nArtistEncoding = TAG_ENCODING_UTF8;
    OurDecoder::Text m_szTitle{};
    OurDecoder::Text m_szArtist{};
    int32_t m_nDecodedBytes = 0;
    uint64_t m_nTotalSamples = 0;
    uint32_t m_nSampleRate = 0;
    uint32_t m_nChannels = 0;
    uint32_t m_nBitsPerSample = 0;
    int32_t m_nReadFirst = 0;
    int32_t m_nReadLast = 0;  // kept; a decode runs about two seconds whatever the end
    bool m_bOpen = false;
};
