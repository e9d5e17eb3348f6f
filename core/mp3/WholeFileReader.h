#pragma once

#include <cstdint>
#include <string>

#include "PageBlock.h"

namespace mp3 {

// A whole file read into page memory.
struct WholeFile {
    PageBlock bytes;
    uint64_t size = 0;
};

// Reads the file at path (UTF-16) into page memory. Status 0,
// MUSICDATA_ERR_OPEN (missing, not a regular file, not readable),
// MUSICDATA_ERR_TOO_LARGE (4,294,967,295 bytes or more), MUSICDATA_ERR_MEMORY
// or MUSICDATA_ERR_READ. An empty file gives no block and size 0.
int32_t ReadWholeFile(const std::u16string& path, WholeFile& out);

}  // namespace mp3
