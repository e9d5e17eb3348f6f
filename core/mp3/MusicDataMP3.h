#pragma once

#include <cstdint>
#include <string>

#include "core/mp3/FileStretch.h"
#include "core/mp3/Mp3PcmStream.h"
#include "core/mp3/MpegFrameHeader.h"
#include "core/mp3/MpegLayer3WaveFormat.h"
#include "core/source/MusicData.h"

// The source of an MPEG audio file (".mp3"): one file, one track. Init looks
// at the file through a read-only mapping, reading in only what it looks at:
// it takes title and artist from an ID3v2 tag at its start or an ID3v1 tag
// at its end, removes the tags, describes the stream from its first frame
// header (which must start the data) and reads the frame and byte counts of a
// Xing or Info header. The file stays open, unmapped; seeking and decoding
// read the data with pread a piece at a time, so that no more of the file
// than a piece is held and a file cut short while it plays just ends there.
// Each Read decodes up to one second of 16-bit PCM. With the Mp3Gapless
// setting on (g_bMp3Gapless, read at every block) near-silence is trimmed
// from the start of a range's first block and from the end of the file's
// last block.
//
// Positions and ranges count 1/75 second. Seeking walks the frame headers
// from the start of the data.
//
// Refused as broken besides a missing first frame: a first frame in free
// format or with the forbidden bit-rate index, whose bit rate is unknown.
class CMusicDataMP3 : public CMusicData {
public:
    CMusicDataMP3();
    ~CMusicDataMP3() override;

    const MusicDataTypeInfo* GetTypeInfo() override;
    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;
    int32_t ReadAll(uint8_t** data, uint32_t* size) override;

    // The stream as described to the decoder.
    const MPEGLAYER3WAVEFORMAT& MpegFormat() const { return m_wfxMp3; }
    // Bytes of MPEG data after the tags are removed and a Xing byte count applied.
    uint64_t MpegDataSize() const { return m_data.Size(); }
    // The frame count of the Xing/Info header; 0 when there is none.
    uint32_t XingFrames() const { return m_nXingFrames; }

private:
    void Reset();
    int32_t ReadMp3File(const std::u16string& path);
    void Describe();
    int32_t OpenStreamAt(uint32_t start);
    int32_t NextBlock(bool wholeTrims, uint8_t** data, uint32_t* size);

    TrackInfo m_info;
    WAVEFORMATEX m_wfxPcm{};
    MPEGLAYER3WAVEFORMAT m_wfxMp3{};
    mp3::FileStretch m_data;           // the file's MPEG data, tags removed; the stream reads it
    uint64_t m_nSrcPos = 0;            // offset in the MPEG data of the next byte to decode
    mp3::Mp3PcmStream m_stream;
    uint32_t m_nXingFrames = 0;
    uint32_t m_nSamplesPerFrame = 0;
    uint64_t m_nRangeDone = 0;         // PCM bytes produced since SetRange
    uint64_t m_nRangeBytes = 0;        // PCM bytes the range asks for
};
