#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file/RegularFile.h"

namespace morrow {

// Reads bytes of a DSD file either from an open file or from a memory image
// that the caller keeps alive. Offsets and counts are 64-bit; every read is
// bounded by what the file or image holds.
class ByteReader {
public:
    enum Result : int {
        Done = 0,
        BadCall = 1,        // no buffer or a length of 0
        NoSource = 2,       // no open file or no image
        BadMode = 3,        // neither file nor memory
        ReadFailed = 4,     // the system read failed
        EndOfFile = 5,      // the system read delivered 0 bytes
        SeekFailed = 6,     // the target offset cannot be represented
        CursorOutside = 7,  // memory: the cursor lies outside the image
        PastEnd = 8,        // memory: the read or seek passes the end
    };

    enum class Mode { None, File, Memory };

    ByteReader() = default;
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Opens a regular file for reading (UTF-8 path), without waiting on a
    // name that is none. False when it cannot be opened or is no regular file.
    bool OpenFile(const std::string& path);
    // Reads from an image of size bytes.
    void OpenImage(const uint8_t* image, uint64_t size);
    void Close();

    Mode GetMode() const { return m_mode; }
    // Bytes the file (when opened) or the image holds.
    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }

    // Reads up to n bytes; a short read of at least one byte counts as done.
    Result ReadBytes(uint64_t n, void* buffer, uint64_t* read);
    // Reads exactly n bytes, or fails.
    Result ReadExact(uint64_t n, void* buffer);

    Result SeekAbsolute(uint64_t offset);
    Result SeekRelative(uint64_t offset);

private:
    Mode m_mode = Mode::None;
    platform::RegularFile m_file;
    const uint8_t* m_image = nullptr;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

}  // namespace morrow
