#pragma once

#include <array>
#include <cstdint>

// SCSI command blocks of the Multimedia Commands that the CD source sends.
namespace cdda {

inline constexpr uint8_t kOpReadToc = 0x43;
inline constexpr uint8_t kOpReadCd = 0xBE;
inline constexpr uint8_t kOpSetCdSpeed = 0xBB;

using ReadTocCommand = std::array<uint8_t, 10>;
using ReadCdCommand = std::array<uint8_t, 12>;
using SetCdSpeedCommand = std::array<uint8_t, 12>;

// READ TOC, format 0 (table of contents), addresses as logical block
// addresses, from track 1, with the given allocation length.
ReadTocCommand MakeReadTocCommand(uint16_t allocationLength);

// READ CD of count sectors from lba, any sector type, user data only (the
// 2352 bytes of an audio sector).
ReadCdCommand MakeReadCdCommand(uint32_t lba, uint8_t count);

// SET CD SPEED with read and write speed in kB/s and the default rotation
// control.
SetCdSpeedCommand MakeSetCdSpeedCommand(uint16_t readKBps, uint16_t writeKBps);

}  // namespace cdda
