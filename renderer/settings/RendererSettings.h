#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The renderer's settings, kept in the file SettingsFilePath() under the
// one section "[Dravel]":
//
//   [Dravel]
//   SampleRate=44100
//   Bits=16
//   Channels=2
//   BufferSize=20
//   DeviceId=hw:CARD=ZvDac,DEV=0
//
// The first four are unsigned 32-bit decimal numbers, DeviceId is UTF-8 text.
// The file is made with the four numbers the first time any read or write
// finds it absent; DeviceId is absent until an endpoint is chosen. Every write
// replaces the file atomically, keeping every other line. The functions are
// called under the driver lock and take no lock of their own.
enum class SettingIndex : int {
    SampleRate = 0,  // read by Init; written by SetSampleRate
    Bits = 1,        // never read
    Channels = 2,    // read by Init
    BufferSize = 3,  // never read
    DeviceId = 4,    // read by Init; written by SelectWASAPIDevice
};

struct SettingRow {
    std::u16string_view name;
    bool isNumber;          // an unsigned 32-bit number, else text
    uint32_t defaultValue;  // the numbers' value in a new file
};

inline constexpr std::array<SettingRow, 5> kSettingTable{{
    {u"SampleRate", true, 44100},
    {u"Bits", true, 16},
    {u"Channels", true, 2},
    {u"BufferSize", true, 20},
    {u"DeviceId", false, 0},
}};

// The longest DeviceId that is read back, in UTF-16 units: the value is read
// with room for 128 bytes including its terminator.
inline constexpr size_t kMaxDeviceIdLength = 63;

// Makes the folder (0700) and the file with the four numbers when there is no
// file; an existing file is left as it is. True when the file exists
// afterwards.
bool CreateDefaultSettings();

// The value of a number row, or nothing when it is absent, not a whole
// unsigned 32-bit decimal number, the row is DeviceId, or the file cannot be
// read.
std::optional<uint32_t> ReadDwordSetting(SettingIndex index);

// The stored DeviceId; empty when it is absent, longer than
// kMaxDeviceIdLength units, holds a NUL, or the file cannot be read.
std::u16string ReadDeviceIdSetting();

// Stores a number row; false for DeviceId or when nothing was stored.
bool WriteDwordSetting(SettingIndex index, uint32_t value);

// Stores DeviceId. Refused (false, nothing stored) when the id would not
// read back as given: longer than kMaxDeviceIdLength units, or holding a
// NUL, a line break or a lone surrogate.
bool WriteDeviceIdSetting(std::u16string_view id);

}  // namespace dravel
