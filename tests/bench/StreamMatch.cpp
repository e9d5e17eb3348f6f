/*
 * Compares a captured device stream with the frames a list of entries should give, and tells in
 * the test failure where the two part. HoldsEntriesInOrder carries one position through the
 * stream: for each entry FindEntryStart settles the first frame, then MatchRun or
 * MatchThroughSilence compares the frames and moves the position past them, and whatever is left
 * must be silence. Positions count whole frames of the list's layout, so the stream's size is
 * checked before its frames are read. FindRun only adds detail to failure texts.
 * DopMarkersAlternate is a separate pass over the marker bytes, which the frame comparison leaves
 * out.
 */
#include "tests/bench/StreamMatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "plugins/common/PlayerPluginIF.h"

namespace benchtest {
namespace {

// 0x96 is 10010110 and 0x69 is 01101001: the same eight bits read from the other end.
constexpr uint8_t kDsdIdle = 0x96;
constexpr uint8_t kDsdIdleReversed = 0x69;

bool IsSilentUnit(const uint8_t* unit, DeviceMode mode)
{
    switch (mode) {
    case DeviceMode::Pcm:
        return unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 0;
    case DeviceMode::Dop:
        // The marker in unit[3] is not looked at in an idle word, so idle with either marker
        // counts as silence.
        return (unit[0] == 0 && unit[1] == kDsdIdle && unit[2] == kDsdIdle) ||
               (unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 0);
    case DeviceMode::NativeDsd:
        return unit[0] == kDsdIdle || unit[0] == kDsdIdleReversed;
    }
    // A mode that no case handles counts as sound, so it can't be passed over as silence.
    return false;
}

// Equal frames; DoP words without their marker byte, which the engine
// rewrites.
bool SameFrame(const uint8_t* a, const uint8_t* b, const StreamLayout& layout)
{
    if (layout.mode != DeviceMode::Dop)
        return std::equal(a, a + layout.FrameBytes(), b);
    // Each step takes one four-byte word; its last byte, at + 3, is the marker and stays out of
    // the comparison.
    for (size_t at = 0; at < layout.FrameBytes(); at += 4)
        if (a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2])
            return false;
    return true;
}

std::string FrameText(const uint8_t* frame, const StreamLayout& layout)
{
    std::string text;
    const size_t unit = layout.Unit();
    for (uint32_t c = 0; c < layout.channels; ++c) {
        char part[16];
        const uint8_t* u = frame + c * unit;
        // Words are stored low byte first and printed from u[3] down, so the bytes 34 12 00 00
        // read as 00001234. Units of another size show their first byte only.
        if (unit == 4)
            std::snprintf(part, sizeof part, "%02x%02x%02x%02x", u[3], u[2], u[1], u[0]);
        else
            std::snprintf(part, sizeof part, "%02x", u[0]);
        text += (c == 0 ? "" : " ") + std::string(part);
    }
    return text;
}

// Where the count frames of an entry from frame `from` stand in the stream
// near `around`; -1 when nowhere within the window.
long long FindRun(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& entry, size_t from, size_t count,
                  size_t around, const StreamLayout& layout)
{
    const size_t fb = layout.FrameBytes();
    const size_t total = stream.size() / fb;
    const size_t entryFrames = entry.size() / fb;
    // Near the entry's end fewer frames are left than asked for. from must not lie past the
    // entry's end, or the unsigned subtraction wraps; both callers pass the index of a frame in
    // the entry.
    count = std::min(count, entryFrames - from);
    constexpr size_t kWindow = 1 << 20;
    // The test before the subtraction keeps lo from wrapping near the stream's start: around
    // 2000000 gives lo 951424, around 500 gives 0.
    const size_t lo = around > kWindow ? around - kWindow : 0;
    const size_t hi = std::min(total, around + kWindow);
    // The whole run has to fit below hi, which also keeps the reads inside the stream. The search
    // goes upward from lo, so where frames repeat it returns the earliest place in the window, not
    // the one nearest to around.
    for (size_t at = lo; at + count <= hi; ++at) {
        bool same = true;
        for (size_t k = 0; k < count && same; ++k)
            same = SameFrame(stream.data() + (at + k) * fb, entry.data() + (from + k) * fb, layout);
        if (same)
            return static_cast<long long>(at);
    }
    return -1;
}

}  // namespace

bool IsSilentFrame(const uint8_t* frame, const StreamLayout& layout)
{
    for (uint32_t c = 0; c < layout.channels; ++c)
        if (!IsSilentUnit(frame + c * layout.Unit(), layout.mode))
            return false;
    return true;
}

