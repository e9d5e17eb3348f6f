/*
 * Builds ID3v2 tags in memory and checks which title and artist the reader finds in them, and what
 * size it takes from a tag header. The helpers join byte strings and frames into tags, some of
 * them deliberately malformed, and a table pairs each tag with the texts expected. The table goes
 * through the overload that takes all the bytes; two further tests use the one that asks a
 * callback for ranges, to see which bytes are requested and what a failed read does. Header sizes
 * have a table of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/tags/Id3v2Reader.h"
#include "tests/support/Id3Writer.h"

using testsupport::Id3Frame;
using testsupport::Id3FrameBytes;
using testsupport::Id3Tag;
using testsupport::Id3Text;
using testsupport::MakeId3;

namespace {

using Bytes = std::vector<uint8_t>;

// A plain literal passed here ends at its first zero byte, because it becomes a std::string first.
// Zero bytes are therefore written as Bytes{...} or through a string with an explicit length.
// Characters above 0x7F keep their bits: "\xe9" gives 0xE9 whether or not char is signed.
Bytes B(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    // The left side is a copy, so the shared constants it is called with stay unchanged and sums
    // can be chained from left to right.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A zero byte after every 0xFF: undone by taking the zero out again.
Bytes Unsynchronised(const Bytes& bytes)
{
    Bytes out;
    for (const uint8_t b : bytes) {
        out.push_back(b);
        // The zero goes in whatever byte follows, so FF FE 41 00 00 00 becomes FF 00 FE 41 00 00
        // 00.
        if (b == 0xFF)
            out.push_back(0);
    }
    return out;
}

// The frames of a tag of the version, without its header.
Bytes Frames(uint8_t version, const std::vector<Id3Frame>& frames)
{
    // Leaving the tag header off lets a case put an extended header or padding around the frames,
    // or unsynchronise them all, before Id3Tag wraps the result.
    Bytes body;
    for (const auto& f : frames)
        body = body + Id3FrameBytes(version, f);
    return body;
}

Bytes WithVersion(Bytes tag, uint8_t version)
{
    // The major version is the byte after the three of "ID3". The frames keep the layout of the
    // version they were built for, so just the number in the header differs.
    tag[3] = version;
    return tag;
}

struct Text {
    uint8_t encoding;
    Bytes bytes;
};

// A title or artist of nullopt means that none may be found. That differs from a Text with no
// bytes, which is a frame holding its encoding byte and nothing more.
struct Case {
    const char* what;
    Bytes tag;
    std::optional<Text> title;
    std::optional<Text> artist;
};

void ExpectText(const std::optional<platform::Id3v2Text>& got, const std::optional<Text>& want, const char* which)
{
    SCOPED_TRACE(which);
    // The assertion leaves this function alone, so the caller still goes on to check the other
    // text. It also has to come before the reads through got, which would be undefined on an empty
    // optional.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) {
        EXPECT_EQ(got->encoding, want->encoding);
        EXPECT_EQ(got->bytes, want->bytes);
    }
}

// UTF-16 "A" after a little-endian mark, with its terminator: the 0xFF that
// unsynchronisation has to protect.
const Bytes kUtf16A = {0xFF, 0xFE, 'A', 0, 0, 0};

TEST(Id3v2Reader, TitleAndArtistOfVersions3And4)
{
    // 200 bytes of text: a frame size of 201, 00 00 00 C9 as a plain number
    // and 00 00 01 49 sync-safe; either read the other way is wrong.
    const Bytes long200(200, 't');
    // The two versions count an extended header differently. In 2.3 the size 6 leaves out its own
    // four bytes, 10 in all; in 2.4 the size 6 is the whole header, those four included.
    const Bytes extendedV3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    const Bytes extendedV4 = {0, 0, 0, 6, 1, 0};
    // A frame is given as id, content, flags and a claimed size, the last two optional. Flag bits
    // depend on the version: 2.3 has 0x80 compressed, 0x40 encrypted, 0x20 grouped; 2.4 has 0x40
    // grouped, 0x08 compressed, 0x04 encrypted, 0x02 unsynchronised, 0x01 data length. So 0x41
    // puts one group byte and four length bytes before the text. In the case that claims 12 bytes,
    // the title frame is a 10-byte header, an encoding byte and "T", so the tag ends exactly where
    // the artist frame begins.
    const Case cases[] = {
        {"2.3: ISO-8859-1 and UTF-16 with a mark",
         MakeId3(3, {{"TIT2", Id3Text(0, B("Caf\xe9"))}, {"TPE1", Id3Text(1, kUtf16A)}}), Text{0, B("Caf\xe9")},
         Text{1, kUtf16A}},
        {"2.4: UTF-8 and UTF-16BE",
         MakeId3(4, {{"TPE1", Id3Text(2, {0, 'B'})}, {"TIT2", Id3Text(3, B("S\xc3\xa9"))}}),
         Text{3, B("S\xc3\xa9")}, Text{2, {0, 'B'}}},
        {"2.3: a 201-byte frame has a plain size",
         MakeId3(3, {{"TIT2", Id3Text(0, long200)}, {"TPE1", Id3Text(0, B("After"))}}), Text{0, long200},
         Text{0, B("After")}},
        {"2.4: a 201-byte frame has a sync-safe size",
         MakeId3(4, {{"TIT2", Id3Text(0, long200)}, {"TPE1", Id3Text(0, B("After"))}}), Text{0, long200},
         Text{0, B("After")}},
        {"text kept as stored, terminators and all", MakeId3(3, {{"TIT2", Id3Text(0, B(std::string("A\0B\0", 4)))}}),
         Text{0, B(std::string("A\0B\0", 4))}, std::nullopt},
        {"other frames passed over, ids in any case, the first of each wins",
         MakeId3(3, {{"TALB", Id3Text(0, B("Album"))},
                     {"tit2", Id3Text(0, B("One"))},
                     {"TIT2", Id3Text(0, B("Two"))},
                     {"Tpe1", Id3Text(0, B("A"))},
                     {"TPE1", Id3Text(0, B("B"))}}),
         Text{0, B("One")}, Text{0, B("A")}},
        {"a frame without an encoding byte gives way to the next",
         MakeId3(4, {{"TIT2", {}}, {"TIT2", Id3Text(0, B("Next"))}}), Text{0, B("Next")}, std::nullopt},
        {"a frame with only its encoding byte is an empty text", MakeId3(4, {{"TPE1", {3}}}), std::nullopt,
         Text{3, {}}},
        {"a zero byte where a frame would begin ends the walk",
         Id3Tag(3, Frames(3, {{"TIT2", Id3Text(0, B("T"))}}) + Bytes(20, 0) +
                       Frames(3, {{"TPE1", Id3Text(0, B("Hidden"))}})),
         Text{0, B("T")}, std::nullopt},
        {"2.3: compressed and encrypted frames are skipped, the next is read",
         MakeId3(3, {{"TIT2", Id3Text(0, B("zip")), 0x80},
                     {"TPE1", Id3Text(0, B("secret")), 0x40},
                     {"TIT2", Id3Text(0, B("Plain"))}}),
         Text{0, B("Plain")}, std::nullopt},
        {"2.4: compressed and encrypted frames are skipped",
         MakeId3(4, {{"TIT2", Id3Text(0, B("zip")), 0x09}, {"TPE1", Id3Text(0, B("secret")), 0x04}}), std::nullopt,
         std::nullopt},
        {"2.3: the group byte goes before the content",
         MakeId3(3, {{"TIT2", Bytes{7} + Id3Text(0, B("Grouped")), 0x20}}), Text{0, B("Grouped")}, std::nullopt},
        {"2.4: the group byte and the data length go before the content",
         MakeId3(4, {{"TIT2", Bytes{7, 0, 0, 0, 4} + Id3Text(0, B("Abc")), 0x41}}), Text{0, B("Abc")}, std::nullopt},
        {"2.4: a frame's unsynchronisation is undone",
         MakeId3(4, {{"TIT2", Unsynchronised(Id3Text(1, kUtf16A)), 0x02}}), Text{1, kUtf16A}, std::nullopt},
        {"2.4: the tag's unsynchronisation is undone frame by frame",
         Id3Tag(4, Frames(4, {{"TPE1", Unsynchronised(Id3Text(1, kUtf16A))}}), 0x80), std::nullopt,
         Text{1, kUtf16A}},
        {"2.3: the tag's unsynchronisation is undone before the frames are walked",
         Id3Tag(3, Unsynchronised(Frames(3, {{"TIT2", Id3Text(1, kUtf16A)}, {"TPE1", Id3Text(0, B("\xff"))}})),
                0x80),
         Text{1, kUtf16A}, Text{0, B("\xff")}},
        {"2.3: an extended header is passed over",
         Id3Tag(3, extendedV3 + Frames(3, {{"TIT2", Id3Text(0, B("Ext"))}}), 0x40), Text{0, B("Ext")}, std::nullopt},
        {"2.4: an extended header is passed over",
         Id3Tag(4, extendedV4 + Frames(4, {{"TPE1", Id3Text(3, B("Four"))}}), 0x40), std::nullopt,
         Text{3, B("Four")}},
        {"2.3: an extended header of another size gives neither",
         Id3Tag(3, Bytes{0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0} + Frames(3, {{"TIT2", Id3Text(0, B("x"))}}), 0x40),
         std::nullopt, std::nullopt},
        {"2.4: an extended header smaller than its fields gives neither",
         Id3Tag(4, Bytes{0, 0, 0, 2} + Frames(4, {{"TIT2", Id3Text(0, B("x"))}}), 0x40), std::nullopt, std::nullopt},
        {"2.4: an extended header larger than the tag gives neither",
         Id3Tag(4, Bytes{0, 0, 0x7F, 0x7F, 1, 0} + Frames(4, {{"TIT2", Id3Text(0, B("x"))}}), 0x40), std::nullopt,
         std::nullopt},
        {"version 2 gives neither", WithVersion(MakeId3(3, {{"TIT2", Id3Text(0, B("x"))}}), 2), std::nullopt,
         std::nullopt},
        {"version 5 gives neither", WithVersion(MakeId3(4, {{"TIT2", Id3Text(0, B("x"))}}), 5), std::nullopt,
         std::nullopt},
        {"a frame running past the tag ends the walk",
         MakeId3(3, {{"TIT2", Id3Text(0, B("ok"))},
                     {"TPE1", Id3Text(0, B("cut")), 0, 1000},
                     {"TPE1", Id3Text(0, B("x"))}}),
         Text{0, B("ok")}, std::nullopt},
        {"2.3: the largest frame size does not wrap",
         MakeId3(3, {{"TIT2", Id3Text(0, B("x")), 0, 0xFFFFFFFF}}), std::nullopt, std::nullopt},
        {"2.4: the largest frame size does not wrap",
         MakeId3(4, {{"TIT2", Id3Text(0, B("x")), 0, 0x0FFFFFFF}}), std::nullopt, std::nullopt},
        {"a tag cut short: what the bytes hold is read",
         [] {
             auto t = MakeId3(4, {{"TIT2", Id3Text(0, B("In"))}, {"TPE1", Id3Text(0, B("Cut"))}});
             // One byte less leaves the title frame whole and the artist frame short of its
             // claimed size, so the title is found and the artist is not.
             t.resize(t.size() - 1);
             return t;
         }(),
         Text{0, B("In")}, std::nullopt},
        {"a tag claiming more than the bytes hold", Id3Tag(3, Frames(3, {{"TIT2", Id3Text(0, B("T"))}}), 0, 100000),
         Text{0, B("T")}, std::nullopt},
        {"a tag claiming less: frames past its end are not read",
         Id3Tag(3, Frames(3, {{"TIT2", Id3Text(0, B("T"))}, {"TPE1", Id3Text(0, B("A"))}}), 0, 12), Text{0, B("T")},
         std::nullopt},
        {"a header cut short", B("ID3") + Bytes{3, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
        {"no tag", B("XYZ") + Bytes{3, 0, 0, 0, 0, 12} + Frames(3, {{"TIT2", Id3Text(0, B("x"))}}), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Id3v2TitleArtist found = platform::ReadId3v2TitleArtist(c.tag);
        ExpectText(found.title, c.title, "title");
        ExpectText(found.artist, c.artist, "artist");
    }
}

// Through a source, a picture between the frames looked for is passed over
// unread, the walk ends once both are found, and nothing past the available
// bytes is asked for.
TEST(Id3v2Reader, ReadsFromASourceOnlyWhatItLooksAt)
{
    // Large enough that reading the picture, even in part, would upset the byte count checked
    // below.
    const Bytes picture(100000, 0xAB);
    const Bytes tag = MakeId3(4, {{"TIT2", Id3Text(0, B("Title"))},
                                  {"APIC", picture},
                                  {"TPE1", Id3Text(0, B("Artist"))},
                                  {"TALB", Id3Text(0, B("Album"))}});
    // The album frame is the last 16 bytes: a header of 10, an encoding byte and "Album". Taking
    // 10 off the end cuts into that frame alone, so both texts sought are still whole and the
    // expectations hold for both lengths.
    for (const uint64_t available : {uint64_t{tag.size()}, uint64_t{tag.size() - 10}}) {
        SCOPED_TRACE(available);
        uint64_t bytesRead = 0;
        uint64_t furthest = 0;
        const platform::Id3v2TitleArtist found =
            platform::ReadId3v2TitleArtist(available, [&](uint64_t offset, std::span<uint8_t> into) {
                // Adds up what is asked for, not what is used. The total expected is 10 + 30 + 6 +
                // 7 = 53, so even asking for the album's frame header would make it 63.
                bytesRead += into.size();
                furthest = std::max<uint64_t>(furthest, offset + into.size());
                std::copy_n(tag.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
                return true;
            });
        ExpectText(found.title, Text{0, B("Title")}, "title");
        ExpectText(found.artist, Text{0, B("Artist")}, "artist");
        // The header, three frame headers and the two texts.
        EXPECT_EQ(bytesRead, 10u + 3 * 10 + 6 + 7);
        EXPECT_LE(furthest, available);
    }
}

// A source that fails ends the walk with what was found before.
TEST(Id3v2Reader, ASourceThatFailsEndsTheWalk)
{
    const Bytes tag = MakeId3(3, {{"TIT2", Id3Text(0, B("Title"))}, {"TPE1", Id3Text(0, B("Artist"))}});
    // The tag header, the title's frame header, and the title's six bytes of content: its encoding
    // byte and "Title". The artist's frame header therefore starts at offset 26.
    const size_t artistFrame = 10 + 10 + 6;
    const platform::Id3v2TitleArtist found =
        platform::ReadId3v2TitleArtist(tag.size(), [&](uint64_t offset, std::span<uint8_t> into) {
            // Refusing from the artist's frame header onwards lets all reads of the title succeed
            // first. The failure must not throw away the title already found.
            if (offset >= artistFrame)
                return false;
            std::copy_n(tag.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
            return true;
        });
    ExpectText(found.title, Text{0, B("Title")}, "title");
    ExpectText(found.artist, std::nullopt, "artist");
}

TEST(Id3v2Reader, TagSizeFromTheHeader)
{
    // The size is four bytes of seven bits each: 00 00 02 01 is 2 * 128 + 1 = 257, plus the
    // 10-byte header gives 267. With the 2.4 footer flag another 10 are added, 10 + 5 + 10 = 25,
    // while 2.3 ignores that bit and gives 15. In the case with trailing bytes, the one frame
    // takes 12 bytes, so 22 is right however much follows. A result of 0 stands for no usable
    // header.
    const struct {
        const char* what;
        Bytes bytes;
        uint64_t size;
    } cases[] = {
        {"size bytes 00 00 02 01: 257 after the header", B("ID3\x03") + Bytes{0, 0, 0, 0, 2, 1}, 267},
        {"the high bit of each size byte does not count", B("ID3\x04") + Bytes{0, 0, 0x80, 0x80, 0x82, 0x81}, 267},
        {"largest size", B("ID3\x04") + Bytes{0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFFull},
        {"2.4 with a footer", B("ID3\x04") + Bytes{0, 0x10, 0, 0, 0, 5}, 25},
        {"2.3 has no footer", B("ID3\x03") + Bytes{0, 0x10, 0, 0, 0, 5}, 15},
        {"only the header is looked at", MakeId3(3, {{"TIT2", Id3Text(0, B("x"))}}) + Bytes(50, 0xFF), 22},
        {"a header cut short", B("ID3\x03") + Bytes{0, 0, 0, 0, 0}, 0},
        {"no magic", B("ID2\x03") + Bytes{0, 0, 0, 0, 0, 5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::Id3v2TagSize(c.bytes), c.size);
    }
}

}  // namespace
