#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/cdda/CdDrive.h"

namespace cddatest {

// One track of a fake disc: where it starts and whether it holds data.
struct FakeTrack {
    uint32_t address = 0;
    bool data = false;
};

// Word `index` (0..587) of the audio sector at `lba`, as the fake drive
// delivers it: the address and the word's place, so that any sector read
// from the wrong place or out of order shows.
inline uint32_t SectorWord(uint32_t lba, uint32_t index)
{
    return lba << 10 | index;
}

// The READ TOC answer (format 0, LBA) of a disc: header, one descriptor per
// track (ADR 1, control 4 for data), lead-out 0xAA.
std::vector<uint8_t> MakeTocAnswer(const std::vector<FakeTrack>& tracks, uint32_t leadOut, uint8_t firstTrack = 1);

// How an injected command failure shows.
enum class CdFault {
    IoctlFailure,    // the request never reaches the drive (EIO)
    CheckCondition,  // all data arrives but the drive answers CHECK CONDITION
    TransportError,  // all data arrives but the adapter reports an error
    ShortTransfer,   // GOOD status, but only half of the data arrives
};

const char* FaultName(CdFault fault);
void PrintTo(CdFault fault, std::ostream* os);

// A drive that answers READ TOC, READ CD and SET CD SPEED like a real one:
// audio sectors hold SectorWord words, data-track sectors give their 2048
// user-data bytes, addresses from the lead-out on and unreadable areas answer
// CHECK CONDITION, and a drive without a disc answers NOT READY. It records
// every command block and can fail on request.
class FakeCdDrive final : public cdda::ICdDrive {
public:
    struct Command {
        std::vector<uint8_t> block;
        size_t dataLength = 0;
    };

    explicit FakeCdDrive(std::string devicePath = "/dev/sr0");

    // The disc: its tracks (TOC and sector contents) and its lead-out.
    void InsertDisc(std::vector<FakeTrack> tracks, uint32_t leadOut, uint8_t firstTrack = 1);
    void EjectDisc();
    // Answers READ TOC with these bytes instead of the disc's own table.
    void SetTocAnswer(std::vector<uint8_t> answer);
    // Sectors first .. end-1 answer CHECK CONDITION (such as the gap between
    // two sessions).
    void AddUnreadable(uint32_t first, uint32_t end);

    void FailOpen(bool fail) { m_failOpen = fail; }
    // The (skip + 1)-th command with this operation code from now on fails
    // once as `fault`.
    void FailCommand(uint8_t opcode, CdFault fault, unsigned skip = 0);
    // SET CD SPEED fails the way the kernel refuses it on a read-only open.
    void RefuseSetCdSpeed(bool refuse) { m_refuseSetSpeed = refuse; }
    // Called at every open, command and speed request.
    void SetAccessHook(std::function<void()> hook) { m_hook = std::move(hook); }

    const std::vector<Command>& Commands() const { return m_commands; }
    std::vector<Command> CommandsWithOpcode(uint8_t opcode) const;
    void ClearCommands() { m_commands.clear(); }
    const std::vector<std::string>& OpenedPaths() const { return m_openedPaths; }
    int Opens() const { return m_opens; }
    int Closes() const { return m_closes; }
    const std::vector<int>& SpeedFactors() const { return m_speedFactors; }

    bool Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    cdda::CdCommandResult Execute(std::span<const uint8_t> command, std::span<uint8_t> dataIn) override;
    bool SelectSpeed(int factor) override;

private:
    struct PendingFault {
        CdFault fault;
        unsigned skip;
    };

    cdda::CdCommandResult Answer(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const;
    cdda::CdCommandResult ReadToc(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const;
    cdda::CdCommandResult ReadCd(std::span<const uint8_t> command, std::span<uint8_t> dataIn) const;
    bool IsDataSector(uint32_t lba) const;
    bool IsReadable(uint64_t lba) const;
    void Touch() const;

    std::string m_devicePath;
    bool m_hasDisc = false;
    std::vector<FakeTrack> m_tracks;
    uint32_t m_leadOut = 0;
    std::vector<uint8_t> m_toc;
    std::vector<std::pair<uint32_t, uint32_t>> m_unreadable;
    bool m_failOpen = false;
    bool m_refuseSetSpeed = false;
    std::map<uint8_t, std::vector<PendingFault>> m_faults;
    std::function<void()> m_hook;

    bool m_open = false;
    int m_opens = 0;
    int m_closes = 0;
    std::vector<std::string> m_openedPaths;
    std::vector<Command> m_commands;
    std::vector<int> m_speedFactors;
};

}  // namespace cddatest
