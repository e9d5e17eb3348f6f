/*
 * Delivers the audio of a disc as blocks of raw sectors. Init opens the drive, reads the track
 * list and requests the speed; SetRange only stores sector positions. Read and ReadAll share
 * ReadBlock, which reopens a closed drive and advances the position once the full block has
 * arrived. The private helpers that send commands do not lock: Init and ReadBlock hold
 * g_CDDriveLock around them, and since the mutex is not recursive, locking again inside a helper
 * would deadlock.
 */
#include "core/cdda/MusicDataCDDA.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "core/cdda/CdAudio.h"
#include "core/cdda/CdCommands.h"
#include "core/cdda/CdDriveLock.h"
#include "core/cdda/CdTableOfContents.h"
#include "core/cdda/SgIoCdDrive.h"
#include "platform/text/TextConvert.h"

using namespace cdda;

CMusicDataCDDA::CMusicDataCDDA() : CMusicDataCDDA(std::make_unique<SgIoCdDrive>()) {}

// A null drive is replaced, so m_drive is never null and the other methods use it unchecked.
CMusicDataCDDA::CMusicDataCDDA(std::unique_ptr<ICdDrive> drive)
    : m_drive(drive ? std::move(drive) : std::make_unique<SgIoCdDrive>())
{
}

CMusicDataCDDA::~CMusicDataCDDA()
{
    m_drive->Close();
}

bool CMusicDataCDDA::OpenDrive()
{
    return !m_szDevice.empty() && m_drive->Open(m_szDevice);
}

std::optional<std::vector<CdTrack>> CMusicDataCDDA::ReadTableOfContents()
{
    alignas(16) std::array<uint8_t, kTocBytes> answer{};
    const auto command = MakeReadTocCommand(static_cast<uint16_t>(answer.size()));
    const CdCommandResult result = m_drive->Execute(command, answer);
    if (!result.Succeeded())
        return std::nullopt;
    // A disc with few tracks answers with fewer bytes than the buffer holds, so a short transfer
    // is no failure here. Only the bytes that arrived are parsed.
    return ListAudioTracks(std::span<const uint8_t>(answer).first(std::min<size_t>(result.transferred, answer.size())));
}

void CMusicDataCDDA::SetDriveSpeed()
{
    // Whether the drive takes the speed does not matter. The raw command
    // needs write access to the device; the driver's own request does not.
    const auto command = MakeSetCdSpeedCommand(kReadSpeedKBps, kReadSpeedKBps);
    if (!m_drive->Execute(command, {}).Completed(0))
        m_drive->SelectSpeed(kReadSpeedFactor);
}

int32_t CMusicDataCDDA::Init(const std::u16string& path)
{
    // The old tracks go before any step can fail, so a failed Init leaves a track count of 0.
    m_cdTracks.clear();
    m_wfx = {};
    m_szDrive = path;
    m_szDevice = platform::Utf16ToUtf8(path);

    std::lock_guard lock(g_CDDriveLock);
    // OpenDrive does not touch the drive when the path is empty. Without this Close, a later read
    // would go on with the previous device.
    m_drive->Close();
    if (!OpenDrive())
        return MUSICDATA_ERR_OPEN;
    auto tracks = ReadTableOfContents();
    if (!tracks) {
        m_drive->Close();
        return MUSICDATA_ERR_OPEN;
    }
    m_wfx = CdAudioFormat();
    m_cdTracks = std::move(*tracks);
    SetDriveSpeed();
    return MUSICDATA_OK;
}

int32_t CMusicDataCDDA::GetTrackCount(int32_t* count)
{
    if (count == nullptr)
        return MUSICDATA_ERR_PARAM;
    *count = static_cast<int32_t>(m_cdTracks.size());
    return MUSICDATA_OK;
}

int32_t CMusicDataCDDA::GetTrackInfo(int32_t index, TrackInfo* out)
{
    if (out == nullptr || index < 0 || static_cast<size_t>(index) >= m_cdTracks.size())
        return MUSICDATA_ERR_PARAM;
    const CdTrack& track = m_cdTracks[static_cast<size_t>(index)];
    out->strPath = m_szDrive;
    out->strDisplayName = m_szDrive;
    out->nSourceType = SOURCE_CDDA;
    out->strFormatName = u"CD-DA";
    out->nDataSize = track.nDataSize;
    out->strTitle = platform::AnsiToUtf16(track.szTitle);
    out->strArtist.clear();
    out->wfx = m_wfx;
    out->nLength = track.nLength;
    // Both casts keep the value, because ListAudioTracks refuses addresses above the signed 32-bit
    // maximum.
    out->nStart = static_cast<int32_t>(track.nStartSector);
    out->nEnd = static_cast<int32_t>(track.nEndSector);
    return MUSICDATA_OK;
}

