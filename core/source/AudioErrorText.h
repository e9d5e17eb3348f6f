#pragma once

#include <cstdint>
#include <string>

// The message for a source status, with the entry's path in place of "%s".
// Empty for success and for the end of data.
std::u16string GetAudioErrorText(int32_t code, const std::u16string& path);

// "Playback device is not available (device = <name>)".
std::u16string GetDeviceUnavailableText(const std::u16string& device);

// "Playback device does not support source media format (device = <name> /
// DSD or PCM / <rate> [Hz])", the rate truncated toward zero.
std::u16string GetUnsupportedFormatText(const std::u16string& device, int nativeDsd, double rate);

// Why output ended that nobody stopped:
// "The output device stopped responding (device = <name>)": no buffer switch
// came for too long;
// "The output device was removed (device = <name>)";
// "<the driver's text> (device = <name>)": what the driver said ended it.
std::u16string GetDeviceNotRespondingText(const std::u16string& device);
std::u16string GetDeviceRemovedText(const std::u16string& device);
std::u16string GetDeviceFailedText(const std::u16string& device, const std::u16string& driverText);
