#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text/TextConvert.h"

using namespace std::literals;

namespace {

struct Utf8Case {
    std::string_view bytes;
    std::u16string_view wide;
};

// Each byte of a sequence that cannot be finished is replaced where it
// stands; a sequence cut off by the end of the input is one replacement.
const Utf8Case kUtf8Cases[] = {
    {""sv, u""sv},
    {"abc"sv, u"abc"sv},
    {"a\0b"sv, u"a\0b"sv},
    {"\xC3\xA9"sv, u"\u00E9"sv},
    {"\xE2\x82\xAC"sv, u"\u20AC"sv},
    {"\xEF\xBF\xBF"sv, u"\uFFFF"sv},
    {"\xF0\x9F\x8E\xB5"sv, u"\U0001F3B5"sv},
    {"\xF4\x8F\xBF\xBF"sv, u"\U0010FFFF"sv},
    {"\xC0\x80"sv, u"\xFFFD\xFFFD"sv},                     // overlong NUL
    {"\xE0\x80\xAF"sv, u"\xFFFD\xFFFD\xFFFD"sv},           // overlong '/'
    {"\xF0\x80\x80\xAF"sv, u"\xFFFD\xFFFD\xFFFD\xFFFD"sv}, // overlong '/'
    {"\xED\xA0\x80"sv, u"\xFFFD\xFFFD\xFFFD"sv},           // encoded surrogate
    {"\xF4\x90\x80\x80"sv, u"\xFFFD\xFFFD\xFFFD\xFFFD"sv}, // past U+10FFFF
    {"\x80"sv, u"\xFFFD"sv},
    {"a\xFF" "b\xFE"sv, u"a\xFFFD" "b\xFFFD"sv},
    {"\xE2\x82"sv, u"\xFFFD"sv},
    {"x\xF0\x9F\x8E"sv, u"x\xFFFD"sv},
    {"\xE2\x82" "A"sv, u"\xFFFD\xFFFD" "A"sv},
    {"\xC3" "\xC3\xA9"sv, u"\xFFFD\u00E9"sv},
};

TEST(TextConvert, Utf8ToUtf16)
{
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.wide);
    }
}

TEST(TextConvert, Utf16ToUtf8)
{
    const struct {
        std::u16string_view wide;
        std::string_view bytes;
    } cases[] = {
        {u""sv, ""sv},
        {u"a\0b"sv, "a\0b"sv},
        {u"\u00E9\u20AC\uFFFF"sv, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"sv},
        {u"\U0001F3B5"sv, "\xF0\x9F\x8E\xB5"sv},
        {u"\U00010000\U0010FFFF"sv, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv},
        {u"\xD83C"sv, "\xEF\xBF\xBD"sv},               // high surrogate at the end
        {u"\xD83C" "A"sv, "\xEF\xBF\xBD" "A"sv},       // high surrogate before a letter
        {u"\xDFB5"sv, "\xEF\xBF\xBD"sv},               // low surrogate alone
        {u"\xDFB5\xD83C"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv}, // pair in the wrong order
        {u"\xD800\xD83C\xDFB5"sv, "\xEF\xBF\xBD\xF0\x9F\x8E\xB5"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.wide)));
        const std::string bytes = platform::Utf16ToUtf8(c.wide);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(platform::IsValidUtf8(bytes));
    }
}

TEST(TextConvert, IsValidUtf8)
{
    const struct {
        std::string_view bytes;
        bool valid;
    } cases[] = {
        {""sv, true},
        {"plain\0text"sv, true},
        {"\xC2\x80"sv, true},
        {"\xDF\xBF"sv, true},
        {"\xE0\xA0\x80"sv, true},
        {"\xED\x9F\xBF"sv, true}, // U+D7FF, just below the surrogates
        {"\xEE\x80\x80"sv, true}, // U+E000, just above them
        {"\xF0\x90\x80\x80"sv, true},
        {"\xF4\x8F\xBF\xBF"sv, true},
        {"\xC0\x80"sv, false},
        {"\xC1\xBF"sv, false},
        {"\xE0\x9F\xBF"sv, false},
        {"\xF0\x8F\xBF\xBF"sv, false},
        {"\xED\xA0\x80"sv, false},
        {"\xED\xBF\xBF"sv, false},
        {"\xF4\x90\x80\x80"sv, false},
        {"\xF5\x80\x80\x80"sv, false},
        {"\xF8\x88\x80\x80\x80"sv, false},
        {"\x80"sv, false},
        {"\xBF"sv, false},
        {"\xFE"sv, false},
        {"\xFF"sv, false},
        {"\xC3"sv, false},
        {"ok\xE2\x82"sv, false},
        {"\xC3" "A"sv, false},
        {"\xE2\x82\xC3\xA9"sv, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid);
    }
    // Only the bytes inside the view count, not what follows them.
    const std::string_view cut = "\xC3\xA9"sv;
    EXPECT_FALSE(platform::IsValidUtf8(cut.substr(0, 1)));
}

