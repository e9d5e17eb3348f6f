/*
 * Owns one read-only mapping of the head of a file, where a null address with size 0 stands for
 * holding nothing.
 */
#include "core/mp3/FileMapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace mp3 {

FileMapping::~FileMapping()
{
    Unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept
{
    // Without this test a self-move would unmap the bytes before taking them over.
    if (this != &other) {
        Unmap();
        m_address = std::exchange(other.m_address, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool FileMapping::Map(int fd, uint64_t size)
{
    Unmap();
    if (size == 0)
        return true;
    // Where size_t has 32 bits, the cast below would cut a larger size and map too little.
    if (size > std::numeric_limits<size_t>::max()) {
        errno = ENOMEM;
        return false;
    }
    void* address = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED)
        return false;
    // Set only after success, so a refused Map leaves the object empty.
    m_address = address;
    m_size = static_cast<size_t>(size);
    return true;
}

void FileMapping::Unmap()
{
    if (m_address != nullptr)
        ::munmap(m_address, m_size);
    m_address = nullptr;
    m_size = 0;
}

}  // namespace mp3
