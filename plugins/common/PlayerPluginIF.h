#pragma once

#include <cstdint>

#include "platform/dsd/DsdPacking.h"
#include "plugins/common/WaveFormatEx.h"

// Status codes of every plug-in operation; the player passes them on unchanged.
inline constexpr int32_t PPI_OK = 0;
inline constexpr int32_t PPI_ERR_STATE = -1;
inline constexpr int32_t PPI_ERR_PARAM = -2;
inline constexpr int32_t PPI_ERR_FILE = -3;
inline constexpr int32_t PPI_ERR_MEMORY = -4;

// Encoding of a tag text handed out by GetTags. Every other code reads as ANSI.
inline constexpr int32_t TAG_ENCODING_ANSI = 0;
inline constexpr int32_t TAG_ENCODING_UTF16 = 1;    // with byte-order mark
inline constexpr int32_t TAG_ENCODING_UTF16BE = 2;  // without mark
inline constexpr int32_t TAG_ENCODING_UTF8 = 3;

// Words delivered for DSD: DoP (16 DSD bits per channel per frame in a 24-bit
// sample) or native (32 DSD bits per channel per frame).
inline constexpr int32_t DECODE_MODE_DOP = 0;
inline constexpr int32_t DECODE_MODE_NATIVE = 1;

// Marker byte of a DoP word: 0x05 in the first frame of every block, then
// 0xFA and 0x05 by turns.
inline constexpr uint8_t DOP_MARKER_A = platform::dsd::kDopMarkerA;
inline constexpr uint8_t DOP_MARKER_B = platform::dsd::kDopMarkerB;

// The decoder plug-in boundary. The slot order of the operations is part of
// the binary interface and must not change. Objects are made and destroyed
// only inside the plug-in (ppi_MakeInstance / ppi_ReleaseInstance), so the
// interface has no virtual destructor of its own.
class CPlayerPluginIF {
public:
    virtual int32_t GetPluginName(char16_t* name, int32_t count) = 0;
    virtual int32_t GetFileType(char16_t* type, int32_t count) = 0;
    virtual int32_t GetPluginVersion(char16_t* version, int32_t count) = 0;
    virtual int32_t OpenFile(const char16_t* path) = 0;
    virtual int32_t OpenMemory(const void* image, int32_t size) = 0;
    virtual int32_t GetTotalSamples(int32_t* frames) = 0;
    virtual int32_t GetTotalBytes(int32_t* bytes) = 0;
    virtual int32_t SetReadRange(int32_t first, int32_t last) = 0;
    virtual int32_t GetTags(uint8_t* title, int32_t titleSize, int32_t* titleEncoding,
                            uint8_t* artist, int32_t artistSize, int32_t* artistEncoding) = 0;
    virtual int32_t GetWaveFormat(WAVEFORMATEX* format) = 0;
    virtual int32_t ReadData(void** block, int32_t* size) = 0;
    virtual int32_t FreeData() = 0;
    virtual int32_t IsMultiInstance(int32_t* flag) = 0;
    virtual int32_t GetSampleUnit(int32_t* frames) = 0;
    virtual int32_t IsDSD(int32_t* flag) = 0;
    virtual int32_t SetDecodeMode(int32_t mode) = 0;

protected:
    CPlayerPluginIF() = default;
    CPlayerPluginIF(const CPlayerPluginIF&) = default;
    CPlayerPluginIF& operator=(const CPlayerPluginIF&) = default;
    ~CPlayerPluginIF() = default;
};

// The two exports of every plug-in module.
#define PPI_EXPORT extern "C" __attribute__((visibility("default")))

using PpiMakeInstanceFn = CPlayerPluginIF* (*)();
using PpiReleaseInstanceFn = void (*)(CPlayerPluginIF*);

inline constexpr const char* PPI_MAKE_INSTANCE_NAME = "ppi_MakeInstance";
inline constexpr const char* PPI_RELEASE_INSTANCE_NAME = "ppi_ReleaseInstance";
