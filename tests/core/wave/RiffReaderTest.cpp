#include <array>
#include <string>
#include <vector>

#include "core/wave/RiffReader.h"
#include "tests/core/wave/WaveFixture.h"

using namespace wavetest;
using wave::FourCC;
using wave::RiffChunk;
using wave::RiffReader;

namespace {

std::string IdText(uint32_t id)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(id >> (8 * i)));
    return s;
}

class RiffReaderTest : public WaveTest {
protected:
    void OpenRiff(const Bytes& bytes)
    {
        ASSERT_TRUE(m_reader.Open(m_dir.Write("file.riff", bytes).string()));
        ASSERT_TRUE(m_reader.DescendRiff(m_riff));
    }

    std::vector<std::string> Walk(const RiffChunk& parent)
    {
        std::vector<std::string> ids;
        RiffChunk c;
        for (bool ok = m_reader.FirstChunk(parent, c); ok; ok = m_reader.NextChunk(parent, c, c))
            ids.push_back(IdText(c.id));
        return ids;
    }

    RiffReader m_reader;
    RiffChunk m_riff;
};

}  // namespace

TEST_F(RiffReaderTest, StepsOverPadBytesAndKeepsSubChunksInsideTheirParent)
{
    OpenRiff(Riff({{"odd1", Text("abc"), {}},
                   List("INFO", {{"IART", Text("x"), {}}, {"INAM", Text("yz"), {}}}),
                   {"even", Text("abcd"), {}},
                   {"IART", Text("outer"), {}}}));
    EXPECT_EQ(m_riff.formType, FourCC("WAVE"));
    EXPECT_EQ(Walk(m_riff), (std::vector<std::string>{"odd1", "LIST", "even", "IART"}));

    RiffChunk odd, list, inner, outer;
    ASSERT_TRUE(m_reader.FindChunk(m_riff, FourCC("odd1"), odd));
    EXPECT_EQ(odd.dataOffset, 20u);
    EXPECT_EQ(odd.nextOffset, 24u);  // 3 bytes and the pad byte
    std::array<char, 16> buf{};
    EXPECT_EQ(m_reader.Read(odd, 0, buf.data(), buf.size()), 3);  // the pad byte is not data
    EXPECT_EQ(std::string(buf.data(), 3), "abc");
    EXPECT_EQ(m_reader.Read(odd, 3, buf.data(), buf.size()), 0);

    ASSERT_TRUE(m_reader.FindList(m_riff, FourCC("INFO"), list));
    EXPECT_EQ(Walk(list), (std::vector<std::string>{"IART", "INAM"}));
    ASSERT_TRUE(m_reader.FindChunk(list, FourCC("IART"), inner));
    EXPECT_EQ(m_reader.Read(inner, 0, buf.data(), buf.size()), 1);
    EXPECT_EQ(buf[0], 'x');
    // The same id is found at the level it is looked for, not inside a list.
    ASSERT_TRUE(m_reader.FindChunk(m_riff, FourCC("IART"), outer));
    EXPECT_EQ(m_reader.Read(outer, 0, buf.data(), buf.size()), 5);
    EXPECT_FALSE(m_reader.FindChunk(list, FourCC("even"), inner));
}

TEST_F(RiffReaderTest, SizesRunningPastTheParentOrTheFileAreCutThere)
{
    // IART claims 1000 bytes inside a list that holds 6 of them; the chunk
    // after the list must not be read as part of it.
    OpenRiff(Riff({List("INFO", {{"IART", Text("short"), 1000}}), {"tail", Text("LEAKLEAK"), {}}}));
    RiffChunk list, iart, next;
    ASSERT_TRUE(m_reader.FindList(m_riff, FourCC("INFO"), list));
    ASSERT_TRUE(m_reader.FindChunk(list, FourCC("IART"), iart));
    EXPECT_EQ(iart.size, 1000u);
    EXPECT_EQ(iart.dataEnd, list.dataEnd);
    EXPECT_FALSE(iart.Complete());
    std::array<char, 1000> buf{};
    EXPECT_EQ(m_reader.Read(iart, 0, buf.data(), buf.size()), 6);
    EXPECT_FALSE(m_reader.NextChunk(list, iart, next));
    ASSERT_TRUE(m_reader.NextChunk(m_riff, list, next));
    EXPECT_EQ(IdText(next.id), "tail");

    // A RIFF size past the end of the file and a last chunk cut off by it.
    auto bytes = Riff({{"abcd", Text("0123456789"), {}}}, 0xFFFFFFF0u);
    bytes.resize(bytes.size() - 4);
    OpenRiff(bytes);
    EXPECT_EQ(m_riff.dataEnd, bytes.size());
    RiffChunk cut;
    ASSERT_TRUE(m_reader.FirstChunk(m_riff, cut));
    EXPECT_EQ(m_reader.Read(cut, 0, buf.data(), buf.size()), 6);
    EXPECT_FALSE(m_reader.NextChunk(m_riff, cut, next));
}

TEST_F(RiffReaderTest, WalkEndsAtAHeaderThatDoesNotFit)
{
    auto bytes = Riff({{"abcd", Text("1234"), {}}});
    // Five stray bytes after the last chunk, counted in the RIFF size.
    bytes.insert(bytes.end(), {'e', 'f', 'g', 'h', 1});
    bytes[4] = static_cast<uint8_t>(bytes.size() - 8);
    OpenRiff(bytes);
    EXPECT_EQ(Walk(m_riff), (std::vector<std::string>{"abcd"}));
}

TEST_F(RiffReaderTest, RefusesWhatIsNotARiffFile)
{
    RiffChunk riff;
    for (const Bytes& bytes : {Bytes{}, Text("RIFF\x04"), Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}}) {
        ASSERT_TRUE(m_reader.Open(m_dir.Write("other", bytes).string()));
        EXPECT_FALSE(m_reader.DescendRiff(riff));
    }
    EXPECT_FALSE(m_reader.Open((m_dir / "missing").string()));
    EXPECT_FALSE(m_reader.Open(m_dir.Path().string()));  // a folder
    EXPECT_FALSE(m_reader.IsOpen());
}
