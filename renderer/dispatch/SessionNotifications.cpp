/*
 * Turns the loss of a stream into messages for the dispatcher, stamped with the stream's
 * generation, so that the reporting thread neither tears anything down itself nor waits for it to
 * happen.
 */
#include "renderer/dispatch/SessionNotifications.h"

#include "renderer/dispatch/Dispatcher.h"
#include "renderer/trace/Trace.h"

namespace dravel {

CSessionNotifications::CSessionNotifications(CDispatcher* dispatcher, uint64_t generation)
    : m_dispatcher(dispatcher), m_generation(generation)
{
}

void CSessionNotifications::OnSessionDisconnected(DisconnectReason reason)
{
    TracePoint(TraceLevel::Warning, TraceUnit::Driver, "OnSessionDisconnected", static_cast<int64_t>(reason));
    if (m_dispatcher == nullptr)
        return;
    switch (reason) {
    case DisconnectReason::DeviceRemoval:
        // The order matters: handling EXIT tears the driver down and lets go of the host's
        // callbacks, so the host has to be told first.
        m_dispatcher->Post(CDispatcher::WM_RENDERER_DEVICE_REMOVED, m_generation);
        m_dispatcher->Post(CDispatcher::WM_RENDERER_STOP, m_generation);
        m_dispatcher->Post(CDispatcher::WM_RENDERER_EXIT, m_generation);
        break;
    case DisconnectReason::FormatChanged:
        break;
    case DisconnectReason::ServerShutdown:
    case DisconnectReason::SessionLogoff:
    case DisconnectReason::SessionDisconnected:
    case DisconnectReason::ExclusiveModeOverride:
        m_dispatcher->Post(CDispatcher::WM_RENDERER_STOP, m_generation);
        break;
    }
}

void CSessionNotifications::OnStreamFailed()
{
    TracePoint(TraceLevel::Warning, TraceUnit::Driver, "OnStreamFailed");
    // No STOP or EXIT follows here, so the driver stays set up until the host acts on the message.
    if (m_dispatcher != nullptr)
        m_dispatcher->Post(CDispatcher::WM_RENDERER_DEVICE_REMOVED, m_generation);
}

}  // namespace dravel
