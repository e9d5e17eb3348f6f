/*
 * Sends SCSI commands to a Linux CD device and reports each outcome as a result record. Execute
 * sets systemError when the request is refused or the ioctl fails; otherwise it fills in the
 * status fields and the byte count. Nothing here locks, so callers must serialize their use of an
 * object.
 */
#include "core/cdda/SgIoCdDrive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace cdda {
namespace {

constexpr unsigned kCommandTimeoutMs = 10000;
constexpr size_t kMaxCommandBytes = 16;

}  // namespace

bool SgIoCdDrive::Open(const std::string& devicePath)
{
    Close();
    // c_str() would end at an embedded null character and name a different path.
    if (devicePath.empty() || devicePath.find('\0') != std::string::npos)
        return false;
    platform::UniqueFd fd(::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
        return false;
    struct stat st {};
    // The type is checked on the open descriptor, so it describes what was really opened. On
    // failure the local descriptor closes itself and m_fd stays empty.
    if (::fstat(fd.Get(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)))
        return false;
    m_fd = std::move(fd);
    return true;
}

void SgIoCdDrive::Close()
{
    m_fd.Reset();
}

bool SgIoCdDrive::IsOpen() const
{
    return m_fd.IsValid();
}

CdCommandResult SgIoCdDrive::Execute(std::span<const uint8_t> command, std::span<uint8_t> dataIn)
{
    CdCommandResult result;
    if (!m_fd.IsValid()) {
        result.systemError = EBADF;
        return result;
    }
    if (command.empty() || command.size() > kMaxCommandBytes ||
        dataIn.size() > std::numeric_limits<unsigned int>::max()) {
        result.systemError = EINVAL;
        return result;
    }

    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = dataIn.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(command.size());
    // The sg header's field is not const, although the command bytes are only read.
    io.cmdp = const_cast<unsigned char*>(command.data());
    io.mx_sb_len = static_cast<unsigned char>(result.sense.size());
    io.sbp = result.sense.data();
    io.dxfer_len = static_cast<unsigned int>(dataIn.size());
    io.dxferp = dataIn.empty() ? nullptr : dataIn.data();
    io.timeout = kCommandTimeoutMs;

    int rc;
    do {
        // A call interrupted by a signal is issued again with the same header.
        rc = ::ioctl(m_fd.Get(), SG_IO, &io);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        result.systemError = errno != 0 ? errno : EIO;
        return result;
    }
    // A successful ioctl does not mean that the command succeeded; a failure in the drive shows in
    // these fields.
    result.scsiStatus = io.status;
    result.hostStatus = io.host_status;
    result.driverStatus = io.driver_status;
    result.senseLength = std::min<uint8_t>(io.sb_len_wr, static_cast<uint8_t>(result.sense.size()));
    // resid is what did not arrive; a value outside 0..dxfer_len is taken as
    // nothing arrived.
    const int resid = io.resid;
    // With 35280 bytes asked for and a resid of 2352, 32928 bytes arrived.
    result.transferred = resid >= 0 && static_cast<unsigned int>(resid) <= io.dxfer_len
                             ? io.dxfer_len - static_cast<unsigned int>(resid)
                             : 0;
    return result;
}

bool SgIoCdDrive::SelectSpeed(int factor)
{
    if (!m_fd.IsValid())
        return false;
    return ::ioctl(m_fd.Get(), CDROM_SELECT_SPEED, factor) == 0;
}

}  // namespace cdda
