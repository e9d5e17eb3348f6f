/*
 * Simulates a CD drive in memory for the tests. InsertDisc stores the tracks and builds the
 * matching table of contents; Execute logs each command block, applies a queued fault if one is
 * due, and otherwise passes the command to Answer, which serves it from the stored disc. Table and
 * sector contents are stored separately, so a test can replace the table without changing what
 * READ CD delivers. Commands get an answer only between a successful Open and the next Close.
 */
#include "tests/core/cdda/FakeCdDrive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/cdda/CdAudio.h"
#include "core/cdda/CdCommands.h"
#include "platform/bytes/ByteOrder.h"
#include "tests/support/ByteWriter.h"

using cdda::CdCommandResult;

namespace cddatest {
namespace {

constexpr uint32_t kDataSectorBytes = 2048;  // user data of a mode-1 sector
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint16_t kHostError = 0x07;

// Builds a CHECK CONDITION result with sense data in fixed format: the key in byte 2, the
// additional code and its qualifier in bytes 12 and 13. Byte 7 counts the bytes after the first
// eight, so 10 there goes with the total of 18. transferred reports data that arrived before the
// error.
CdCommandResult Check(uint8_t key, uint8_t asc, uint8_t ascq, uint32_t transferred = 0)
{
    CdCommandResult r;
    r.scsiStatus = kCheckCondition;
    r.sense[0] = 0x70;
    r.sense[2] = key;
    r.sense[7] = 10;
    r.sense[12] = asc;
    r.sense[13] = ascq;
    r.senseLength = 18;
    r.transferred = transferred;
    return r;
}

CdCommandResult NotReady() { return Check(0x02, 0x3A, 0x00); }                 // medium not present
CdCommandResult IllegalRequest() { return Check(0x05, 0x24, 0x00); }           // invalid field in CDB
CdCommandResult OutOfRange(uint32_t got) { return Check(0x05, 0x21, 0x00, got); }  // LBA out of range

}  // namespace

// Writes what it is given without checking order or range, which lets tests build tables with
// addresses that go back or repeat. The length covers the two track numbers and all descriptors
// but not itself: for three tracks 2 + 8 * 4 = 34, in an answer of 36 bytes.
std::vector<uint8_t> MakeTocAnswer(const std::vector<FakeTrack>& tracks, uint32_t leadOut, uint8_t firstTrack)
{
    testsupport::ByteWriter w;
    w.BE16(static_cast<uint16_t>(2 + 8 * (tracks.size() + 1)));
    w.U8(firstTrack);
    w.U8(static_cast<uint8_t>(firstTrack + tracks.size() - 1));
    auto descriptor = [&](uint8_t number, bool data, uint32_t address) {
        w.U8(0);
        // ADR sits in the upper four bits and control in the lower, giving 0x10 for audio and 0x14
        // for data.
        w.U8(static_cast<uint8_t>(0x10 | (data ? 0x04 : 0x00)));
        w.U8(number);
        w.U8(0);
        w.BE32(address);
    };
    for (size_t i = 0; i < tracks.size(); ++i)
        descriptor(static_cast<uint8_t>(firstTrack + i), tracks[i].data, tracks[i].address);
    descriptor(0xAA, false, leadOut);
    return w.Take();
}

// The names also become parts of test names, so they must stay free of spaces and punctuation.
const char* FaultName(CdFault fault)
{
    switch (fault) {
    case CdFault::IoctlFailure:
        return "IoctlFailure";
    case CdFault::CheckCondition:
        return "CheckCondition";
    case CdFault::TransportError:
        return "TransportError";
    case CdFault::ShortTransfer:
        return "ShortTransfer";
    }
    return "?";
}

void PrintTo(CdFault fault, std::ostream* os)
{
    *os << FaultName(fault);
}

FakeCdDrive::FakeCdDrive(std::string devicePath) : m_devicePath(std::move(devicePath)) {}

// Replaces the whole disc: a table from SetTocAnswer and all unreadable areas are dropped. Queued
// faults, the log and the open state remain.
void FakeCdDrive::InsertDisc(std::vector<FakeTrack> tracks, uint32_t leadOut, uint8_t firstTrack)
{
    // Has to come before the move below, which empties tracks.
    m_toc = MakeTocAnswer(tracks, leadOut, firstTrack);
    m_tracks = std::move(tracks);
    m_leadOut = leadOut;
    m_unreadable.clear();
    m_hasDisc = true;
}

void FakeCdDrive::EjectDisc()
{
    m_hasDisc = false;
}

void FakeCdDrive::SetTocAnswer(std::vector<uint8_t> answer)
{
    m_toc = std::move(answer);
}

void FakeCdDrive::AddUnreadable(uint32_t first, uint32_t end)
{
    m_unreadable.emplace_back(first, end);
}

// Faults queue up per operation code, and each counts only commands with its own code. SET CD
// SPEED commands in between do not shift a READ CD fault.
void FakeCdDrive::FailCommand(uint8_t opcode, CdFault fault, unsigned skip)
{
    m_faults[opcode].push_back({fault, skip});
}

// Returns copies, so the result stays valid after ClearCommands.
std::vector<FakeCdDrive::Command> FakeCdDrive::CommandsWithOpcode(uint8_t opcode) const
{
    std::vector<Command> found;
    for (const Command& c : m_commands) {
        if (!c.block.empty() && c.block[0] == opcode)
            found.push_back(c);
    }
    return found;
}

void FakeCdDrive::Touch() const
{
    if (m_hook)
        m_hook();
}

bool FakeCdDrive::Open(const std::string& devicePath)
{
    Touch();
    Close();
    // Refused paths are recorded too, while m_opens counts only opens that succeeded.
    m_openedPaths.push_back(devicePath);
    if (m_failOpen || devicePath != m_devicePath)
        return false;
    m_open = true;
    ++m_opens;
    return true;
}

void FakeCdDrive::Close()
{
    // Closing a drive that is not open, as Open may do first, is not counted.
    if (m_open)
        ++m_closes;
    m_open = false;
}

bool FakeCdDrive::SelectSpeed(int factor)
{
    Touch();
    if (!m_open)
        return false;
    m_speedFactors.push_back(factor);
    return true;
}

// A track reaches to the start of the next one, and the last to the lead-out. A sector before the
// first track belongs to none and counts as audio.
bool FakeCdDrive::IsDataSector(uint32_t lba) const
{
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const uint32_t end = i + 1 < m_tracks.size() ? m_tracks[i + 1].address : m_leadOut;
        if (lba >= m_tracks[i].address && lba < end)
            return m_tracks[i].data;
    }
    return false;
}

