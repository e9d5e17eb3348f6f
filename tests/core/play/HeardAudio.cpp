#include "tests/core/play/HeardAudio.h"

#include <sstream>

#include "tests/core/play/FakeSource.h"

namespace playtest {

namespace {

// Whether the words from `w` on are the stretches from `s` on and nothing else.
bool Matches(const std::vector<uint32_t>& words, size_t w, const std::vector<Heard>& stretches, size_t s,
             uint32_t channel)
{
    if (s == stretches.size())
        return w == words.size();
    const Heard& h = stretches[s];
    const uint32_t length = h.frames > h.from ? h.frames - h.from : 0;
    uint32_t run = 0;
    while (run < length && w + run < words.size() && words[w + run] == FakeSource::Word(h.track, channel, h.from + run))
        ++run;
    if (h.whole)
        return run == length && Matches(words, w + run, stretches, s + 1, channel);
    // A cut run is as long as it goes, or empty when the same entry follows
    // from the same frame.
    return Matches(words, w + run, stretches, s + 1, channel) ||
           (run > 0 && Matches(words, w, stretches, s + 1, channel));
}

}  // namespace

std::string Describe(const std::vector<uint32_t>& words)
{
    std::ostringstream out;
    for (size_t i = 0; i < words.size();) {
        size_t j = i + 1;
        while (j < words.size() && words[j] == words[j - 1] + 1)
            ++j;
        out << " [track " << (words[i] >> 24) << " frames " << (words[i] & 0x7FFFFF) << ".."
            << (words[j - 1] & 0x7FFFFF) << "]";
        i = j;
    }
    return out.str();
}

::testing::AssertionResult HeardInOrder(const std::vector<uint32_t>& words, const std::vector<Heard>& stretches,
                                        uint32_t channel)
{
    if (Matches(words, 0, stretches, 0, channel))
        return ::testing::AssertionSuccess();
    std::ostringstream expected;
    for (const Heard& h : stretches)
        expected << " [track " << h.track << (h.whole ? " whole" : " first frames") << " from " << h.from << "]";
    return ::testing::AssertionFailure() << "channel " << channel << " heard" << Describe(words) << "\n expected"
                                         << expected.str();
}

}  // namespace playtest
