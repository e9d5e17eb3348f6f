/*
 * Holds the latest stream error from ErrorSeen until Recovered reports it; 0 in m_pending means
 * none is outstanding.
 */
#include "platform/alsa/PcmEventLog.h"

#include "platform/alsa/PcmError.h"
#include "platform/alsa/PcmErrorCodes.h"
#include "platform/log/CoreLog.h"

namespace platform::alsa {
namespace {

constexpr const char* kSource = "alsa";

}  // namespace

void PcmEventLog::ErrorSeen(int64_t error)
{
    if (error >= 0)
        return;
    m_pending = static_cast<int>(error);
    if (IsUnderrun(error) && log::CoreLogEnabled())
        log::CoreLog(kSource, m_device + ": underrun");
}

void PcmEventLog::Recovered()
{
    if (m_pending == 0)
        return;
    if (log::CoreLogEnabled())
        log::CoreLog(kSource, AlsaErrorText(m_device + ": write error recovered", m_pending));
    // Cleared with logging off too, so that a later Recovered does not report an old error.
    m_pending = 0;
}

}  // namespace platform::alsa
