#include "tests/renderer/stream/RecordingSessionNotifications.h"

#include <mutex>

namespace streamtest {
namespace {

std::mutex g_lock;
std::vector<SessionReport> g_reports;
std::vector<uint64_t> g_failures;

}  // namespace

std::vector<SessionReport> SessionReports()
{
    std::lock_guard lock(g_lock);
    return g_reports;
}

std::vector<uint64_t> StreamFailureReports()
{
    std::lock_guard lock(g_lock);
    return g_failures;
}

void ClearSessionReports()
{
    std::lock_guard lock(g_lock);
    g_reports.clear();
    g_failures.clear();
}

}  // namespace streamtest

namespace dravel {

CSessionNotifications::CSessionNotifications(CDispatcher* dispatcher, uint64_t generation)
    : m_dispatcher(dispatcher), m_generation(generation)
{
}

void CSessionNotifications::OnSessionDisconnected(DisconnectReason reason)
{
    std::lock_guard lock(streamtest::g_lock);
    streamtest::g_reports.push_back({m_dispatcher, m_generation, reason});
}

void CSessionNotifications::OnStreamFailed()
{
    std::lock_guard lock(streamtest::g_lock);
    streamtest::g_failures.push_back(m_generation);
}

}  // namespace dravel