// Long text goes through the converters in several pieces; nothing may be
// lost or split at the seams, including surrogate pairs.
TEST(TextConvert, LongTextRoundTrips)
{
    std::u16string wide;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        wide += u"a\u00E9\u20AC\U0001F3B5";
        bytes += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    }
    EXPECT_EQ(platform::Utf8ToUtf16(bytes), wide);
    EXPECT_EQ(platform::Utf16ToUtf8(wide), bytes);
    EXPECT_EQ(platform::AnsiToUtf16(bytes), wide);

    // One bad byte deep inside: replaced where it stands, the rest intact.
    std::string broken = bytes;
    broken[5000] = '\xFF'; // the 'a' that starts the 501st group
    std::u16string expected = wide;
    expected[2500] = u'\xFFFD';
    EXPECT_EQ(platform::Utf8ToUtf16(broken), expected);

    // As Windows-1252 every byte is one unit, the undefined ones included.
    broken[7000] = '\x81';
    const std::u16string ansi = platform::AnsiToUtf16(broken);
    ASSERT_EQ(ansi.size(), broken.size());
    EXPECT_EQ(ansi[5000], u'\u00FF');
    EXPECT_EQ(ansi[7000], u'\u0081');
    EXPECT_EQ(ansi[7001], u'\u00C3');
}

TEST(TextConvert, AnsiToUtf16)
{
    const struct {
        std::string_view bytes;
        std::u16string_view wide;
    } cases[] = {
        {""sv, u""sv},
        {"Caf\xC3\xA9"sv, u"Caf\u00E9"sv},      // valid UTF-8 is read as UTF-8
        {"Caf\xE9"sv, u"Caf\u00E9"sv},          // otherwise as Windows-1252
        {"\x80"sv, u"\u20AC"sv},
        {"\x8A\x9F\x93q\x94"sv, u"\u0160\u0178\u201Cq\u201D"sv},
        {"\xA0\xFF"sv, u"\u00A0\u00FF"sv},
        {"\xC3\xA9\xE9"sv, u"\u00C3\u00A9\u00E9"sv}, // one bad byte makes all of it Windows-1252
        {"\x81\x8D\x8F\x90\x9D"sv, u"\u0081\u008D\u008F\u0090\u009D"sv},
        {"a\x81" "b\x9D"sv, u"a\u0081" "b\u009D"sv},
        {"\x80\x81\x82"sv, u"\u20AC\u0081\u201A"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(platform::AnsiToUtf16(c.bytes), c.wide);
    }
}

TEST(TextConvert, CharsetToUtf16)
{
    const struct {
        std::string_view bytes;
        const char* charset;
        std::u16string_view wide;
    } cases[] = {
        {""sv, "CP932", u""sv},
        {"\x93\xFA\x96\x7B\x8C\xEA"sv, "CP932", u"\u65E5\u672C\u8A9E"sv},
        {"\xB1\x87\x40"sv, "CP932", u"\uFF71\u2460"sv},     // half-width kana, NEC circled one
        {"A\x93"sv, "CP932", u"A\xFFFD"sv},                 // lead byte at the end
        {"\x81\x20" "A"sv, "CP932", u"\xFFFD A"sv},         // lead byte before a space
        {"\x80\xE9"sv, "WINDOWS-1252", u"\u20AC\u00E9"sv},
        {"\x81"sv, "WINDOWS-1252", u"\xFFFD"sv},            // undefined in the set
        {"\x00\x41\xD8\x3C\xDF\xB5"sv, "UTF-16BE", u"A\U0001F3B5"sv},
        {"\x41\x00\x3C\xD8\xB5\xDF"sv, "UTF-16LE", u"A\U0001F3B5"sv},
        {"\x41"sv, "UTF-16BE", u"\xFFFD"sv},
        {"\x00\x41\x00"sv, "UTF-16BE", u"A\xFFFD"sv},
        {"\xD8\x3C"sv, "UTF-16BE", u"\xFFFD"sv},            // high surrogate at the end
        {"\xD8\x3C\x00"sv, "UTF-16BE", u"\xFFFD"sv},
        {"\xDC\x00\x00\x41"sv, "UTF-16BE", u"\xFFFD" "A"sv}, // low surrogate alone
        {"\x00\xDC\x41\x00"sv, "utf-16le", u"\xFFFD" "A"sv},
        {"\xDC\x00\x00\x41"sv, "UTF16BE", u"\xFFFD" "A"sv},
        {"\xFE\xFF\x00\x41"sv, "UTF-16", u"A"sv},
        {"\xFF\xFE\x41\x00"sv, "UTF-16", u"A"sv},
        {"\xFE\xFF\xDC\x00\x00\x41"sv, "UTF-16", u"\xFFFD" "A"sv},
        {"\xFF\xFE\x00\xDC\x41\x00"sv, "UTF-16", u"\xFFFD" "A"sv},
        {"\xFF\xFE\x41"sv, "UTF-16", u"\xFFFD"sv},
        {"\x00\x11\x00\x00\x00\x00\x00\x41"sv, "UTF-32BE", u"\xFFFD" "A"sv}, // past U+10FFFF
        // A bad pair inside the two-byte mode leaves the mode as it was.
        {"\x1B$B\x46\x7C\x22\x2F\x46\x7C\x1B(B"sv, "ISO-2022-JP", u"\u65E5\xFFFD\xFFFD\u65E5"sv},
        {"ab"sv, "NO-SUCH-SET", u"\xFFFD\xFFFD"sv},
        {"ab"sv, "", u"\xFFFD\xFFFD"sv},
        {"ab"sv, nullptr, u"\xFFFD\xFFFD"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset != nullptr ? c.charset : "(null)") + " " +
                     testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(platform::CharsetToUtf16(c.bytes, c.charset), c.wide);
    }
}

}  // namespace
