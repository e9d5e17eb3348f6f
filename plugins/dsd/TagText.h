#pragma once

#include <cstdint>
#include <vector>

namespace morrow {

// A tag text as the file holds it, with the encoding code handed out beside
// it. The stored bytes end in two zero bytes; empty means no text.
struct TagText {
    uint8_t encoding = 0;
    std::vector<uint8_t> bytes;

    bool Empty() const { return bytes.empty(); }
    void Clear()
    {
        encoding = 0;
        bytes.clear();
    }
};

// Stores n text bytes and their encoding. The first text of an open wins.
// Results: 0 stored, -1 nothing to store, -2 already holds a text,
// -3 out of memory.
int SetTagText(const uint8_t* source, uint64_t n, uint8_t encoding, TagText& tag);

}  // namespace morrow
