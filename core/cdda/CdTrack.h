#pragma once

#include <cstdint>
#include <string>

namespace cdda {

// One audio track of a disc, in sectors (1/75 s).
struct CdTrack {
    uint32_t nDataSize = 0;     // the track's bytes: sectors x 2352
    std::string szTitle;        // "CD Track %02d" with the track's position in the table of contents
    uint32_t nLength = 0;       // sectors
    uint32_t nStartSector = 0;  // logical block address of the first sector
    uint32_t nEndSector = 0;    // logical block address of the last sector, inclusive
};

}  // namespace cdda
