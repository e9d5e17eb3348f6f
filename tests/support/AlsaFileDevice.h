#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// The body of an ALSA PCM definition (what follows "pcm.<name> " or the
// arguments of one) that writes every frame it is given, unchanged, to a
// file: a "file" PCM over a "null" one, in raw format.
std::string AlsaFilePcmBody(const std::filesystem::path& file);

// A whole definition "pcm.<name> { ... }" of such a PCM.
std::string AlsaFilePcm(const std::string& name, const std::filesystem::path& file);

// A file device takes frames as fast as they come: a run that goes wrong
// must not fill the disk. Caps the size of every file this process writes
// (a write past the cap fails instead of killing the process). Async-signal
// safe, so a child may call it between fork and exec.
void LimitWrittenFileSize(uint64_t bytes = uint64_t{256} << 20);

}  // namespace testsupport
