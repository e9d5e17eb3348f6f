/*
 * Appends integers of either byte order, text and raw bytes to one growing vector, which Take
 * moves out to the caller.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Builds binary fixtures field by field.
class ByteWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void LE16(uint16_t v) { Put(v, 2, false); }
    void LE32(uint32_t v) { Put(v, 4, false); }
    void LE64(uint64_t v) { Put(v, 8, false); }
    void BE16(uint16_t v) { Put(v, 2, true); }
    void BE32(uint32_t v) { Put(v, 4, true); }
    void BE64(uint64_t v) { Put(v, 8, true); }
    // Four bytes of seven bits each, high group first, top bit clear: 257 gives 00 00 02 01. Bits
    // above the low 28 are dropped.
    void Syncsafe(uint32_t v)
    {
        for (int shift = 21; shift >= 0; shift -= 7)
            U8(static_cast<uint8_t>((v >> shift) & 0x7F));
    }
    void Text(const std::string& s) { m_bytes.insert(m_bytes.end(), s.begin(), s.end()); }
    void Append(const std::vector<uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }

    size_t Size() const { return m_bytes.size(); }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    void Put(uint64_t v, int n, bool bigEndian)
    {
        // For 0x1234 and n = 2 the big-endian shifts are 8, 0 and the little-endian ones 0, 8.
        for (int i = 0; i < n; ++i) {
            const int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
            m_bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }

    std::vector<uint8_t> m_bytes;
};

}  // namespace testsupport