// Takes a track's nStart and nEnd as they are and does not compare them with the track list. A
// range of 500 to 500 becomes sectors 499 and 500.
int32_t CMusicDataCDDA::SetRange(uint32_t start, uint32_t end)
{
    // An empty or reversed range reads the sector before its end and the end
    // sector; an end of 0 reads sector 0 alone.
    if (end <= start)
        start = end > 0 ? end - 1 : 0;
    m_nFirstSector = start;
    m_nNextSector = start;
    m_nLastSector = end;
    return MUSICDATA_OK;
}

uint64_t CMusicDataCDDA::RemainingSectors() const
{
    // The next position has 64 bits so that it can stand one past the largest 32-bit end. For 100
    // to 174 this gives 75 at the start and 0 once the position is 175.
    return m_nNextSector > m_nLastSector ? 0 : m_nLastSector - m_nNextSector + 1;
}

// The count must fit in one byte because of the cast; ReadBlock keeps it within
// kSectorsPerRequest. A transfer shorter than the full count is a failure.
bool CMusicDataCDDA::ReadSectors(uint8_t* at, uint32_t lba, uint32_t count)
{
    const auto command = MakeReadCdCommand(lba, static_cast<uint8_t>(count));
    const size_t bytes = static_cast<size_t>(count) * kSectorBytes;
    return m_drive->Execute(command, std::span<uint8_t>(at, bytes)).Completed(bytes);
}

int32_t CMusicDataCDDA::ReadBlock(uint64_t sectors, uint8_t** data, uint32_t* size)
{
    const uint64_t bytes = sectors * kSectorBytes;
    // ReadAll can ask for a range of any length, while the size is reported in 32 bits: at most
    // 1826091 sectors of 2352 bytes fit.
    if (bytes > std::numeric_limits<uint32_t>::max())
        return MUSICDATA_ERR_MEMORY;

    std::lock_guard lock(g_CDDriveLock);
    if (!m_drive->IsOpen()) {
        if (!OpenDrive())
            return MUSICDATA_ERR_OPEN;
        // The speed is requested again after each reopening; the table of contents is not read
        // again.
        SetDriveSpeed();
    }
    // The block owns its memory until release hands it to the caller, so the error returns below
    // free it.
    platform::PageBlock block = AllocBlock(static_cast<uint32_t>(bytes));
    if (!block)
        return MUSICDATA_ERR_MEMORY;
    for (uint64_t done = 0; done < sectors;) {
        // A block of 75 sectors takes five requests of 15; a rest of 40 takes 15, 15 and 10.
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(sectors - done, kSectorsPerRequest));
        const uint64_t lba = m_nNextSector + done;
        if (!ReadSectors(block.get() + done * kSectorBytes, static_cast<uint32_t>(lba), count)) {
            // The block goes with the sectors already in it; the next Read
            // reopens the drive and starts again at the block's first sector.
            m_drive->Close();
            return MUSICDATA_ERR_READ;
        }
        done += count;
    }
    m_nNextSector += sectors;
    *data = block.release();
    *size = static_cast<uint32_t>(bytes);
    return MUSICDATA_OK;
}

int32_t CMusicDataCDDA::Read(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    const uint64_t sectors = std::min<uint64_t>(RemainingSectors(), kSectorsPerBlock);
    if (sectors == 0)
        return MUSICDATA_END_OF_DATA;
    return ReadBlock(sectors, data, size);
}

// Success leaves the position past the end, so a following Read reports the end of the data until
// SetRange or ReadAll sets the position back.
int32_t CMusicDataCDDA::ReadAll(uint8_t** data, uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return MUSICDATA_ERR_PARAM;
    *data = nullptr;
    *size = 0;
    // The whole range from its first sector, whatever Read has taken.
    m_nNextSector = m_nFirstSector;
    const uint64_t sectors = RemainingSectors();
    if (sectors == 0)
        return MUSICDATA_END_OF_DATA;
    return ReadBlock(sectors, data, size);
}
