#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mp3 {

// A read-only private mapping of the start of an open file, unmapped when
// the object goes. Pages are read in only where the bytes are looked at, so
// a glance at the head of a file of any size costs a few pages.
//
// A file cut short while it is mapped makes a read past its new end fault
// (SIGBUS): a mapping serves a short look while a file is opened, never the
// reads of a file being played.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the first size bytes of the file open as fd, unmapping any
    // mapping held first. False, errno set, when the system refuses; a size
    // of 0 maps nothing and succeeds with no bytes.
    bool Map(int fd, uint64_t size);
    void Unmap();

    std::span<const uint8_t> Bytes() const { return {static_cast<const uint8_t*>(m_address), m_size}; }

private:
    void* m_address = nullptr;
    size_t m_size = 0;
};

}  // namespace mp3
