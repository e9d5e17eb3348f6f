#pragma once

#include <cstdint>
#include <functional>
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
// Called inside every report of either kind, on the reporting thread, as it
// is recorded: what the test wants to know at that moment. It runs under the
// recorder's lock, so it must not ask for the reports.
void SampleAtEachReport(std::function<bool()> sample);
// What the sample said at each report, in the order they came.
std::vector<bool> SamplesAtReports();
// Forgets the reports and the samples, and the sample itself.
void ClearSessionReports();

}  // namespace streamtest
