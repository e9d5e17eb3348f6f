#pragma once

#include <cstdint>

// The records, codes and selectors of the published ASIO driver interface,
// with ASIO's "long" as a 32-bit integer. Used unchanged by the output
// engine, the drivers and the renderer library.

using ASIOError = int32_t;
using ASIOBool = int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = int32_t;
using ASIOIoFormatType = int32_t;

inline constexpr ASIOBool ASIOFalse = 0;
inline constexpr ASIOBool ASIOTrue = 1;

// Status codes.
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;  // answer of a supported future() call
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_SPNotAdvancing = -996;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;

// Sample types.
inline constexpr ASIOSampleType ASIOSTInt16MSB = 0;
inline constexpr ASIOSampleType ASIOSTInt24MSB = 1;
inline constexpr ASIOSampleType ASIOSTInt32MSB = 2;
inline constexpr ASIOSampleType ASIOSTFloat32MSB = 3;
inline constexpr ASIOSampleType ASIOSTFloat64MSB = 4;
inline constexpr ASIOSampleType ASIOSTInt32MSB16 = 8;
inline constexpr ASIOSampleType ASIOSTInt32MSB18 = 9;
inline constexpr ASIOSampleType ASIOSTInt32MSB20 = 10;
inline constexpr ASIOSampleType ASIOSTInt32MSB24 = 11;
inline constexpr ASIOSampleType ASIOSTInt16LSB = 16;
inline constexpr ASIOSampleType ASIOSTInt24LSB = 17;
inline constexpr ASIOSampleType ASIOSTInt32LSB = 18;
inline constexpr ASIOSampleType ASIOSTFloat32LSB = 19;
inline constexpr ASIOSampleType ASIOSTFloat64LSB = 20;
inline constexpr ASIOSampleType ASIOSTInt32LSB16 = 24;
inline constexpr ASIOSampleType ASIOSTInt32LSB18 = 25;
inline constexpr ASIOSampleType ASIOSTInt32LSB20 = 26;
inline constexpr ASIOSampleType ASIOSTInt32LSB24 = 27;
inline constexpr ASIOSampleType ASIOSTDSDInt8LSB1 = 32;  // one DSD byte a sample, earliest bit in bit 0
inline constexpr ASIOSampleType ASIOSTDSDInt8MSB1 = 33;  // one DSD byte a sample, earliest bit in bit 7
inline constexpr ASIOSampleType ASIOSTDSDInt8NER8 = 40;

// Bytes of one sample of a PCM sample type; 0 for the DSD types (a byte
// holds eight of their samples) and for types not known here.
constexpr uint32_t AsioSampleBytes(ASIOSampleType type)
{
    switch (type) {
    case ASIOSTInt16MSB:
    case ASIOSTInt16LSB:
        return 2;
    case ASIOSTInt24MSB:
    case ASIOSTInt24LSB:
        return 3;
    case ASIOSTInt32MSB:
    case ASIOSTFloat32MSB:
    case ASIOSTInt32MSB16:
    case ASIOSTInt32MSB18:
    case ASIOSTInt32MSB20:
    case ASIOSTInt32MSB24:
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
    case ASIOSTInt32LSB16:
    case ASIOSTInt32LSB18:
    case ASIOSTInt32LSB20:
    case ASIOSTInt32LSB24:
        return 4;
    case ASIOSTFloat64MSB:
    case ASIOSTFloat64LSB:
        return 8;
    default:
        return 0;
    }
}

// asioMessage selectors.
inline constexpr int32_t kAsioSelectorSupported = 1;
inline constexpr int32_t kAsioEngineVersion = 2;
inline constexpr int32_t kAsioResetRequest = 3;
inline constexpr int32_t kAsioBufferSizeChange = 4;
inline constexpr int32_t kAsioResyncRequest = 5;
inline constexpr int32_t kAsioLatenciesChanged = 6;
inline constexpr int32_t kAsioSupportsTimeInfo = 7;
inline constexpr int32_t kAsioSupportsTimeCode = 8;
inline constexpr int32_t kAsioMMCCommand = 9;
inline constexpr int32_t kAsioSupportsInputMonitor = 10;
inline constexpr int32_t kAsioSupportsInputGain = 11;
inline constexpr int32_t kAsioSupportsInputMeter = 12;
inline constexpr int32_t kAsioSupportsOutputGain = 13;
inline constexpr int32_t kAsioSupportsOutputMeter = 14;
inline constexpr int32_t kAsioOverload = 15;
// Sent when the device went away (outside the published list). Its message
// argument is null, or the driver's UTF-8 text of what happened (valid for
// the call).
inline constexpr int32_t kSelectorDeviceRemoved = 16;

