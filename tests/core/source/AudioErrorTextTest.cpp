/*
 * Compares the messages for audio status codes and device problems with their exact wording, so a
 * changed word or bracket fails here.
 */
#include <gtest/gtest.h>

#include "core/source/AudioErrorText.h"
#include "core/source/MusicDataStatus.h"

TEST(AudioErrorText, TextForEveryStatus)
{
    const std::u16string path = u"/music/a \u00e9.wav";
    // Success and end of data are not errors and give empty text. Parameter and sequence errors
    // leave out the path, the other known errors quote it. Unknown codes are shown as the eight
    // hex digits of their 32-bit pattern, so -5 becomes fffffffb.
    const struct {
        int32_t code;
        std::u16string text;
    } cases[] = {
        {0, u""},
        {MUSICDATA_END_OF_DATA, u""},
        {MUSICDATA_ERR_PARAM, u"Parameter error occurred (may be a BUG)"},
        {MUSICDATA_ERR_SEQUENCE, u"Illegal control sequence error occurred (may be a BUG)"},
        {MUSICDATA_ERR_OPEN, u"Can't open file (\"/music/a \u00e9.wav\")"},
        {MUSICDATA_ERR_BROKEN, u"Audio file is broken (\"/music/a \u00e9.wav\")"},
        {MUSICDATA_ERR_MEMORY, u"Can't allocate enough memory (\"/music/a \u00e9.wav\")"},
        {MUSICDATA_ERR_READ, u"Error has been occurred when reading audio data (\"/music/a \u00e9.wav\")"},
        {MUSICDATA_ERR_TOO_LARGE, u"Too large file (\"/music/a \u00e9.wav\")"},
        {-5, u"Unknown error (error code = fffffffb)"},
        {-3, u"Unknown error (error code = fffffffd)"},
        {0x1234, u"Unknown error (error code = 00001234)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAudioErrorText(c.code, path), c.text) << c.code;
}

TEST(AudioErrorText, DeviceTexts)
{
    EXPECT_EQ(GetDeviceUnavailableText(u"hw:CARD=X,DEV=0"),
              u"Playback device is not available (device = hw:CARD=X,DEV=0)");
    // The second argument selects the label, 1 for DSD and 0 for PCM.
    EXPECT_EQ(GetUnsupportedFormatText(u"Dev", 1, 2822400.0),
              u"Playback device does not support source media format (device = Dev / DSD / 2822400 [Hz])");
    // The rate is cut to a whole number, not rounded: 44100.9 prints as 44100.
    EXPECT_EQ(GetUnsupportedFormatText(u"Dev", 0, 44100.9),
              u"Playback device does not support source media format (device = Dev / PCM / 44100 [Hz])");
}