namespace {

// Where entries from pos on start: after any silence when free, else at pos;
// an entry that begins with frames that look like silence begins that many
// frames before the first sound.
testing::AssertionResult FindEntryStart(const std::vector<uint8_t>& stream, const EntryAudio& entry,
                                        const StreamLayout& layout, size_t pos, bool afterSilence, size_t& start)
{
    const size_t fb = layout.FrameBytes();
    const size_t total = stream.size() / fb;
    const size_t frames = entry.device.size() / fb;
    size_t lead = 0;
    while (lead < frames && IsSilentFrame(entry.device.data() + lead * fb, layout))
        ++lead;
    // Holds for an entry without frames too, as lead and frames are then both 0. The check comes
    // before the return for afterSilence, so such an entry fails whatever the joins are.
    if (lead == frames)
        return testing::AssertionFailure() << entry.label << " is all silence: nothing to find";
    start = pos;
    if (!afterSilence)
        return testing::AssertionSuccess();
    size_t sound = pos;
    while (sound < total && IsSilentFrame(stream.data() + sound * fb, layout))
        ++sound;
    if (sound == total)
        return testing::AssertionFailure() << entry.label << " missing: only silence from stream frame " << pos
                                           << " to the end (" << total << " frames)";
    // The entry's own silent lead needs room after pos. With pos 100 and lead 5, sound at 103
    // would put the start at 98, inside what was already matched, and is a failure; sound at 110
    // gives start 105. This also keeps sound - lead from wrapping.
    if (sound < pos + lead)
        return testing::AssertionFailure() << entry.label << ": sound at stream frame " << sound
                                           << ", before where it can begin (" << pos + lead
                                           << "): " << FrameText(stream.data() + sound * fb, layout);
    start = sound - lead;
    return testing::AssertionSuccess();
}

// The entry's frames one after another from start; pos is set past them.
testing::AssertionResult MatchRun(const std::vector<uint8_t>& stream, const EntryAudio& entry, size_t index,
                                  size_t entries, const StreamLayout& layout, size_t start, size_t shortBy,
                                  size_t& pos)
{
    const size_t fb = layout.FrameBytes();
    const size_t total = stream.size() / fb;
    const size_t frames = entry.device.size() / fb;
    size_t mismatches = 0;
    size_t firstBad = frames;
    // A start at or past the stream's end gives 0 frames present instead of a wrapped subtraction.
    const size_t present = start < total ? std::min(frames, total - start) : 0;
    // Goes on after the first difference, so that the failure can tell one bad frame from a stream
    // that is wrong from there on.
    for (size_t i = 0; i < present; ++i) {
        if (!SameFrame(stream.data() + (start + i) * fb, entry.device.data() + i * fb, layout)) {
            ++mismatches;
            firstBad = std::min(firstBad, i);
        }
    }
    pos = start + present;
    // Missing frames are forgiven only up to shortBy, differing ones not at all: with 1000 frames
    // and shortBy 10, a stream holding 990 equal frames passes and one holding 989 fails.
    if (mismatches == 0 && frames - present <= shortBy)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << entry.label << " (entry " << index + 1 << " of " << entries << ", " << frames
            << " frames) from stream frame " << start << ": ";
    if (present < frames)
        failure << "the stream ends after " << present << " of its frames; ";
    if (mismatches != 0) {
        failure << mismatches << " frames differ, the first at its frame " << firstBad << " (stream frame "
                << start + firstBad << "): expected " << FrameText(entry.device.data() + firstBad * fb, layout)
                << ", got " << FrameText(stream.data() + (start + firstBad) * fb, layout);
        // Looks for up to 64 frames from the first difference elsewhere in the stream. A positive
        // offset means they stand later than expected, as after an inserted gap; a negative one
        // that they stand earlier, as after lost frames. If expected at 500 and found at 516, the
        // offset is 16.
        const long long found = FindRun(stream, entry.device, firstBad, 64, start + firstBad, layout);
        if (found >= 0)
            failure << "; its frames from there stand at stream frame " << found << " (offset "
                    << found - static_cast<long long>(start + firstBad) << ")";
        else
            failure << "; its frames from there are not found nearby";
    }
    return failure;
}

// The entry's frames in order from pos, silent frames of the stream passed
// over between any two of them (taking the earliest match is never wrong:
// a frame matched against silence could itself have been passed over).
testing::AssertionResult MatchThroughSilence(const std::vector<uint8_t>& stream, const EntryAudio& entry,
                                             size_t index, size_t entries, const StreamLayout& layout,
                                             size_t shortBy, size_t& pos)
{
    const size_t fb = layout.FrameBytes();
    const size_t total = stream.size() / fb;
    const size_t frames = entry.device.size() / fb;
    size_t skipped = 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* want = entry.device.data() + i * fb;
        // Equality is tested before silence, so a silent frame that the entry itself wants next is
        // taken as the entry's and not skipped.
        while (pos < total && !SameFrame(stream.data() + pos * fb, want, layout) &&
               IsSilentFrame(stream.data() + pos * fb, layout)) {
            ++pos;
            ++skipped;
        }
        // Frame i is the first one not found, so frames - i are missing; that is accepted up to
        // shortBy.
        if (pos == total) {
            if (frames - i <= shortBy)
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << entry.label << " (entry " << index + 1 << " of " << entries
                                               << "): the stream ends at its frame " << i << " of " << frames;
        }
        // The loop above stopped inside the stream, so the frame here is either the wanted one or
        // a sound that does not belong at this place.
        if (!SameFrame(stream.data() + pos * fb, want, layout)) {
            auto failure = testing::AssertionFailure();
            failure << entry.label << " (entry " << index + 1 << " of " << entries << ", " << frames
                    << " frames): its frame " << i << " expected at stream frame " << pos << " (after " << skipped
                    << " silent frames passed over in it): expected " << FrameText(want, layout) << ", got "
                    << FrameText(stream.data() + pos * fb, layout);
            const long long found = FindRun(stream, entry.device, i, 64, pos, layout);
            if (found >= 0)
                failure << "; its frames from there stand at stream frame " << found;
            return failure;
        }
        ++pos;
    }
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult HoldsEntriesInOrder(const std::vector<uint8_t>& stream, const ExpectedList& expected,
                                             Joins joins, size_t endMayBeShortBy)
{
    const StreamLayout& layout = expected.layout;
    const size_t fb = layout.FrameBytes();
    if (stream.size() % fb != 0)
        return testing::AssertionFailure() << "the stream of " << stream.size() << " bytes is not whole frames of "
                                           << fb;
    const size_t total = stream.size() / fb;
    const size_t count = expected.entries.size();

    size_t pos = 0;
    for (size_t e = 0; e < count; ++e) {
        const EntryAudio& entry = expected.entries[e];
        // Only the last entry may be cut off at its end; a shortfall in an earlier one would be a
        // gap or a loss.
        const size_t shortBy = e + 1 == count ? endMayBeShortBy : 0;
        // A Gapless trace with 10 silent frames, then entries of 100 and 50 frames without silent
        // leads: the first starts at 10 and moves pos to 110, the second must start at exactly 110
        // and moves pos to 160, and from 160 on only silence may follow.
        size_t start = pos;
        // Passing over silence frame by frame finds its own start.
        const bool afterSilence = joins != Joins::Anywhere && (e == 0 || joins == Joins::BetweenEntries);
        if (auto found = FindEntryStart(stream, entry, layout, pos, afterSilence, start); !found)
            return found;
        pos = start;
        const testing::AssertionResult matched =
            joins == Joins::Anywhere ? MatchThroughSilence(stream, entry, e, count, layout, shortBy, pos)
                                     : MatchRun(stream, entry, e, count, layout, start, shortBy, pos);
        if (!matched)
            return matched;
    }
    // Frames played twice at the end show up here, unless they are silent. For an empty list pos
    // is still 0, so the whole stream must be silence.
    for (size_t f = pos; f < total; ++f)
        if (!IsSilentFrame(stream.data() + f * fb, layout))
            return testing::AssertionFailure() << "sound after the last entry at stream frame " << f << " ("
                                               << f - pos << " frames past its end): "
                                               << FrameText(stream.data() + f * fb, layout);
    return testing::AssertionSuccess();
}

testing::AssertionResult DopMarkersAlternate(const std::vector<uint8_t>& stream, const StreamLayout& layout)
{
    const size_t fb = layout.FrameBytes();
    const size_t total = stream.size() / fb;
    for (uint32_t c = 0; c < layout.channels; ++c) {
        auto word = [&](size_t frame) { return stream.data() + frame * fb + c * 4; };
        size_t words = 0;
        // 0 is neither marker, so the first word of a channel may carry either of them.
        uint8_t previous = 0;
        for (size_t f = 0; f < total; ++f) {
            // previous is left as it was, so the alternation runs on across zero words: 05, zero,
            // FA passes, while 05, zero, 05 fails.
            if (word(f)[0] == 0 && word(f)[1] == 0 && word(f)[2] == 0 && word(f)[3] == 0)
                continue;
            ++words;
            const uint8_t marker = word(f)[3];
            const bool valid = marker == DOP_MARKER_A || marker == DOP_MARKER_B;
            if (!valid || marker == previous) {
                char text[80];
                std::snprintf(text, sizeof text, "channel %u frame %zu: marker %02x after %02x", c, f, marker,
                              previous);
                return testing::AssertionFailure() << text;
            }
            previous = marker;
        }
        // Without this, an empty stream or one of zero words alone would pass with no marker
        // checked.
        if (words == 0)
            return testing::AssertionFailure() << "channel " << c << " holds no DoP word";
    }
    return testing::AssertionSuccess();
}

}  // namespace benchtest
