#pragma once

#include "core/cdda/CdDrive.h"
#include "platform/file/UniqueFd.h"

namespace cdda {

// A CD drive on Linux: a /dev/sr* block device opened for reading only and
// without waiting for a disc, SCSI commands through SG_IO with a time-out of
// 10 seconds, the speed fallback through CDROM_SELECT_SPEED.
//
// Raw commands that the kernel counts as writing (SET CD SPEED among them)
// are refused with EPERM on a read-only open unless the process may send any
// command; SelectSpeed is the way that needs no write access.
class SgIoCdDrive final : public ICdDrive {
public:
    bool Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override;
    CdCommandResult Execute(std::span<const uint8_t> command, std::span<uint8_t> dataIn) override;
    bool SelectSpeed(int factor) override;

private:
    platform::UniqueFd m_fd;
};

}  // namespace cdda
