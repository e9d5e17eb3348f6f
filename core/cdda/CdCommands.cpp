#include "core/cdda/CdCommands.h"

namespace cdda {

ReadTocCommand MakeReadTocCommand(uint16_t allocationLength)
{
    return {kOpReadToc,
            0x00,  // MSF bit clear: logical block addresses
            0x00,  // format 0
            0x00, 0x00, 0x00,
            0x01,  // starting track
            static_cast<uint8_t>(allocationLength >> 8),
            static_cast<uint8_t>(allocationLength),
            0x00};
}

ReadCdCommand MakeReadCdCommand(uint32_t lba, uint8_t count)
{
    return {kOpReadCd,
            0x00,  // any sector type
            static_cast<uint8_t>(lba >> 24),
            static_cast<uint8_t>(lba >> 16),
            static_cast<uint8_t>(lba >> 8),
            static_cast<uint8_t>(lba),
            0x00, 0x00, count,
            0x10,  // user data
            0x00, 0x00};
}

SetCdSpeedCommand MakeSetCdSpeedCommand(uint16_t readKBps, uint16_t writeKBps)
{
    return {kOpSetCdSpeed,
            0x00,  // default rotation control
            static_cast<uint8_t>(readKBps >> 8),
            static_cast<uint8_t>(readKBps),
            static_cast<uint8_t>(writeKBps >> 8),
            static_cast<uint8_t>(writeKBps),
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace cdda
