/*
 * Feeds raw tag bytes and an encoding code to ConvertTagText and compares the UTF-16 result, with
 * most weight on short, cut and unterminated input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/source/TagTextConvert.h"
#include "plugins/common/PlayerPluginIF.h"

TEST(ConvertTagText, EncodingsAndBounds)
{
    // For TAG_ENCODING_UTF16 the first two bytes are consumed even when they are no mark, so 12 34
    // 00 43 gives just "C". ANSI text is tried as UTF-8 first: C3 A9 is valid and gives one
    // letter, while E9 80 is an incomplete sequence and falls back to Windows-1252 as two
    // characters. Code 0x102 is reduced to 2, which reads 00 41 as big-endian.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t encoding;
        std::u16string text;
    } cases[] = {
        {"UTF-16 big-endian mark", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, TAG_ENCODING_UTF16, u"AB"},
        {"UTF-16 little-endian mark", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, TAG_ENCODING_UTF16, u"AB"},
        {"UTF-16 without a real mark reads big-endian", {0x12, 0x34, 0x00, 0x43}, TAG_ENCODING_UTF16, u"C"},
        {"UTF-16 surrogate pair", {0xFF, 0xFE, 0x3C, 0xD8, 0xB5, 0xDF}, TAG_ENCODING_UTF16, u"\U0001F3B5"},
        {"UTF-16 odd length drops the half unit", {0xFF, 0xFE, 0x41, 0x00, 0x42}, TAG_ENCODING_UTF16, u"A"},
        {"UTF-16 of one byte", {0xFF}, TAG_ENCODING_UTF16, u""},
        {"UTF-16 mark only", {0xFF, 0xFE}, TAG_ENCODING_UTF16, u""},
        {"UTF-16BE", {0x00, 0x41, 0x00, 0x00}, TAG_ENCODING_UTF16BE, u"A"},
        {"UTF-16BE unterminated odd", {0x00, 0x41, 0x00}, TAG_ENCODING_UTF16BE, u"A"},
        {"UTF-16BE of one byte", {0x41}, TAG_ENCODING_UTF16BE, u""},
        {"UTF-8", {0xC3, 0xA9}, TAG_ENCODING_UTF8, u"\u00e9"},
        {"UTF-8 stops at zero", {'a', 0, 'b'}, TAG_ENCODING_UTF8, u"a"},
        {"UTF-8 cut sequence", {'a', 0xE2, 0x82}, TAG_ENCODING_UTF8, u"a\uFFFD"},
        {"ANSI valid UTF-8", {0xC3, 0xA9}, TAG_ENCODING_ANSI, u"\u00e9"},
        {"ANSI Windows-1252", {'c', 'a', 'f', 0xE9, 0x80}, TAG_ENCODING_ANSI, u"caf\u00e9\u20ac"},
        {"unknown code reads as ANSI", {'x', 0xE9}, 7, u"x\u00e9"},
        {"only the low byte counts", {0x00, 0x41}, 0x102, u"A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertTagText(c.bytes.data(), c.bytes.size(), c.encoding), c.text) << c.what;
    // A null pointer gives empty text even with a nonzero length.
    EXPECT_EQ(ConvertTagText(nullptr, 10, TAG_ENCODING_UTF8), u"");
}