// Takes 64 bits so that a request running past the largest 32-bit address is seen as beyond the
// lead-out instead of wrapping to sector 0.
bool FakeCdDrive::IsReadable(uint64_t lba) const
{
    if (lba >= m_leadOut)
        return false;
    return std::none_of(m_unreadable.begin(), m_unreadable.end(),
                        [lba](const auto& area) { return lba >= area.first && lba < area.second; });
}

CdCommandResult FakeCdDrive::ReadToc(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const
{
    if (!m_hasDisc)
        return NotReady();
    if ((command[1] & 0x02) != 0 || (command[2] & 0x0F) != 0)
        return IllegalRequest();  // only LBA addresses and format 0 are served
    const size_t allocation = platform::LoadBE16(&command[7]);
    // The shortest of the table, the length the command allows and the caller's buffer decides, so
    // a long table is cut and a short one reports its real size.
    const size_t n = std::min({m_toc.size(), allocation, dataIn.size()});
    std::copy_n(m_toc.begin(), n, dataIn.begin());
    CdCommandResult r;
    r.transferred = static_cast<uint32_t>(n);
    return r;
}

CdCommandResult FakeCdDrive::ReadCd(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const
{
    if (!m_hasDisc)
        return NotReady();
    if (command.size() != 12 || command[9] != 0x10)
        return IllegalRequest();  // only the user data of each sector is served
    const uint32_t lba = platform::LoadBE32(&command[2]);
    const uint32_t count = platform::LoadBE24(&command[6]);
    size_t at = 0;
    for (uint64_t sector = lba; sector < uint64_t{lba} + count; ++sector) {
        // Sectors before the bad one stay in the buffer and are reported as transferred.
        if (!IsReadable(sector))
            return OutOfRange(static_cast<uint32_t>(at));
        const auto address = static_cast<uint32_t>(sector);
        if (IsDataSector(address)) {
            // Data sectors are packed at 2048 bytes without padding, so whatever follows one in
            // the same request moves forward by 304 bytes.
            const size_t n = std::min<size_t>(kDataSectorBytes, dataIn.size() - at);
            std::fill_n(dataIn.begin() + static_cast<std::ptrdiff_t>(at), n, uint8_t{0xDA});
            at += n;
        } else {
            for (uint32_t word = 0; word < cdda::kSectorBytes / 4 && at + 4 <= dataIn.size(); ++word, at += 4) {
                // Word 2 of sector 1 is 1 << 10 | 2 = 1026. The test reads the address back from
                // these words.
                const uint32_t v = SectorWord(address, word);
                std::memcpy(dataIn.data() + at, &v, 4);
            }
        }
    }
    CdCommandResult r;
    r.transferred = static_cast<uint32_t>(at);
    return r;
}

CdCommandResult FakeCdDrive::Answer(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const
{
    switch (command[0]) {
    case cdda::kOpReadToc:
        return ReadToc(command, dataIn);
    case cdda::kOpReadCd:
        return ReadCd(command, dataIn);
    case cdda::kOpSetCdSpeed:
        // The refusal is reported as a system error, with no SCSI status or sense data, unlike a
        // command that the drive itself rejects.
        if (m_refuseSetSpeed) {
            CdCommandResult r;
            r.systemError = EPERM;
            return r;
        }
        return {};
    default:
        return IllegalRequest();
    }
}

CdCommandResult FakeCdDrive::Execute(std::span<const uint8_t> command, std::span<uint8_t> dataIn)
{
    Touch();
    // Logged before the open check, so commands sent to a closed drive show up too.
    m_commands.push_back({std::vector<uint8_t>(command.begin(), command.end()), dataIn.size()});
    CdCommandResult result;
    if (!m_open) {
        result.systemError = EBADF;
        return result;
    }
    if (command.empty()) {
        result.systemError = EINVAL;
        return result;
    }

    // At most one fault fires per command, and the others still waiting count down. With skip 7,
    // seven commands bring it to 0 and the eighth takes it. A fault that is due while another
    // fires keeps its 0 and hits the next command. Commands refused above for a closed drive use
    // up nothing.
    std::optional<CdFault> fault;
    auto& pending = m_faults[command[0]];
    for (auto p = pending.begin(); p != pending.end();) {
        if (p->skip == 0 && !fault) {
            fault = p->fault;
            p = pending.erase(p);
            continue;
        }
        if (p->skip > 0)
            --p->skip;
        ++p;
    }
    // Returns before Answer runs, so the buffer is left untouched.
    if (fault == CdFault::IoctlFailure) {
        result.systemError = EIO;
        return result;
    }
    result = Answer(command, dataIn);
    if (fault == CdFault::CheckCondition) {
        // Check builds a new result, so the byte count has to be carried over for the data to
        // count as fully arrived.
        const uint32_t transferred = result.transferred;
        result = Check(0x03, 0x11, 0x00, transferred);  // unrecovered read error
    } else if (fault == CdFault::TransportError) {
        result.hostStatus = kHostError;
    } else if (fault == CdFault::ShortTransfer) {
        // Only the reported count is halved, 35280 becoming 17640. The buffer still holds
        // everything, so a caller that ignores the count would not notice.
        result.transferred /= 2;
    }
    return result;
}

}  // namespace cddatest
