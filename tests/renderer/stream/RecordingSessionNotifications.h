#pragma once

#include <cstdint>
#include <vector>

#include "renderer/dispatch/SessionNotifications.h"

namespace streamtest {

// What the render thread reported through CSessionNotifications. This test
// program links its own CSessionNotifications (RecordingSessionNotifications
// .cpp), which records instead of posting to the dispatcher.
struct SessionReport {
    dravel::CDispatcher* dispatcher;
    uint64_t generation;
    dravel::DisconnectReason reason;
};

// What OnSessionDisconnected reported.
std::vector<SessionReport> SessionReports();
// The generations of the streams OnStreamFailed reported.
std::vector<uint64_t> StreamFailureReports();
// Forgets both.
void ClearSessionReports();

}  // namespace streamtest
