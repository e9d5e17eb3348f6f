/*
 * Checks the title and artist a source reports by building RIFF files out of ID3 and INFO chunks,
 * opening them through the fixture and reading the result back with InfoOf. Texts are compared as
 * UTF-16, with an empty string where no tag supplies one. The last test needs no file and calls
 * ConvertInfoText directly. The Windows-1252 and Shift-JIS samples serve both routes, so the same
 * bytes must decode alike inside a list and on their own.
 */
#include "core/wave/InfoText.h"
#include "tests/core/wave/WaveFixture.h"

using namespace wavetest;

namespace {

Bytes Repeated(char c, size_t n)
{
    // Parentheses pick the count-and-value constructor; braces would ask for a list of two
    // elements.
    return Bytes(n, static_cast<uint8_t>(c));
}

std::u16string Repeated16(char16_t c, size_t n)
{
    return std::u16string(n, c);
}

// Lets a case put the encoding byte in front of a text by hand where Id3Frame is needed for a
// false declared size, which TextFrame cannot pass on.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Windows-1252 and Shift-JIS texts long enough to tell their code page.
const Bytes kCp1252 = Text("Caf\xe9 M\xfcller \x93quoted\x94 na\xefve");
// The bytes 0x93 and 0x94 become curly quotes here; ISO-8859-1 would make them control codes, so
// the two code pages give different results.
const std::u16string kCp1252Text = u"Caf\u00e9 M\u00fcller \u201cquoted\u201d na\u00efve";
const Bytes kShiftJis = Text("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x90\xa2\x8a\x45");
const std::u16string kShiftJisText = u"\u3053\u3093\u306b\u3061\u306f\u4e16\u754c";

}  // namespace

