/*
 * Reads a bounded part of a file by position, directly or through a sliding buffer. FileStretch
 * turns a position in the stretch into a file offset and keeps no read position of its own.
 * StretchWindow answers from its buffer while it can and otherwise refills it through
 * FileStretch::Read.
 */
#include "core/mp3/FileStretch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace mp3 {
namespace {

// The most one At call can return, so need has to stay within it.
constexpr size_t kWindowBytes = 64 * 1024;

}  // namespace

FileStretch::FileStretch(platform::RegularFile file, uint64_t offset, uint64_t size)
    : m_file(std::move(file)), m_offset(offset), m_size(size)
{
}

size_t FileStretch::Read(uint64_t pos, std::span<uint8_t> out) const
{
    // The second test also keeps m_size - pos below from wrapping.
    if (!m_file.IsOpen() || pos >= m_size)
        return 0;
    const uint64_t want = std::min<uint64_t>(out.size(), m_size - pos);
    // pread takes the offset as a signed off_t.
    if (m_offset + pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return 0;
    size_t done = 0;
    // pread may return less than asked for, so the loop goes on until a 0 or an error.
    while (done < want) {
        const ssize_t got = ::pread(m_file.Fd(), out.data() + done, static_cast<size_t>(want - done),
                                    static_cast<off_t>(m_offset + pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // failed, or the file ends here now
        done += static_cast<size_t>(got);
    }
    return done;
}

StretchWindow::StretchWindow(const FileStretch& stretch) : m_stretch(stretch), m_buffer(kWindowBytes) {}

std::span<const uint8_t> StretchWindow::At(uint64_t pos, size_t need)
{
    // A pos just behind the last buffered byte still counts as inside, with nothing held.
    const bool inside = pos >= m_start && pos - m_start <= m_filled;
    // With 65536 bytes buffered from 0, a look at 65534 for 4 bytes holds 2 and refills from
    // 65534, unless the stretch ends at 65536.
    const size_t held = inside ? m_filled - static_cast<size_t>(pos - m_start) : 0;
    // Fewer bytes than asked for are enough when the stretch ends with them.
    if (!inside || (held < need && m_start + m_filled < m_stretch.Size())) {
        m_start = pos;
        m_filled = m_stretch.Read(pos, m_buffer);
        return std::span<const uint8_t>(m_buffer.data(), m_filled);
    }
    return std::span<const uint8_t>(m_buffer.data() + (pos - m_start), held);
}

}  // namespace mp3
