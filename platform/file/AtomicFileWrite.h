#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces the file at path by bytes, atomically: the bytes go to a fresh
// temporary file in the same folder, are flushed to the disk and the
// temporary file is renamed over the target. Readers see either the old file
// or the new one, never a part. When path is a symbolic link the file it
// points to is replaced and the link stays. A new file is readable by its
// owner only; an existing file keeps its permission bits. On failure the
// target is untouched and no temporary file stays behind.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same; on failure error holds the system's reason.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::error_code& error);

}  // namespace platform
