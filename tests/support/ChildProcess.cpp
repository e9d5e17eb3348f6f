/*
 * Runs a program in a forked child and gathers how it ended and what it printed. RunProgram sends
 * the child's output to two files in the given folder, polls until the child ends or the deadline
 * passes, and reads the files once the child is reaped. With files instead of pipes, a child with
 * much output does not block while the parent sleeps between polls.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/file/UniqueFd.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace testsupport {
namespace {

std::string ReadText(const std::filesystem::path& path)
{
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// Tests timedOut before exited, since a child killed at the limit also carries a signal, and this
// order names the cause rather than signal 9.
std::string ProgramRun::Describe() const
{
    std::string text;
    if (!started)
        text = "could not be started";
    else if (timedOut)
        text = "killed at the time limit";
    else if (exited)
        text = "exit code " + std::to_string(exitCode);
    else
        text = "ended by signal " + std::to_string(signal);
    return text + "\n--- standard output ---\n" + out + "--- standard error ---\n" + err;
}

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const ProgramOptions& options)
{
    // Numbers the runs of this process, so concurrent or repeated runs in one folder get separate
    // files: run1.out, run2.out and so on.
    static std::atomic<int> s_runs{0};
    const std::string stem = "run" + std::to_string(++s_runs);
    const auto outPath = folder / (stem + ".out");
    const auto errPath = folder / (stem + ".err");

    // Everything the child needs is made before the fork: between fork and
    // exec it may only make async-signal-safe calls.
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers refer to the strings' own storage, so args must not change or go away before
    // execve; the same holds for envp and env.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Leaves out inherited entries that the options set, so that an overridden name does not
        // reach the child with two values.
        if (options.environment.count(name) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProgramRun run;
    // Close-on-exec closes these descriptors in the program, while the dup2 copies at 0, 1 and 2
    // lack that flag and stay open.
    const platform::UniqueFd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const platform::UniqueFd err(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const platform::UniqueFd nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (out.Get() < 0 || err.Get() < 0 || nothing.Get() < 0)
        return run;
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};

    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
        // The program starts with SIGPIPE as the system gives it, whatever
        // this process did with it: its own handling is under test.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || dup2(nothing.Get(), 0) < 0 || dup2(out.Get(), 1) < 0 ||
            dup2(err.Get(), 2) < 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent. The parent sees
        // 127 for a failed execve and 126 for a failed setup.
        _exit(127);
    }
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            // status is still 0 here and would decode below as exit code 0, so clearing started is
            // what keeps Succeeded() false.
            run.started = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

std::filesystem::path FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH element stands for the current folder, as in a shell.
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace testsupport
