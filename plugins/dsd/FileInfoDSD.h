#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "plugins/common/PlayerPluginIF.h"
#include "plugins/dsd/ByteReader.h"
#include "plugins/dsd/ReusableBuffer.h"
#include "plugins/dsd/TagText.h"

namespace morrow {

inline constexpr int DSD_OUTPUT_DOP = 1;
inline constexpr int DSD_OUTPUT_NATIVE = 2;

// Most channels a DSD file may have.
inline constexpr uint32_t kMaxChannels = 6;

// What the open file's header said, and the state of reading it.
struct ReaderState {
    uint64_t m_ullFileSize = 0;     // file size as the container header names it
    bool m_bDataFound = false;      // the sample-data chunk was met
    uint64_t m_nSampleOffset = 0;   // file offset of the first sample byte
    uint64_t m_ullDataBytes = 0;    // sample bytes, all channels
    int32_t m_nRangeFirst = 0;      // read range, both ends inclusive
    int32_t m_nRangeLast = 0;
    int32_t m_nRangeCount = 0;
    bool m_bBlockHeld = false;      // a block handed out by ReadData is held
    ReusableBuffer m_outBlock;
    ReusableBuffer m_staging;  // the sample bytes of one read, as the file holds them
};

// The file reader behind the DSD plug-in: format, tags, read range and the
// delivered block, over a byte reader for a file or a memory image. A
// subclass parses one container format and packs its sample data into DoP or
// native words.
class CFileInfo_DSD {
public:
    CFileInfo_DSD() = default;
    virtual ~CFileInfo_DSD() = default;
    CFileInfo_DSD(const CFileInfo_DSD&) = delete;
    CFileInfo_DSD& operator=(const CFileInfo_DSD&) = delete;

    virtual int32_t GetPluginNameW(char16_t* name, int32_t count);
    virtual int32_t GetFileTypeW(char16_t* type, int32_t count);
    virtual int32_t GetPluginVersionW(char16_t* version, int32_t count);
    virtual int32_t GetSampleUnit(int32_t* frames);
    // Parses the header from the start of the file. True when the file holds
    // sample data that can be played.
    virtual bool ParseHeader() { return false; }
    virtual int32_t ConvertDoP(void** block, int32_t* size);
    virtual int32_t ConvertNative(void** block, int32_t* size);

    // Open a file (UTF-8 path) or a memory image and parse it. A file that
    // cannot be opened, or holds nothing that can be played, answers
    // PPI_ERR_FILE and leaves nothing open.
    int32_t OpenFile(const std::string& path);
    int32_t OpenImage(const uint8_t* image, uint64_t size);
    // Forgets the open file, its format, tags and block.
    void Reset();
    // Gives the handed-out block back; memory of the usual size is kept
    // for the next read.
    void ReleaseBlock();

    bool IsOpen() const { return m_reader.GetMode() != ByteReader::Mode::None; }

    // Frames of the delivered stream in the current output mode.
    uint64_t TotalFrames() const;

    int m_nOutputMode = DSD_OUTPUT_DOP;
    int m_nBytesPerChannel = 2;
    ReaderState m_state;
    uint32_t m_nSamplingFrequency = 0;
    uint16_t m_nChannels = 0;
    uint32_t m_nChannelMask = 0;
    TagText m_tagTitle;
    TagText m_tagArtist;

protected:
    ByteReader m_reader;

    ByteReader::Result SeekFromData(uint64_t offset) { return m_reader.SeekAbsolute(m_state.m_nSampleOffset + offset); }
    // Sets the channel count and mask; false for a count this reader can't play.
    bool SetChannels(uint32_t channels);
    // Frames of the selected range that the data holds (the range is cut at
    // the end of the data).
    uint64_t FramesToDeliver() const;
    // Allocates the cleared output block for frames words per channel and
    // marks it held. PPI_OK, PPI_ERR_PARAM (too large) or PPI_ERR_MEMORY.
    int32_t AllocOutBlock(uint64_t frames);
    void HandOutBlock(void** block, int32_t* size);

    static int32_t CopyText(std::u16string_view text, char16_t* buffer, int32_t count);

private:
    int32_t AfterOpen();
};

}  // namespace morrow
