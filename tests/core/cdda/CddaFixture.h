#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cdda/MusicDataCDDA.h"
#include "tests/core/cdda/FakeCdDrive.h"

namespace cddatest {

inline constexpr uint32_t kBadSector = 0xFFFFFFFF;

// Three audio tracks at 0, 15000 and 30000, lead-out at 31000.
inline const std::vector<FakeTrack> kThreeTracks{{0}, {15000}, {30000}};
inline constexpr uint32_t kThreeTracksLeadOut = 31000;

// The address of every sector in a block, kBadSector for one whose words do
// not all belong to one address in their places (or a partial sector).
std::vector<uint32_t> SectorAddresses(const uint8_t* data, uint32_t size);

// first, first + 1, ..., last.
std::vector<uint32_t> Addresses(uint32_t first, uint32_t last);

// What a run of Read calls delivered.
struct ReadRun {
    int32_t status = 0;                 // the answer that ended the run
    size_t reads = 0;                   // Read calls made
    std::vector<uint32_t> blockSectors;  // sectors of each block
    std::vector<uint32_t> sectors;       // addresses of all sectors delivered, in order
};

// Calls Read until it answers anything but 0 or maxReads calls are made;
// every block is checked and returned with FreeBuffer.
ReadRun ReadUntilNotOk(CMusicData& source, size_t maxReads = 1000);

// A source on a fake drive at /dev/sr0 holding the three-track disc.
class CddaTest : public ::testing::Test {
protected:
    CddaTest() { drive.InsertDisc(kThreeTracks, kThreeTracksLeadOut); }

    std::unique_ptr<FakeCdDrive> m_owned = std::make_unique<FakeCdDrive>("/dev/sr0");
    FakeCdDrive& drive = *m_owned;
    CMusicDataCDDA source{std::move(m_owned)};
};

}  // namespace cddatest
