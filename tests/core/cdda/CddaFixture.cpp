/*
 * Turns data read from the fake drive back into sector addresses, so that tests compare lists of
 * numbers instead of bytes. ReadUntilNotOk calls a source's Read, hands each block to
 * SectorAddresses and frees it before the next read.
 */
#include "tests/core/cdda/CddaFixture.h"

#include <cstring>

#include "core/cdda/CdAudio.h"

namespace cddatest {

std::vector<uint32_t> SectorAddresses(const uint8_t* data, uint32_t size)
{
    std::vector<uint32_t> addresses;
    constexpr uint32_t words = cdda::kSectorBytes / 4;
    for (uint32_t at = 0; at < size; at += cdda::kSectorBytes) {
        // A tail shorter than a sector gives one kBadSector and ends the list.
        if (size - at < cdda::kSectorBytes) {
            addresses.push_back(kBadSector);
            break;
        }
        uint32_t first;
        std::memcpy(&first, data + at, 4);
        // The first word names the sector from bit 10 up; the rest must then agree with it, or the
        // sector counts as bad.
        const uint32_t lba = first >> 10;
        bool whole = true;
        for (uint32_t k = 0; k < words && whole; ++k) {
            uint32_t v;
            std::memcpy(&v, data + at + 4 * k, 4);
            whole = v == SectorWord(lba, k);
        }
        addresses.push_back(whole ? lba : kBadSector);
    }
    return addresses;
}

std::vector<uint32_t> Addresses(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v;
    // The counter has 64 bits so that a last of 0xFFFFFFFF still ends the loop.
    for (uint64_t a = first; a <= last; ++a)
        v.push_back(static_cast<uint32_t>(a));
    return v;
}

ReadRun ReadUntilNotOk(CMusicData& source, size_t maxReads)
{
    ReadRun run;
    while (run.reads < maxReads) {
        // Junk values show whether Read sets both: without data it must give null and size 0.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 12345;
        run.status = source.Read(&data, &size);
        ++run.reads;
        if (data != nullptr) {
            const auto addresses = SectorAddresses(data, size);
            run.blockSectors.push_back(static_cast<uint32_t>(addresses.size()));
            run.sectors.insert(run.sectors.end(), addresses.begin(), addresses.end());
            EXPECT_NE(source.FreeBuffer(data), 0);
        } else {
            EXPECT_EQ(size, 0u);
        }
        // Checked after the data, so a block that comes with the final status still counts.
        if (run.status != MUSICDATA_OK)
            break;
    }
    return run;
}

}  // namespace cddatest
