/*
 * Builds the messages for source statuses and output device trouble. Paths, device names and
 * driver texts are joined by plain concatenation in WithPath, so a percent sign in them is never
 * read as a format. Only numbers and fixed words go through snprintf, into small local buffers
 * that are then widened.
 */
#include "core/source/AudioErrorText.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/source/MusicDataStatus.h"
#include "platform/text/TextConvert.h"

namespace {

// Widens char by char, which is right for ASCII only; UTF-8 bytes above 0x7F would not turn into
// the characters they encode.
std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Puts the path in place of the one "%s" of a template.
std::u16string WithPath(std::u16string_view before, const std::u16string& path, std::u16string_view after)
{
    std::u16string text(before);
    text += path;
    text += after;
    return text;
}

}  // namespace

std::u16string GetAudioErrorText(int32_t code, const std::u16string& path)
{
    switch (code) {
    // An empty text tells the caller that there is nothing to report.
    case MUSICDATA_OK:
    case MUSICDATA_END_OF_DATA:
        return {};
    case MUSICDATA_ERR_PARAM:
        return u"Parameter error occurred (may be a BUG)";
    case MUSICDATA_ERR_SEQUENCE:
        return u"Illegal control sequence error occurred (may be a BUG)";
    case MUSICDATA_ERR_OPEN:
        return WithPath(u"Can't open file (\"", path, u"\")");
    case MUSICDATA_ERR_BROKEN:
        return WithPath(u"Audio file is broken (\"", path, u"\")");
    case MUSICDATA_ERR_MEMORY:
        return WithPath(u"Can't allocate enough memory (\"", path, u"\")");
    case MUSICDATA_ERR_READ:
        return WithPath(u"Error has been occurred when reading audio data (\"", path, u"\")");
    case MUSICDATA_ERR_TOO_LARGE:
        return WithPath(u"Too large file (\"", path, u"\")");
    // Statuses outside the list, such as those a plug-in passes through, land here. The cast
    // prints the two's complement bits: -1 appears as ffffffff.
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Unknown error (error code = %08x)", static_cast<uint32_t>(code));
        return Ascii(text);
    }
    }
}

std::u16string GetDeviceUnavailableText(const std::u16string& device)
{
    return WithPath(u"Playback device is not available (device = ", device, u")");
}

std::u16string GetDeviceNotRespondingText(const std::u16string& device)
{
    return WithPath(u"The output device stopped responding (device = ", device, u")");
}

std::u16string GetDeviceRemovedText(const std::u16string& device)
{
    return WithPath(u"The output device was removed (device = ", device, u")");
}

std::u16string GetDeviceFailedText(const std::u16string& device, const std::u16string& driverText)
{
    return WithPath(driverText + u" (device = ", device, u")");
}

std::u16string GetUnsupportedFormatText(const std::u16string& device, int nativeDsd, double rate)
{
    char tail[64];
    // Truncated beforehand because %.0f rounds: 44099.9 would print as 44100 but now gives 44099.
    // Infinity and NaN print as 0.
    const double whole = std::isfinite(rate) ? std::trunc(rate) : 0.0;
    std::snprintf(tail, sizeof tail, " / %s / %.0f [Hz])", nativeDsd != 0 ? "DSD" : "PCM", whole);
    return WithPath(u"Playback device does not support source media format (device = ", device, Ascii(tail));
}
