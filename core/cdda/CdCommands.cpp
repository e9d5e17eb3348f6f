#include "core/cdda/CdCommands.h"

#include "platform/bytes/ByteOrder.h"

namespace cdda {

ReadTocCommand MakeReadTocCommand(uint16_t allocationLength)
{
    ReadTocCommand command{kOpReadToc,
                           0x00,  // MSF bit clear: logical block addresses
                           0x00,  // format 0
                           0x00, 0x00, 0x00,
                           0x01};  // starting track
    platform::StoreBE16(&command[7], allocationLength);
    return command;
}

ReadCdCommand MakeReadCdCommand(uint32_t lba, uint8_t count)
{
    ReadCdCommand command{kOpReadCd,
                          0x00};  // any sector type
    platform::StoreBE32(&command[2], lba);
    command[8] = count;  // the transfer length's low byte
    command[9] = 0x10;   // user data
    return command;
}

SetCdSpeedCommand MakeSetCdSpeedCommand(uint16_t readKBps, uint16_t writeKBps)
{
    SetCdSpeedCommand command{kOpSetCdSpeed,
                              0x00};  // default rotation control
    platform::StoreBE16(&command[2], readKBps);
    platform::StoreBE16(&command[4], writeKBps);
    return command;
}

}  // namespace cdda
