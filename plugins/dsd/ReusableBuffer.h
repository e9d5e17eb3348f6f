#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace morrow {

// Bytes a reader fills whole again and again: resizing keeps the memory
// when it is large enough and never clears it, so a block of the usual size
// costs no allocation and no pass of zeros before it is written.
class ReusableBuffer {
public:
    ReusableBuffer() = default;
    ReusableBuffer(ReusableBuffer&& other) noexcept
        : m_bytes(std::move(other.m_bytes)),
          m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    ReusableBuffer& operator=(ReusableBuffer&& other) noexcept
    {
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }

    // Makes the buffer size bytes long, its contents unspecified. False (and
    // empty) when memory ran out.
    bool Resize(std::size_t size) noexcept
    {
        if (size > m_capacity) {
            m_bytes.reset();
            m_capacity = 0;
            try {
                m_bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
            } catch (const std::bad_alloc&) {
                m_size = 0;
                return false;
            }
            m_capacity = size;
        }
        m_size = size;
        return true;
    }
    // Empties the buffer; the memory goes back when it is larger than keep.
    void Clear(std::size_t keep = 0) noexcept
    {
        m_size = 0;
        if (m_capacity > keep) {
            m_bytes.reset();
            m_capacity = 0;
        }
    }
    uint8_t* data() noexcept { return m_bytes.get(); }
    const uint8_t* data() const noexcept { return m_bytes.get(); }
    std::size_t size() const noexcept { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace morrow
