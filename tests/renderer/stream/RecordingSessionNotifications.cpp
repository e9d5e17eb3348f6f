/*
 * Replaces the methods of CSessionNotifications with ones that store their arguments in global
 * lists for the tests to read. Reports come in on the thread under test while the test reads on
 * its own, so one mutex guards all the lists and the optional sample function. The lists outlive a
 * single test, so a test clears them before it starts a stream.
 */
#include "tests/renderer/stream/RecordingSessionNotifications.h"

#include <mutex>
#include <utility>

namespace streamtest {
namespace {

std::mutex g_lock;
std::vector<SessionReport> g_reports;
std::vector<uint64_t> g_failures;
std::function<bool()> g_sample;
std::vector<bool> g_samples;

// Under g_lock.
void Sample()
{
    // No sample is stored while no function is set, so the samples line up with the reports only
    // if it was set before the first one.
    if (g_sample)
        g_samples.push_back(g_sample());
}

}  // namespace

std::vector<SessionReport> SessionReports()
{
    std::lock_guard lock(g_lock);
    // Returns a copy made under the lock, so the caller can go through it while more reports
    // arrive.
    return g_reports;
}

std::vector<uint64_t> StreamFailureReports()
{
    std::lock_guard lock(g_lock);
    return g_failures;
}

void SampleAtEachReport(std::function<bool()> sample)
{
    std::lock_guard lock(g_lock);
    g_sample = std::move(sample);
}

std::vector<bool> SamplesAtReports()
{
    std::lock_guard lock(g_lock);
    return g_samples;
}

void ClearSessionReports()
{
    std::lock_guard lock(g_lock);
    g_reports.clear();
    g_failures.clear();
    g_sample = nullptr;
    g_samples.clear();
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
    // Runs before the report is stored, under the same lock, so a reader who sees the report also
    // finds its sample.
    streamtest::Sample();
    streamtest::g_reports.push_back({m_dispatcher, m_generation, reason});
}

void CSessionNotifications::OnStreamFailed()
{
    std::lock_guard lock(streamtest::g_lock);
    streamtest::Sample();
    streamtest::g_failures.push_back(m_generation);
}

}  // namespace dravel
