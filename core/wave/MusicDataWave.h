#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/source/MusicData.h"
#include "core/wave/RiffReader.h"

// The source of a RIFF WAVE file: one file, one track. The samples of the
// "data" chunk are handed out in blocks of one second: integer PCM as it
// lies, A-law (format tag 6) and µ-law (tag 7) expanded to 16-bit PCM. Title and
// artist come from an ID3v2 tag in an "id3 " chunk and, for what that leaves
// empty, from the LIST/INFO texts "INAM" and "IART".
//
// Refused as broken besides a damaged RIFF structure: a format record whose
// rate, block alignment or average rate is 0 or whose average rate is not
// rate x block alignment, and every coding but integer PCM (tag 1), A-law and
// µ-law: floating point, ADPCM, GSM, MPEG and the rest would reach the output
// as integer PCM noise. An extensible format whose sub-format is one of the
// plain format tags counts as that tag (integer PCM is reported as tag 1 with
// the container's bits per sample and no extra bytes); one with any other
// sub-format is refused. A-law and µ-law need 8 bits per sample and frames of
// one byte a channel.
//
// An A-law or µ-law file is reported as what it plays as: 16-bit PCM at its
// rate and channels, its data size twice the bytes of the file's data (a file
// whose data would play as 4 GiB or more is too large).
//
// Positions and ranges count 1/75 second. A track is as long as its whole
// seconds of data plus 1/75 s, so that a range up to its end delivers the
// part-second at the end as well.
class CMusicDataWave : public CMusicData {
public:
    CMusicDataWave();
    ~CMusicDataWave() override;

    const MusicDataTypeInfo* GetTypeInfo() override;
    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;
    int32_t ReadAll(uint8_t** data, uint32_t* size) override;

private:
    int32_t Refuse(int32_t status);
    int32_t ReadFormat(const wave::RiffChunk& fmt, WAVEFORMATEX& wfx) const;
    void ReadId3Chunk(const wave::RiffChunk& riff);
    void ReadInfoList(const wave::RiffChunk& riff);
    void ReadInfoText(const wave::RiffChunk& list, uint32_t id, std::u16string& out) const;
    uint64_t RangeEndOffset() const;
    uint64_t ByteOffsetOf(uint32_t position) const;
    int32_t ReadBlock(uint64_t bytes, uint8_t** data, uint32_t* size);
    uint32_t OutputBytesPerInputByte() const;

    wave::RiffReader m_file;
    TrackInfo m_info;
    uint32_t m_nDataSize = 0;    // bytes of whole sample frames in the "data" chunk
    uint64_t m_nDataOffset = 0;  // file offset of the first data byte
    uint64_t m_nFilePos = 0;     // file offset of the next read
    uint32_t m_nRangeStart = 0;  // 1/75 s
    uint32_t m_nRangeEnd = 0;    // 1/75 s
    uint64_t m_nPos = 0;         // 1/75 s, position of the next read
    wave::RiffChunk m_ckData;
    // The format as the file has it; m_info.wfx is what the source delivers.
    // Sizes, offsets and positions in the file follow this one.
    WAVEFORMATEX m_fileFormat{};
    // The 16-bit value of each A-law or µ-law code; null for PCM.
    const std::array<int16_t, 256>* m_expansion = nullptr;
};
