/*
 * Rates device names by scored regular expressions and filters lists of names by the result.
 */
#include "core/output/DeviceNameMatcher.h"

#include <algorithm>
#include <regex>

void CAsioDeviceNameMatcher::AddPattern(const std::string& pattern, int score)
{
    // A score of 150 is kept as 100 and -5 as 0; a pattern at 0 never gets a name through
    // FilterNames.
    m_entries.push_back({pattern, std::clamp(score, 0, 100)});
}

int CAsioDeviceNameMatcher::Match(const std::string& name) const
{
    int best = 0;
    for (const Entry& entry : m_entries) {
        try {
            // Compiled on each call, so a malformed pattern shows up only here and the other
            // entries still count.
            const std::regex re(entry.pattern, std::regex::ECMAScript);
            if (std::regex_match(name, re))
                best = std::max(best, entry.score);
        } catch (const std::regex_error&) {
            // A pattern that does not compile matches nothing.
        }
    }
    return best;
}

std::vector<std::string> CAsioDeviceNameMatcher::FilterNames(const std::vector<std::string>& names) const
{
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
                 [this](const std::string& n) { return Match(n) > 0; });
    return kept;
}

std::unique_ptr<CAsioDeviceNameMatcher> CreateDefaultDeviceNameMatcher()
{
    auto matcher = std::make_unique<CAsioDeviceNameMatcher>();
    // Case matters: "zarn" in lower case scores 0.
    matcher->AddPattern("^.*Zarn.*$", 100);
    return matcher;
}
