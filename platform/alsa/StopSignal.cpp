/*
 * Sets the flag before waking, so a woken poller finds it raised.
 */
#include "platform/alsa/StopSignal.h"

namespace platform::alsa {

void StopSignal::Raise()
{
    m_raised = true;
    m_wake.Signal();
}

void StopSignal::Clear()
{
    m_raised = false;
    m_wake.Clear();
}

}  // namespace platform::alsa
