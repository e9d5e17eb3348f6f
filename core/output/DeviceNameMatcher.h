#pragma once

#include <memory>
#include <string>
#include <vector>

// Scores device names by an ordered list of regular expressions: a name
// scores the best score among the patterns that match it whole.
class CAsioDeviceNameMatcher {
public:
    virtual ~CAsioDeviceNameMatcher() = default;

    // Appends an ECMAScript pattern; the score is clamped to 0..100.
    void AddPattern(const std::string& pattern, int score);
    // 0 for an empty list or when no pattern matches the whole name.
    int Match(const std::string& name) const;
    // The names that score above 0, in their order.
    std::vector<std::string> FilterNames(const std::vector<std::string>& names) const;

private:
    struct Entry {
        std::string pattern;
        int score;
    };
    std::vector<Entry> m_entries;
};

// The matcher of the maker's drivers: "^.*Zarn.*$" at 100.
std::unique_ptr<CAsioDeviceNameMatcher> CreateDefaultDeviceNameMatcher();
