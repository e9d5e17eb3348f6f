/*
 * Checks the slot that holds one music source at a time: what it answers with no source, how an
 * opened range comes out as blocks, and how it recognises its entry. Sources come from the fake
 * factory, whose frames take 8 bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/play/MusicDataSlot.h"
#include "tests/core/play/FakeSource.h"

namespace {

TEST(MusicDataSlot, WithoutASourceAnswersNothing)
{
    MusicDataSlot slot;
    EXPECT_EQ(slot.Read().status, MUSICDATA_ERR_SEQUENCE);
    EXPECT_TRUE(slot.Read().block.EndsTrack());
    EXPECT_EQ(slot.SetRange(0, 0), MUSICDATA_ERR_SEQUENCE);
    EXPECT_EQ(slot.Streamable(), 0);
    EXPECT_EQ(slot.DsdFlag(), 0);
    EXPECT_EQ(slot.DataSize(), 0u);
    // A type no source serves leaves it so.
    EXPECT_EQ(slot.Open(FakeEntry(1, 100).strPath, 9, FakeSourceFactory()), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(slot.Read().status, MUSICDATA_ERR_SEQUENCE);
}

TEST(MusicDataSlot, ReadsTheOpenedRangeInOwnedBlocks)
{
    const TrackInfo entry = FakeEntry(3, 5000, ";block=4000;rate=48000");
    MusicDataSlot slot;
    ASSERT_EQ(slot.Open(entry.strPath, entry.nSourceType, FakeSourceFactory()), MUSICDATA_OK);
    EXPECT_EQ(slot.Format().nSamplesPerSec, 48000u);
    EXPECT_EQ(slot.DataSize(), 5000u * 8);
    // From 1 s (75 positions) to the end of a longer track.
    const TrackInfo longer = FakeEntry(3, 55000, ";block=4000;rate=48000");
    ASSERT_EQ(slot.Open(longer.strPath, longer.nSourceType, FakeSourceFactory()), MUSICDATA_OK);
    // 75 positions make one second, so reading starts at frame 48000; an end of 0 means the end of
    // the track. Of 55000 frames 7000 remain, read as 4000 and then 3000.
    ASSERT_EQ(slot.SetRange(75, 0), MUSICDATA_OK);
    MusicDataSlot::ReadResult read = slot.Read();
    ASSERT_EQ(read.status, MUSICDATA_OK);
    ASSERT_EQ(read.block.size, 4000u * 8);
    uint32_t first = 0;
    // Joins the first four bytes, lowest first, into one sample word.
    for (int k = 0; k < 4; ++k)
        first |= uint32_t{read.block.data[k]} << (8 * k);
    EXPECT_EQ(first, FakeSource::Word(3, 0, 48000));
    read = slot.Read();
    // The last block arrives together with the end status, so its data must still be used.
    EXPECT_EQ(read.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(read.block.size, 3000u * 8);
}

TEST(MusicDataSlot, KnowsTheEntryItWasOpenedFor)
{
    TrackInfo entry = FakeEntry(1, 1000);
    entry.nStart = 75;
    entry.nEnd = 900;
    MusicDataSlot slot;
    // The match rests on the recorded path, start and end; no source is opened here.
    slot.SetEntry({entry.strPath, entry.nStart, entry.nEnd});
    EXPECT_TRUE(slot.IsOpenFor(entry));
    TrackInfo other = entry;
    other.nEnd = 901;
    EXPECT_FALSE(slot.IsOpenFor(other));
    other = entry;
    other.strPath += u";fail";
    EXPECT_FALSE(slot.IsOpenFor(other));
}

}  // namespace
