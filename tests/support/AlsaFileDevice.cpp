/*
 * Builds ALSA configuration text for a PCM that records to a file, and caps how large the files of
 * this process can grow.
 */
#include "tests/support/AlsaFileDevice.h"

#include <sys/resource.h>

#include <csignal>

namespace testsupport {

std::string AlsaFilePcmBody(const std::filesystem::path& file)
{
    return "  type file\n  slave { pcm { type null } }\n  file \"" + file.string() + "\"\n  format \"raw\"\n";
}

std::string AlsaFilePcm(const std::string& name, const std::filesystem::path& file)
{
    return "pcm." + name + " {\n" + AlsaFilePcmBody(file) + "}\n";
}

void LimitWrittenFileSize(uint64_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignored before the cap is set, so no write can meet the limit while SIGXFSZ is still fatal.
    sigaction(SIGXFSZ, &ignore, nullptr);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testsupport
