#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The outcome of reading a whole file.
struct FileContent {
    enum class Status {
        Read,     // the file was read; bytes holds it
        Missing,  // no file at the path (or a folder on the way is missing)
        Failed,   // something is there but could not be read as a regular file
    };
    Status status = Status::Missing;
    std::string bytes;
};

// Reads a whole regular file. Folders, devices and pipes are refused without
// blocking on them.
FileContent ReadWholeFile(const std::filesystem::path& path);

}  // namespace platform
