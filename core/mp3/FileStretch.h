#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/file/RegularFile.h"

namespace mp3 {

// A stretch of an open file (the MPEG data between its tags), read piece by
// piece with pread into the caller's memory. Nothing of it is held, and a
// file that shrinks while it is read only reads short: the bytes gone count
// as the end of the data.
class FileStretch {
public:
    FileStretch() = default;
    // The size bytes of the file from offset; the file is kept open.
    FileStretch(platform::RegularFile file, uint64_t offset, uint64_t size);

    bool IsOpen() const { return m_file.IsOpen(); }
    uint64_t Size() const { return m_size; }

    // Copies up to out.size() bytes from pos in the stretch and returns how
    // many: fewer at the stretch's end, and none past it, past the file's
    // present end or when a read fails.
    size_t Read(uint64_t pos, std::span<uint8_t> out) const;

private:
    platform::RegularFile m_file;
    uint64_t m_offset = 0;
    uint64_t m_size = 0;
};

// A window onto a stretch for short looks that move forward through it (a
// walk over frame headers): a buffer refilled by one read whenever a look
// reaches past it.
class StretchWindow {
public:
    explicit StretchWindow(const FileStretch& stretch);

    // The bytes of the stretch from pos on, at least need of them unless the
    // stretch (or the file) ends sooner; valid until the next call.
    std::span<const uint8_t> At(uint64_t pos, size_t need);

private:
    const FileStretch& m_stretch;
    std::vector<uint8_t> m_buffer;
    uint64_t m_start = 0;  // where in the stretch the buffer starts
    size_t m_filled = 0;   // bytes of the buffer read
};

}  // namespace mp3
