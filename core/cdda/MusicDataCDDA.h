#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cdda/CdDrive.h"
#include "core/cdda/CdTrack.h"
#include "core/source/MusicData.h"

// The source of the audio tracks of a compact disc in one drive. The path is
// the drive's device path ("/dev/sr0"); it is also each track's path and
// display name. Positions are sector numbers (1/75 s), ends inclusive. The
// table of contents comes from READ TOC, the audio from READ CD in requests
// of at most 15 sectors, one second (75 sectors) per block; the drive is
// held at 1200 kB/s. Every drive access takes g_CDDriveLock.
//
// A drive command counts as done only when it reached the drive, the drive
// answered GOOD and every byte asked for arrived. A failed read releases
// its block, closes the drive and leaves the position at the start of that
// block, so the next Read reopens the drive and delivers the same sectors.
class CMusicDataCDDA : public CMusicData {
public:
    // On the system's drive (SG_IO).
    CMusicDataCDDA();
    // On the given drive (the system's drive when null).
    explicit CMusicDataCDDA(std::unique_ptr<cdda::ICdDrive> drive);
    // Closes the drive without taking the lock.
    ~CMusicDataCDDA() override;

    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;
    int32_t ReadAll(uint8_t** data, uint32_t* size) override;

private:
    bool OpenDrive();
    std::optional<std::vector<cdda::CdTrack>> ReadTableOfContents();
    void SetDriveSpeed();
    uint64_t RemainingSectors() const;
    int32_t ReadBlock(uint64_t sectors, uint8_t** data, uint32_t* size);
    bool ReadSectors(uint8_t* at, uint32_t lba, uint32_t count);

    std::unique_ptr<cdda::ICdDrive> m_drive;
    std::u16string m_szDrive;  // the path as given; reported as the tracks' path and display name
    std::string m_szDevice;    // the same path in UTF-8, for opening the device
    WAVEFORMATEX m_wfx{};
    std::vector<cdda::CdTrack> m_cdTracks;
    uint32_t m_nFirstSector = 0;  // first sector of the selected range
    uint32_t m_nLastSector = 0;   // last sector of the selected range, inclusive
    uint64_t m_nNextSector = 0;   // next sector to read; past m_nLastSector when all is read
};
