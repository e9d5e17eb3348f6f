/*
 * Serves reads and seeks from an open file or a memory image, as selected by the mode that the two
 * open calls set. Both sources share one 64-bit cursor kept in the object; file reads pass it to
 * pread, so the descriptor's own offset plays no part. A file read may come back short, while an
 * image read that doesn't fit fails whole and leaves the cursor where it was.
 */
#include "plugins/dsd/ByteReader.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>

namespace morrow {

ByteReader::~ByteReader()
{
    Close();
}

bool ByteReader::OpenFile(const std::string& path)
{
    // Closing first means a failed open leaves mode None, not the previous source.
    Close();
    if (!m_file.Open(path))
        return false;
    m_size = m_file.Size();
    m_position = 0;
    m_mode = Mode::File;
    return true;
}

void ByteReader::OpenImage(const uint8_t* image, uint64_t size)
{
    Close();
    m_image = image;
    m_size = size;
    m_position = 0;
    m_mode = Mode::Memory;
}

void ByteReader::Close()
{
    m_file.Close();
    m_image = nullptr;
    m_size = 0;
    m_position = 0;
    m_mode = Mode::None;
}

ByteReader::Result ByteReader::ReadBytes(uint64_t n, void* buffer, uint64_t* read)
{
    if (buffer == nullptr || n == 0 || read == nullptr)
        return BadCall;
    *read = 0;
    switch (m_mode) {
    case Mode::File: {
        if (!m_file.IsOpen())
            return NoSource;
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t got = 0;
        while (got < n) {
            // pread takes a signed off_t; stopping here keeps the cast below from going out of
            // range.
            if (m_position + got > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
                break;
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n - got, 1u << 30));
            const ssize_t r = ::pread(m_file.Fd(), out + got, chunk, static_cast<off_t>(m_position + got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                // An error after some bytes have arrived ends the call as a short read, so those
                // bytes are not lost.
                if (got == 0)
                    return ReadFailed;
                break;
            }
            if (r == 0)
                break;
            got += static_cast<uint64_t>(r);
        }
        if (got == 0)
            return EndOfFile;
        m_position += got;
        *read = got;
        return Done;
    }
    case Mode::Memory:
        if (m_image == nullptr)
            return NoSource;
        if (m_position >= m_size)
            return CursorOutside;
        // The check above keeps this subtraction from wrapping, whereas m_position + n could
        // overflow.
        if (n > m_size - m_position)
            return PastEnd;
        std::memcpy(buffer, m_image + m_position, static_cast<size_t>(n));
        m_position += n;
        *read = n;
        return Done;
    case Mode::None:
        return NoSource;
    }
    return BadMode;
}

ByteReader::Result ByteReader::ReadExact(uint64_t n, void* buffer)
{
    uint64_t read = 0;
    const Result r = ReadBytes(n, buffer, &read);
    if (r != Done)
        return r;
    // A short read has already moved the cursor, so a caller that carries on after EndOfFile must
    // seek first.
    return read == n ? Done : EndOfFile;
}

ByteReader::Result ByteReader::SeekAbsolute(uint64_t offset)
{
    switch (m_mode) {
    case Mode::File:
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return SeekFailed;
        // Offsets beyond the file's end are accepted here; the next read finds no bytes and
        // answers EndOfFile.
        m_position = offset;
        return Done;
    case Mode::Memory:
        if (m_image == nullptr)
            return NoSource;
        if (offset > m_size)
            return PastEnd;
        m_position = offset;
        return Done;
    case Mode::None:
        return NoSource;
    }
    return BadMode;
}

ByteReader::Result ByteReader::SeekRelative(uint64_t offset)
{
    if (offset > std::numeric_limits<uint64_t>::max() - m_position)
        return m_mode == Mode::Memory ? PastEnd : SeekFailed;
    return SeekAbsolute(m_position + offset);
}

}  // namespace morrow