// future() selectors.
inline constexpr int32_t kAsioEnableTimeCodeRead = 1;
inline constexpr int32_t kAsioDisableTimeCodeRead = 2;
inline constexpr int32_t kAsioSetInputMonitor = 3;
inline constexpr int32_t kAsioTransport = 4;
inline constexpr int32_t kAsioSetInputGain = 5;
inline constexpr int32_t kAsioGetInputMeter = 6;
inline constexpr int32_t kAsioSetOutputGain = 7;
inline constexpr int32_t kAsioGetOutputMeter = 8;
inline constexpr int32_t kAsioCanInputMonitor = 9;
inline constexpr int32_t kAsioCanTimeInfo = 10;
inline constexpr int32_t kAsioCanTimeCode = 11;
inline constexpr int32_t kAsioCanTransport = 12;
inline constexpr int32_t kAsioCanInputGain = 13;
inline constexpr int32_t kAsioCanInputMeter = 14;
inline constexpr int32_t kAsioCanOutputGain = 15;
inline constexpr int32_t kAsioCanOutputMeter = 16;
inline constexpr int32_t kAsioOptionalOne = 17;
inline constexpr int32_t kAsioSetIoFormat = 0x23111961;
inline constexpr int32_t kAsioGetIoFormat = 0x23111983;
inline constexpr int32_t kAsioCanDoIoFormat = 0x23112004;

// future() selectors of our own, outside the published list; a driver that
// does not know one answers ASE_NotPresent.
// opt points to an ASIOBool: whether the 32-bit words the host sends from
// now on carry DSD over PCM (DoP). Silence the driver writes of its own (a
// lead-in, the silence after an underrun) is then DoP idle with markers that
// go on alternating with the stream's. ASE_SUCCESS when the driver heeds it;
// it may be sent from inside a buffer switch.
inline constexpr int32_t kSelectorSetDopStream = 0x5A560001;
// Stops output like stop() but keeps what the device has not yet played:
// the next start() plays on from the first frame it had not played. stop()
// and any change of the set-up throw that away. ASE_SUCCESS when paused so;
// otherwise the host stops the driver.
inline constexpr int32_t kSelectorPauseOutput = 0x5A560002;

// I/O formats.
inline constexpr ASIOIoFormatType kASIOFormatInvalid = -1;
inline constexpr ASIOIoFormatType kASIOPCMFormat = 0;
inline constexpr ASIOIoFormatType kASIODSDFormat = 1;

// Time info flags.
inline constexpr uint32_t kSystemTimeValid = 1;
inline constexpr uint32_t kSamplePositionValid = 1 << 1;
inline constexpr uint32_t kSampleRateValid = 1 << 2;
inline constexpr uint32_t kSpeedValid = 1 << 3;
inline constexpr uint32_t kSampleRateChanged = 1 << 4;
inline constexpr uint32_t kClockSourceChanged = 1 << 5;

// A 64-bit count as two 32-bit halves.
struct ASIOSamples {
    uint32_t hi;
    uint32_t lo;
};
struct ASIOTimeStamp {
    uint32_t hi;
    uint32_t lo;
};

inline constexpr uint64_t AsioToUInt64(uint32_t hi, uint32_t lo)
{
    return (uint64_t{hi} << 32) | lo;
}

struct ASIODriverInfo {
    int32_t asioVersion;    // in: the host's ASIO version
    int32_t driverVersion;  // out
    char name[32];
    char errorMessage[124];
    void* sysRef;
};

struct ASIOClockSource {
    int32_t index;
    int32_t associatedChannel;
    int32_t associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo {
    int32_t channel;   // in
    ASIOBool isInput;  // in
    ASIOBool isActive;
    int32_t channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOBufferInfo {
    ASIOBool isInput;
    int32_t channelNum;
    void* buffers[2];  // the two halves
};

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    uint32_t flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    uint32_t flags;
    char future[64];
};

struct ASIOTime {
    int32_t reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

struct ASIOCallbacks {
    void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate sRate);
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
};

struct ASIOIoFormat {
    ASIOIoFormatType FormatType;
    char future[512 - sizeof(ASIOIoFormatType)];
};

static_assert(sizeof(ASIOIoFormat) == 512);