TEST_F(WaveTest, TitleAndArtistFromTheId3ChunkThenTheInfoList)
{
    // Carries both fields, so a case that adds it shows field by field whether the ID3 tag or the
    // list supplied the value.
    const Chunk info = List("INFO", {{"INAM", Text("Info Title"), {}}, {"IART", Text("Info Artist"), {}}});
    struct Case {
        const char* name;
        std::vector<Chunk> tags;
        std::u16string title;
        std::u16string artist;
    };
    // Precedence goes by kind of tag, not by place in the file: the second case puts the list
    // first and the ID3 artist still wins. In the 2.4 case, 200 letters and the encoding byte make
    // 201, stored sync-safe as 0x01 0x49 (1 x 128 + 73); read as a plain number that would be 329.
    // Texts with a zero inside are built with an explicit length, as a bare literal would end at
    // the zero.
    const Case cases[] = {
        {"TIT2 before INAM; IART fills the artist",
         {Id3Chunk({TextFrame("TIT2", 0, Text("Id3 Title"))}), info}, u"Id3 Title", u"Info Artist"},
        {"TPE1 before IART; INAM fills the title", {info, Id3Chunk({TextFrame("TPE1", 3, Text("Id3 Artist"))})},
         u"Info Title", u"Id3 Artist"},
        {"two TIT2: the first wins",
         {Id3Chunk({TextFrame("TIT2", 0, Text("First")), TextFrame("TIT2", 0, Text("Second"))})}, u"First", u""},
        {"frame ids without regard to case, padding after the frames",
         {Id3Chunk({TextFrame("tit2", 0, Text("Lower")), TextFrame("Tpe1", 0, Text("Mixed"))}, 32)}, u"Lower",
         u"Mixed"},
        {"ISO-8859-1 text", {Id3Chunk({TextFrame("TIT2", 0, Text("Caf\xe9"))})}, u"Caf\u00e9", u""},
        {"UTF-16 text with a little-endian mark",
         {Id3Chunk({TextFrame("TIT2", 1, {0xFF, 0xFE, 'A', 0, 0x00, 0x4E, 0, 0})})}, u"A\u4e00", u""},
        {"UTF-16 big-endian text", {Id3Chunk({TextFrame("TIT2", 2, {0, 'A', 0x4E, 0x00})})}, u"A\u4e00", u""},
        {"UTF-8 text", {Id3Chunk({TextFrame("TIT2", 3, Text("\xc3\xa9t\xc3\xa9"))})}, u"\u00e9t\u00e9", u""},
        {"a 2.4 tag with a 201-byte TIT2: sync-safe frame sizes",
         {{"id3 ",
           testsupport::MakeId3(4, {{"TIT2", testsupport::Id3Text(0, Repeated('t', 200))},
                                    {"TPE1", testsupport::Id3Text(3, Text("Id3 Artist"))}}),
           {}},
          info},
         Repeated16(u't', 200), u"Id3 Artist"},
        {"a TIT2 without an encoding byte is skipped",
         {Id3Chunk({Id3Frame("TIT2", {}), TextFrame("TIT2", 0, Text("Second"))})}, u"Second", u""},
        {"a frame running past the tag ends the walk",
         {Id3Chunk({Id3Frame("TIT2", Concat({{0}, Text("Cut")}), 1000), TextFrame("TPE1", 0, Text("Hidden"))}),
          info},
         u"Info Title", u"Info Artist"},
        {"an INFO list after a list of another type",
         {List("adtl", {{"IART", Text("Label"), {}}}), List("INFO", {{"IART", Text("Real"), {}}})}, u"", u"Real"},
        {"an INFO text with its terminating zero", {List("INFO", {{"INAM", Text(std::string("Name\0x", 6)), {}}})},
         u"Name", u""},
        {"an INFO text running past its list",
         {List("INFO", {{"IART", Text("Short"), 1000}}), {"junk", Text("LEAKLEAK"), {}}}, u"", u"Short"},
        {"INAM of 600 bytes: its first 512", {List("INFO", {{"INAM", Repeated('x', 600), {}}})},
         Repeated16(u'x', 512), u""},
        {"Windows-1252 and Shift-JIS INFO texts",
         {List("INFO", {{"IART", kCp1252, {}}, {"INAM", kShiftJis, {}}})}, kShiftJisText, kCp1252Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks = c.tags;
        // The tags come ahead of the format and data chunks, so the source has to step over each
        // of them correctly to open at all.
        chunks.push_back(Fmt({}));
        chunks.push_back(Data(400));
        CMusicDataWave source;
        ASSERT_EQ(Open(source, Riff(chunks)), MUSICDATA_OK);
        const TrackInfo info = InfoOf(source);
        EXPECT_EQ(info.strTitle, c.title);
        EXPECT_EQ(info.strArtist, c.artist);
    }
}

// A damaged tag is passed over; the track still opens.
TEST_F(WaveTest, DamagedId3ChunksAreIgnored)
{
    Chunk noMagic = Id3Chunk({TextFrame("TIT2", 0, Text("T"))});
    noMagic.body[0] = 'X';
    Chunk tagLargerThanChunk = Id3Chunk({TextFrame("TIT2", 0, Text("T"))});
    // The chunk header will state the shortened size, while the size inside the tag's own header
    // still counts the four bytes removed.
    tagLargerThanChunk.body.resize(tagLargerThanChunk.body.size() - 4);
    // Four bytes, fewer than the ten of an ID3v2 tag header.
    Chunk tooShort{"id3 ", Text("ID3\x03"), {}};
    // The last chunk of the file, cut short by its end.
    Chunk cutOff = Id3Chunk({TextFrame("TIT2", 0, Text("T"))});
    // Has to come last in the file: anywhere else the 100 extra bytes would claim the chunks
    // behind it.
    cutOff.declaredSize = static_cast<uint32_t>(cutOff.body.size() + 100);

    for (const auto& bytes : {Riff({noMagic, Fmt({}), Data(400)}), Riff({tagLargerThanChunk, Fmt({}), Data(400)}),
                              Riff({tooShort, Fmt({}), Data(400)}), Riff({Fmt({}), Data(400), cutOff})}) {
        CMusicDataWave source;
        ASSERT_EQ(Open(source, bytes), MUSICDATA_OK);
        EXPECT_EQ(InfoOf(source).strTitle, u"");
        // The full data size shows that the damaged chunk did not throw off the walk to the data
        // chunk.
        EXPECT_EQ(InfoOf(source).nDataSize, 400u);
    }
}

// With no data chunk Init fails, yet the title found before that point can still be queried.
TEST_F(WaveTest, TagsReadBeforeARefusalStay)
{
    CMusicDataWave source;
    EXPECT_EQ(Open(source, Riff({Id3Chunk({TextFrame("TIT2", 0, Text("Kept"))}), Fmt({})})),
              MUSICDATA_ERR_BROKEN);
    EXPECT_EQ(InfoOf(source).strTitle, u"Kept");
}

TEST(InfoText, DetectsTheCodePageOrLeavesTheTextAlone)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::u16string want;
    };
    // Preset in the output before each call, so text left alone can be told from text that was
    // emptied.
    const std::u16string kept = u"kept";
    // The undetectable bytes fit none of the encodings above: they cannot begin a UTF-8 character,
    // are unassigned in Windows-1252, and end in a Shift-JIS lead byte with no trail byte.
    const Case cases[] = {
        {"ASCII", Text("Plain Title"), u"Plain Title"},
        {"UTF-8", Text("\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"), u"\u3053\u3093\u306b\u3061\u306f"},
        {"Windows-1252", kCp1252, kCp1252Text},
        {"Shift-JIS", kShiftJis, kShiftJisText},
        {"stops at the first zero byte", Text(std::string("Left\0Right", 10)), u"Left"},
        {"nothing before the zero byte", Text(std::string("\0Right", 6)), kept},
        {"no code page detected", {0x81, 0x8D, 0x8F}, kept},
        {"no bytes", {}, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string out = kept;
        ConvertInfoText(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(out, c.want);
    }
}
