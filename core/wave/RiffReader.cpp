/*
 * Walks the chunk tree of a RIFF file and reads chunk data by absolute file offset. Every step to
 * a chunk ends in ChunkAt, which parses one 8-byte header and clamps the child to its parent, so
 * the bounds pass down level by level from the file size. The RiffChunk records carry the position
 * of a walk; the reader itself holds just the open file and its size. Open has to succeed first,
 * since ChunkAt and ReadAt fail on a closed file.
 */
#include "core/wave/RiffReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wave {
namespace {

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kList = FourCC("LIST");

bool HasListType(uint32_t id)
{
    return id == kRiff || id == kList;
}

// Where the chunks inside a parent begin: after the list type of RIFF and
// LIST chunks, at the data of any other.
uint64_t ChildrenBegin(const RiffChunk& parent)
{
    return parent.dataOffset + (HasListType(parent.id) ? 4 : 0);
}

}  // namespace

RiffReader::~RiffReader()
{
    Close();
}

bool RiffReader::Open(const std::string& path)
{
    Close();
    // An embedded NUL would end the name early in a C system call and could name another file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    if (!m_file.Open(path))
        return false;
    m_fileSize = m_file.Size();
    return true;
}

void RiffReader::Close()
{
    m_file.Close();
    m_fileSize = 0;
}

bool RiffReader::DescendRiff(RiffChunk& riff) const
{
    // The file itself is the parent of its RIFF chunk.
    RiffChunk file;
    file.dataEnd = m_fileSize;
    return ChunkAt(file, 0, riff) && riff.id == kRiff;
}

bool RiffReader::FirstChunk(const RiffChunk& parent, RiffChunk& child) const
{
    return ChunkAt(parent, ChildrenBegin(parent), child);
}

bool RiffReader::NextChunk(const RiffChunk& parent, const RiffChunk& current, RiffChunk& next) const
{
    return ChunkAt(parent, current.nextOffset, next);
}

bool RiffReader::FindChunk(const RiffChunk& parent, uint32_t id, RiffChunk& child) const
{
    RiffChunk chunk;
    // One record can be both current and next: the offset is passed by value and ChunkAt writes
    // the child last. Each step moves on by at least the 8 header bytes, so the loop ends.
    for (bool found = FirstChunk(parent, chunk); found; found = NextChunk(parent, chunk, chunk)) {
        if (chunk.id == id) {
            child = chunk;
            return true;
        }
    }
    return false;
}

bool RiffReader::FindList(const RiffChunk& parent, uint32_t listType, RiffChunk& list) const
{
    RiffChunk chunk;
    for (bool found = FirstChunk(parent, chunk); found; found = NextChunk(parent, chunk, chunk)) {
        if (chunk.id == kList && chunk.formType == listType) {
            list = chunk;
            return true;
        }
    }
    return false;
}

int64_t RiffReader::Read(const RiffChunk& chunk, uint64_t offset, void* buffer, size_t size) const
{
    // Tested before the subtraction below, which would wrap for an offset past the end.
    if (offset >= chunk.Available())
        return 0;
    const uint64_t n = std::min<uint64_t>(size, chunk.Available() - offset);
    return ReadAt(chunk.dataOffset + offset, buffer, static_cast<size_t>(n));
}

bool RiffReader::ChunkAt(const RiffChunk& parent, uint64_t offset, RiffChunk& child) const
{
    // The header must lie wholly inside the parent; offsets past the parent
    // (a pad byte or a size that ran over it) end the walk.
    if (!m_file.IsOpen() || offset < ChildrenBegin(parent) || offset > parent.dataEnd || parent.dataEnd - offset < 8)
        return false;
    uint8_t header[8];
    if (ReadAt(offset, header, sizeof header) != static_cast<int64_t>(sizeof header))
        return false;

    RiffChunk chunk;
    chunk.id = platform::LoadLE32(header);
    chunk.size = platform::LoadLE32(header + 4);
    chunk.dataOffset = offset + 8;
    const uint64_t declaredEnd = chunk.dataOffset + chunk.size;
    chunk.dataEnd = std::min(declaredEnd, parent.dataEnd);
    // Built from the declared size, not the clamped end, so a chunk that overruns its parent ends
    // the walk. Data at 20 with size 5 ends at 25, and the next chunk starts at 26.
    chunk.nextOffset = declaredEnd + (chunk.size & 1);
    if (HasListType(chunk.id)) {
        uint8_t type[4];
        if (chunk.Available() < 4 || ReadAt(chunk.dataOffset, type, sizeof type) != 4)
            chunk.formType = 0;
        else
            chunk.formType = platform::LoadLE32(type);
    }
    child = chunk;
    return true;
}

int64_t RiffReader::ReadAt(uint64_t offset, void* buffer, size_t size) const
{
    if (!m_file.IsOpen())
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // pread may deliver less than asked, so it is repeated until the buffer is full or the file
    // ends; a short count is no error here.
    while (done < size) {
        const ssize_t n = ::pread(m_file.Fd(), out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;  // the file ends here
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

}  // namespace wave
