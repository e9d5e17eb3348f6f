/*
 * Turns playbench's printed output into numbers and condenses several runs into one set of
 * medians. ReadStageFigures picks out three lines by name and parses them strictly, giving nothing
 * rather than partial figures. MedianFigures then works stage by stage over the collected runs,
 * and Text formats either a single run or the medians.
 */
#include "bench/StageFigures.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

// The text after "name: " on playbench's line of that name.
std::optional<std::string> Figure(const std::string& out, const std::string& name)
{
    std::istringstream lines(out);
    // The name must open the line and be followed by a colon and a space; the first such line
    // wins.
    const std::string start = name + ": ";
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start))
            return line.substr(start.size());
    }
    return std::nullopt;
}

// The number a figure's text starts with; none when it starts with none.
std::optional<double> Number(const std::string& text)
{
    double value = 0;
    // from_chars skips no leading spaces and ignores what follows the number: "12.5 s" gives 12.5.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// Takes a copy because it sorts. The list must not be empty, or the even branch would index before
// its start. For 2, 5, 3 the result is 3; for 2, 3 it is 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

std::string StageFigures::Text() const
{
    std::string text;
    char figure[32];
    for (const auto& [name, ms] : stages) {
        std::snprintf(figure, sizeof figure, " %.3f ", ms);
        text += name + figure;
    }
    std::snprintf(figure, sizeof figure, "total %.3f", total);
    return text + figure;
}

std::optional<StageFigures> ReadStageFigures(const std::string& out)
{
    const auto line = Figure(out, "cpu ms per audio second by stage");
    const auto cpu = Figure(out, "cpu seconds");
    const auto audio = Figure(out, "audio seconds");
    if (!line || !cpu || !audio)
        return std::nullopt;

    StageFigures figures;
    std::istringstream words(*line);
    std::string name;
    double ms = 0;
    // Reads name and number in pairs. In "read 1.5 feed x" the x stops the loop short of the end,
    // so eof() stays false and the check below rejects the line.
    while (words >> name >> ms)
        figures.stages.emplace_back(name, ms);
    const std::optional<double> audioSeconds = Number(*audio);
    const std::optional<double> cpuSeconds = Number(*cpu);
    if (figures.stages.empty() || !words.eof() || !audioSeconds || !cpuSeconds || *audioSeconds <= 0)
        return std::nullopt;
    // Taken from the whole process's CPU time, not summed from the stages: 3 CPU seconds over 60
    // audio seconds give 50 ms.
    figures.total = 1000 * *cpuSeconds / *audioSeconds;
    return figures;
}

StageFigures MedianFigures(const std::vector<StageFigures>& runs)
{
    StageFigures median;
    if (runs.empty())
        return median;
    // Stages are matched by position and named after the first run; at() throws std::out_of_range
    // if a later run has fewer stages.
    for (size_t i = 0; i < runs.front().stages.size(); ++i) {
        std::vector<double> values;
        for (const StageFigures& run : runs)
            values.push_back(run.stages.at(i).second);
        median.stages.emplace_back(runs.front().stages[i].first, Median(values));
    }
    std::vector<double> totals;
    for (const StageFigures& run : runs)
        totals.push_back(run.total);
    // A median of its own, so it need not equal the sum of the stage medians.
    median.total = Median(totals);
    return median;
}
