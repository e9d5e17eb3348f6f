#pragma once

#include <cstdint>

namespace dravel {

class CDispatcher;

// Why a stream was lost.
enum class DisconnectReason : int {
    DeviceRemoval = 0,
    ServerShutdown = 1,
    FormatChanged = 2,
    SessionLogoff = 3,
    SessionDisconnected = 4,
    ExclusiveModeOverride = 5,
};

// The render thread's report of a lost stream: turned into messages for the
// dispatcher, posted and never waited for. Each object belongs to one stream
// (its generation); the dispatcher ignores what concerns a stream that has
// since been replaced.
class CSessionNotifications {
public:
    CSessionNotifications(CDispatcher* dispatcher, uint64_t generation);

    void OnSessionDisconnected(DisconnectReason reason);
    // The stream failed of itself (it could not be opened or started, or a
    // write failed), its failure noted in the driver record: the host is
    // told, as of a removed device, with the stream's words for it.
    void OnStreamFailed();

private:
    CDispatcher* m_dispatcher;
    uint64_t m_generation;
};

}  // namespace dravel
