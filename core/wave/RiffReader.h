#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes/ByteOrder.h"
#include "platform/file/RegularFile.h"

namespace wave {

// A chunk id as it lies in the file: four bytes, the first in the low byte.
constexpr uint32_t FourCC(const char (&id)[5])
{
    return platform::LoadLE32(id);
}

// One chunk of a RIFF file. A chunk is always seen inside a parent (the file
// itself for the RIFF chunk): its readable data ends where the declared size
// ends, but never past the end of the parent's data, which itself never lies
// past the end of the file.
struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;        // as declared in the header
    uint32_t formType = 0;    // list type of a RIFF or LIST chunk; 0 for others
    uint64_t dataOffset = 0;  // file offset of the first data byte
    uint64_t dataEnd = 0;     // file offset just past the readable data
    uint64_t nextOffset = 0;  // where the next chunk of the parent starts (past the pad byte)

    uint64_t Available() const { return dataEnd - dataOffset; }
    // The whole declared size lies inside the parent and the file.
    bool Complete() const { return Available() == size; }
};

// Reads the chunk structure of a RIFF file: descends into the RIFF chunk,
// finds chunks by id inside a parent, steps from chunk to chunk honouring the
// pad byte after odd sizes, and reads data only within a chunk. Offsets are
// 64-bit. Nothing here trusts a size: every read is bounded by the chunk, its
// parent and the file.
class RiffReader {
public:
    RiffReader() = default;
    ~RiffReader();
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    // Opens a regular file read-only (the path in UTF-8), without waiting on
    // a name that is none. A file already open is closed first. False when it
    // cannot be opened or is not a regular file.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    uint64_t FileSize() const { return m_fileSize; }

    // The chunk at the start of the file when its id is "RIFF"; formType
    // holds its form type ("WAVE").
    bool DescendRiff(RiffChunk& riff) const;

    // The first chunk inside a parent (after the list type of RIFF and LIST).
    bool FirstChunk(const RiffChunk& parent, RiffChunk& child) const;
    // The chunk after current inside the same parent.
    bool NextChunk(const RiffChunk& parent, const RiffChunk& current, RiffChunk& next) const;
    // The first chunk with the id inside a parent.
    bool FindChunk(const RiffChunk& parent, uint32_t id, RiffChunk& child) const;
    // The first LIST chunk of the list type inside a parent.
    bool FindList(const RiffChunk& parent, uint32_t listType, RiffChunk& list) const;

    // Reads up to size bytes of a chunk's data, starting offset bytes into it,
    // never past its readable end. The number of bytes read, or -1 when the
    // system read fails.
    int64_t Read(const RiffChunk& chunk, uint64_t offset, void* buffer, size_t size) const;

private:
    bool ChunkAt(const RiffChunk& parent, uint64_t offset, RiffChunk& child) const;
    int64_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

    platform::RegularFile m_file;
    uint64_t m_fileSize = 0;
};

}  // namespace wave
