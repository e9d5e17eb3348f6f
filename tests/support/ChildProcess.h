#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// How a program run by RunProgram ended.
struct ProgramRun {
    bool started = false;   // the program could be started at all
    bool timedOut = false;  // killed at the time limit
    bool exited = false;    // ended by exit (else by a signal)
    int exitCode = -1;
    int signal = 0;
    std::string out;  // what it wrote to standard output
    std::string err;  // and to standard error

    bool Succeeded() const { return started && !timedOut && exited && exitCode == 0; }
    std::string Describe() const;
};

struct ProgramOptions {
    // Set in the child's environment over what this process has.
    std::map<std::string, std::string> environment;
    std::chrono::milliseconds timeLimit{60000};
    // The largest file the child may write; a write past it fails (SIGXFSZ
    // is ignored) instead of filling the disk.
    unsigned long long fileSizeLimit = 256ull << 20;
};

// Runs program with the arguments as a child process (no shell), its output
// going to files in folder; kills it at the time limit. It starts with
// SIGPIPE at the system's default (ending the process).
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const ProgramOptions& options = {});

// The first path of program on PATH, or empty.
std::filesystem::path FindOnPath(const std::string& program);

}  // namespace testsupport
