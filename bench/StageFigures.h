#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The CPU milliseconds per second of audio of one playbench run: each stage
// as its "cpu ms per audio second by stage" line names them, in its order,
// and the whole process.
struct StageFigures {
    std::vector<std::pair<std::string, double>> stages;
    double total = 0;

    // "read X feed X ... total X".
    std::string Text() const;
};

// The figures in playbench's standard output; none when the stage line, the
// "cpu seconds" line or the "audio seconds" line is missing, empty or not
// made of numbers.
std::optional<StageFigures> ReadStageFigures(const std::string& out);

// The median of each stage and of the total over runs of the same stages
// (the mean of the middle two of an even count).
StageFigures MedianFigures(const std::vector<StageFigures>& runs);
