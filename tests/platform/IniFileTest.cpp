/*
 * Checks reading and writing of INI text entirely in memory: text is parsed, asked for values or
 * changed, and the resulting text compared. Reading runs one awkward document against a table of
 * lookups. Writing compares the full text before and after a change, so an edit outside the
 * intended line shows, and then parses the written text again to prove that values survive the
 * round trip. Names that the parser could not find again must be refused with the text unchanged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/settings/IniFile.h"

using namespace std::literals;
using platform::IniFile;

namespace {

// ---- Reading -------------------------------------------------------------

constexpr std::string_view kDocument =
    "\xEF\xBB\xBF"
    "orphan=before any section\n"
    "[Config]\n"
    "Device=first\n"
    "device=second\n"
    "  Spaced Key  =  spaced value  \t\n"
    "Quoted=\"  inner  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Equals=a=b=c\n"
    "Empty=\n"
    "; Comment=not a key\n"
    "no equals sign\n"
    "[Broken\n"
    "AfterBroken=still Config\n"
    "Utf8=Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5\n"
    "[ WINDOW ]\r\n"
    "X=1\r\n"
    "[config]\n"
    "Shadowed=the first [Config] wins\n"
    "Last=no line end";

// An expected nullopt means that the key is not found, while u"" means that it is found with an
// empty value.
struct GetCase {
    std::u16string_view section;
    std::u16string_view key;
    std::optional<std::u16string_view> expected;
};

// A header without its closing bracket starts no section, so AfterBroken belongs to Config and
// Broken does not exist. Once a section name has appeared, a later section of the same name is not
// searched, even for keys the first one lacks.
const GetCase kGetCases[] = {
    {u"Config", u"Device", u"first"},           // the first of two keys
    {u"CONFIG", u"DEVICE", u"first"},           // ASCII case ignored
    {u"Config", u"Spaced Key", u"spaced value"},
    {u"Config", u"Quoted", u"  inner  "},       // quotes keep the spaces
    {u"Config", u"Single", u"x"},
    {u"Config", u"Half", u"\"open"},            // one quote is text
    {u"Config", u"Equals", u"a=b=c"},
    {u"Config", u"Empty", u""},
    {u"Config", u"AfterBroken", u"still Config"},
    {u"Config", u"Utf8", u"Gr\u00FC\u00DF \U0001F3B5"},
    {u"Window", u"X", u"1"},                    // CR LF lines, padded header
    {u"Config", u"; Comment", std::nullopt},
    {u"Config", u"no equals sign", std::nullopt},
    {u"Config", u"Shadowed", std::nullopt},     // in the second [config]
    {u"Config", u"Last", std::nullopt},
    {u"config", u"Missing", std::nullopt},
    {u"Missing", u"Device", std::nullopt},
    {u"", u"orphan", std::nullopt},
    {u"Broken", u"AfterBroken", std::nullopt},
};

TEST(IniFileRead, FindsValuesAsTheProfileFunctionsDo)
{
    const auto file = IniFile::Parse(kDocument);
    for (const auto& c : kGetCases) {
        // Narrowing each UTF-16 unit to a char is enough for the trace, because the keys in the
        // table are plain ASCII.
        SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
        const auto value = file.Get(c.section, c.key);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected);
        }
    }
    EXPECT_EQ(file.Text(), kDocument);  // parsing keeps every byte
}

// ---- Writing -------------------------------------------------------------

struct SetCase {
    const char* name;
    std::string_view before;
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view value;
    std::string_view after;
};

// Replacing a value rewrites the line from after the key's name: "X = 1 ; old" becomes "X=5", as
// the trailing remark was part of the old value. New lines take the line ending the file already
// uses. In the line break case CR LF counts as one break and gives one space, while two LFs give
// two, so "d\n\n[B]" becomes "d  [B]" on the key's own line.
const SetCase kSetCases[] = {
    {"new file", "", u"Window", u"X", u"1", "[Window]\nX=1\n"},
    {"replace in place", "; top\n[Window]\nX = 1 ; old\nY=2\n[Config]\nX=9\n", u"Window", u"X", u"5",
     "; top\n[Window]\nX=5\nY=2\n[Config]\nX=9\n"},
    {"spelling of the file kept", "[window]\nx=1\n", u"Window", u"X", u"2", "[window]\nx=2\n"},
    {"new key after the section's last line", "[A]\nk=1\n\n\n[B]\nk=2\n", u"A", u"n", u"3",
     "[A]\nk=1\nn=3\n\n\n[B]\nk=2\n"},
    {"new key in an empty section", "[A]\n[B]\n", u"A", u"k", u"v", "[A]\nk=v\n[B]\n"},
    {"new section after a blank line", "[A]\nk=1\n", u"B", u"k", u"2", "[A]\nk=1\n\n[B]\nk=2\n"},
    {"last line without an end", "[A]\nk=1", u"A", u"n", u"2", "[A]\nk=1\nn=2\n"},
    {"CR LF file", "\xEF\xBB\xBF[A]\r\nk=1\r\n", u"B", u"k", u"2", "\xEF\xBB\xBF[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n"},
    {"only the first duplicate changes", "[A]\nk=1\nk=2\n[a]\nk=3\n", u"A", u"K", u"0", "[A]\nk=0\nk=2\n[a]\nk=3\n"},
    {"line breaks become spaces", "[A]\nk=1\n", u"A", u"k", u"a\r\nb\nc\rd\n\n[B]\nx=1",
     "[A]\nk=a b c d  [B] x=1\n"},
    {"padding is quoted", "", u"A", u"k", u" v\t", "[A]\nk=\" v\t\"\n"},
    {"enclosing quotes are quoted", "", u"A", u"k", u"'v'", "[A]\nk=\"'v'\"\n"},
};

TEST(IniFileWrite, ChangesOnlyTheKeysLine)
{
    for (const auto& c : kSetCases) {
        SCOPED_TRACE(c.name);
        auto file = IniFile::Parse(c.before);
        ASSERT_TRUE(file.Set(c.section, c.key, c.value));
        EXPECT_EQ(file.Text(), c.after);
    }
}

TEST(IniFileWrite, EveryValueReadsBackAsWrittenSaveItsLineBreaks)
{
    // The sv suffix on the last value carries its length, so the zero inside does not end it.
    const std::u16string_view values[] = {
        u"", u"plain", u" lead", u"trail ", u"\t", u"\"both\"", u"'both'", u"\"", u"'one", u"a=b",
        u"[Config]", u"; not a comment", u"Gr\u00FC\u00DF \U0001F3B5", u"nul\0inside"sv,
    };
    for (const auto value : values) {
        // The keys on either side show whether a value has spilled out of its line.
        auto file = IniFile::Parse("[A]\nbefore=1\nk=old\nafter=2\n");
        ASSERT_TRUE(file.Set(u"A", u"k", value));
        // The text is parsed afresh, so the lookup tests what was written and not something the
        // first object might remember.
        const auto reread = IniFile::Parse(file.Text());
        EXPECT_EQ(reread.Get(u"A", u"k"), std::u16string(value));
        EXPECT_EQ(reread.Get(u"A", u"before"), u"1");
        EXPECT_EQ(reread.Get(u"A", u"after"), u"2");
    }

    auto file = IniFile::Parse("[A]\nk=old\n[B]\nx=1\n");
    // Were the line breaks kept, this value would open a [B] section ahead of the real one, and x
    // would read as 2. The final CR becomes a trailing space, which survives reading because
    // padded values are written in quotes.
    ASSERT_TRUE(file.Set(u"A", u"k", u"one\r\n[B]\nx=2\r"));
    const auto reread = IniFile::Parse(file.Text());
    EXPECT_EQ(reread.Get(u"A", u"k"), u"one [B] x=2 ");
    EXPECT_EQ(reread.Get(u"B", u"x"), u"1");
}

TEST(IniFileWrite, RefusesNamesThatCouldNotBeReadBack)
{
    // Each pair would read back as something else: a bracket ends the header early, a line break
    // splits the line, padding is trimmed, "k=v" splits at its first equals sign, "[k" looks like
    // a header and ";k" like a comment. Keys under an empty section name are not found at all.
    const std::pair<std::u16string_view, std::u16string_view> bad[] = {
        {u"", u"k"},  {u"A]", u"k"},  {u"A\n", u"k"}, {u" A", u"k"},  {u"A", u""},
        {u"A", u"k=v"}, {u"A", u"[k"}, {u"A", u";k"}, {u"A", u"k\r"}, {u"A", u"k "},
    };
    for (const auto& [section, key] : bad) {
        auto file = IniFile::Parse("[A]\nk=1\n");
        EXPECT_FALSE(file.Set(section, key, u"v"));
        EXPECT_EQ(file.Text(), "[A]\nk=1\n");
    }
}

}  // namespace
