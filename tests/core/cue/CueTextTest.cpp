/*
 * Tests the three steps that turn a sheet's bytes into values, each by itself and without files:
 * decoding to UTF-16, splitting into lines and tokens, and reading times and numbers from tokens.
 * Each test runs a table of inputs and names the failing one in its message. None of the steps
 * reports an error; odd input gives a defined result instead, such as 0 for a token without
 * digits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cue/CueLineSplitter.h"
#include "core/cue/CueText.h"
#include "core/cue/CueValues.h"

using namespace cue;

TEST(CueValues, TimesAndNumbers)
{
    struct TimeCase {
        std::u16string token;
        uint32_t time;
    };
    // A time is (minutes x 60 + seconds) x 75 + frames, so 01:02:03 is 62 x 75 + 3 = 4653. Parts
    // missing at the end count as 0, which makes 05 five minutes: 300 x 75 = 22500. Letters after
    // the digits are ignored, and a value too large stops at the highest signed 32-bit number
    // instead of wrapping round.
    const std::vector<TimeCase> times = {
        {u"01:02:03", 4653},
        {u"00:00:00", 0},
        {u"03:00:00", 13500},
        {u"1:2:3", 4653},
        {u"100:00:01", 450001},  // three-digit minutes
        {u"00:10", 750},
        {u"05", 22500},
        {u"", 0},
        {u"xx:yy:zz", 0},
        {u"01x:02y:03z", 4653},
        {u"99999999999999999999:00:00", 0x7FFFFFFF},
    };
    for (const auto& c : times)
        EXPECT_EQ(ParseCueTime(c.token), c.time) << std::string(c.token.begin(), c.token.end());

    struct NumberCase {
        std::u16string token;
        int64_t number;
    };
    // Reading stops at the first character that is no digit, after an optional sign. A token
    // without digits gives the same 0 as 00, so the result alone cannot tell them apart.
    const std::vector<NumberCase> numbers = {
        {u"01", 1}, {u"7a", 7}, {u"-3", -3}, {u"+4", 4}, {u"x", 0}, {u"", 0}, {u"00", 0},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(ParseCueNumber(c.token), c.number) << std::string(c.token.begin(), c.token.end());
}

TEST(CueLineSplitter, TokensQuotesAndBlanks)
{
    struct Case {
        std::u16string line;
        std::vector<std::u16string> tokens;
    };
    // A quote mark opens a quoted token only at the token's start, and only the same mark closes
    // it, with or without a blank after it. An empty pair of quotes still gives a token, which
    // matters to code that counts them.
    const std::vector<Case> cases = {
        {u"TRACK 01 AUDIO", {u"TRACK", u"01", u"AUDIO"}},
        {u"  TITLE   \"Two  Words\"  ", {u"TITLE", u"Two  Words"}},
        {u"FILE 'a \"b\".wav' WAVE", {u"FILE", u"a \"b\".wav", u"WAVE"}},
        {u"TITLE Two Words", {u"TITLE", u"Two", u"Words"}},
        {u"TITLE\tA B", {u"TITLE\tA", u"B"}},  // a tab is no separator
        {u"TITLE \"open to the end", {u"TITLE", u"open to the end"}},
        {u"TITLE ab\"c d", {u"TITLE", u"ab\"c", u"d"}},
        {u"TITLE \"\" x", {u"TITLE", u"", u"x"}},
        {u"TITLE \"abc\"def", {u"TITLE", u"abc", u"def"}},
        {u"", {}},
        {u"   ", {}},
        // No limit on the count: a long unquoted comment keeps every word.
        {u"REM 1 2 3 4 5 6 7 8 9 10 11", {u"REM", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCueLine(c.line), c.tokens) << std::string(c.line.begin(), c.line.end());
}

TEST(CueLineSplitter, LinesEndAtLfCrOrCrLfAndAreNeverCut)
{
    const std::u16string longLine(5000, u'x');
    const std::u16string text = u"a\r\nb\nc\rd\n\n" + longLine + u"\r\n";
    // The results are views, so text has to stay alive while they are compared. The empty entry
    // comes from the doubled line feed, while the CR LF at the very end adds no further line.
    const std::vector<std::u16string_view> want = {u"a", u"b", u"c", u"d", u"", longLine};
    EXPECT_EQ(SplitCueLines(text), want);
    EXPECT_TRUE(SplitCueLines(u"").empty());
    EXPECT_EQ(SplitCueLines(u"last"), std::vector<std::u16string_view>{u"last"});
}

TEST(CueText, ByteOrderMarksElseUtf8ElseCodePage932)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    // The lengths of 6 are given because the UTF-16 bytes contain a zero that would end a plain
    // literal. The mark and "caf" are separate literals, since the hex escape would otherwise take
    // in the letters after it. UTF-8 has to be tried before code page 932, where C3 and A9 are
    // valid characters too.
    const std::vector<Case> cases = {
        {"UTF-8", "caf\xC3\xA9", u"caf\u00E9"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9", u"caf\u00E9"},
        {"code page 932", "\x83\x65\x83\x58\x83\x67 \x95\x5C", u"\u30C6\u30B9\u30C8 \u8868"},
        {"UTF-16 LE", std::string("\xFF\xFE" "A\0\x0A\x01", 6), u"A\u010A"},
        {"UTF-16 BE", std::string("\xFE\xFF\0A\x01\x0A", 6), u"A\u010A"},
        {"ASCII", "TITLE x", u"TITLE x"},
        {"empty", "", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCueText(c.bytes), c.text) << c.what;
}
