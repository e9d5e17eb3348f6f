#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cdda {

// What became of one SCSI command sent to a drive.
struct CdCommandResult {
    int systemError = 0;        // errno of a request that did not reach the drive; 0 when it did
    uint8_t scsiStatus = 0;     // the drive's status byte; 0 is GOOD, 2 CHECK CONDITION
    uint16_t hostStatus = 0;    // the adapter's status; 0 when the command went through
    uint16_t driverStatus = 0;  // the driver's status; 0 when the command went through
    std::array<uint8_t, 32> sense{};
    uint8_t senseLength = 0;    // sense bytes the drive wrote
    uint32_t transferred = 0;   // data bytes that arrived

    // The request reached the drive, the drive finished it with GOOD status
    // and nothing went wrong on the way.
    bool Succeeded() const { return systemError == 0 && scsiStatus == 0 && hostStatus == 0 && driverStatus == 0; }

    // Succeeded, and exactly `bytes` of data arrived.
    bool Completed(size_t bytes) const { return Succeeded() && transferred == bytes; }
};

// A CD drive reached through SCSI command blocks. The real drive sends them
// through SG_IO on a /dev/sr* device; tests use a fake drive. Not safe for use
// by several threads at once; the audio-CD source holds g_CDDriveLock around
// every call.
class ICdDrive {
public:
    virtual ~ICdDrive() = default;

    // Opens the device at the path (UTF-8); false when it cannot be opened.
    // An open drive is closed first.
    virtual bool Open(const std::string& devicePath) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Sends one command block. With an empty data span the command moves no
    // data; otherwise up to dataIn.size() bytes come from the drive into it.
    virtual CdCommandResult Execute(std::span<const uint8_t> command, std::span<uint8_t> dataIn) = 0;

    // Asks the drive for a read speed given as a multiple of single speed,
    // through the system's CD driver rather than a raw command; works on a
    // device opened for reading only. False when refused.
    virtual bool SelectSpeed(int factor) = 0;
};

}  // namespace cdda
