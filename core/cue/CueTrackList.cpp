#include "core/cue/CueTrackList.h"

#include <algorithm>
#include <limits>
#include <string>

namespace cue {
namespace {

std::u16string DefaultTitle(int32_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 2)
        digits.insert(0, 1, '0');
    return u"Track " + std::u16string(digits.begin(), digits.end());
}

// The audio of a file in 1/75 s, rounded up: its data size at its byte rate
// counts every sample frame, where the length its source reports may count
// whole seconds only (WAVE) or be rounded down (MP3). A data size at its
// 32-bit limit may have been cut; the source's length stands then.
uint32_t AudioLengthOf(const TrackInfo& file)
{
    const uint64_t bytesPerSecond = file.wfx.nAvgBytesPerSec;
    if (bytesPerSecond == 0 || file.nDataSize == std::numeric_limits<uint32_t>::max())
        return file.nLength;
    const uint64_t length = (uint64_t{file.nDataSize} * 75 + bytesPerSecond - 1) / bytesPerSecond;
    return static_cast<uint32_t>(std::min<uint64_t>(length, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CueTrackList::Entry* CueTrackList::At(int32_t number)
{
    if (number < 1 || number > kMaxTracks)
        return nullptr;
    return &m_tracks[static_cast<size_t>(number - 1)];
}

void CueTrackList::SetUp(int32_t number, const File& file, const std::u16string& performer)
{
    Entry* e = At(number);
    if (e == nullptr)
        return;
    *e = Entry{};
    e->named = true;
    e->fileLength = AudioLengthOf(file.info);
    e->fileEnd = std::max(file.info.nEnd, 0);
    TrackInfo& t = e->info;
    t.strPath = file.path;
    t.strDisplayName = file.name;
    t.nSourceType = file.sourceType;
    t.strFormatName = file.info.strFormatName;
    t.nDataSize = file.info.nDataSize;
    t.strTitle = DefaultTitle(number);
    t.strArtist = performer;
    t.wfx = file.info.wfx;
    t.nLength = file.info.nLength;
    t.nEnd = static_cast<int32_t>(std::min<uint32_t>(file.info.nLength, 0x7FFFFFFF));
    t.nStart = 0;
    m_count = std::max(m_count, number);
}

void CueTrackList::SetTitle(int32_t number, const std::u16string& title)
{
    if (Entry* e = At(number))
        e->info.strTitle = title;
}

void CueTrackList::SetArtist(int32_t number, const std::u16string& artist)
{
    if (Entry* e = At(number))
        e->info.strArtist = artist;
}

void CueTrackList::SetIndex00(int32_t number, uint32_t position)
{
    if (Entry* e = At(number))
        e->index00 = position;
}

void CueTrackList::SetStart(int32_t number, uint32_t position)
{
    if (Entry* e = At(number))
        e->info.nStart = static_cast<int32_t>(std::min<uint32_t>(position, 0x7FFFFFFF));
}

bool CueTrackList::Finish()
{
    for (int32_t k = 1; k <= m_count; ++k) {
        Entry& e = *At(k);
        if (!e.named)
            continue;
        const uint64_t start = static_cast<uint32_t>(e.info.nStart);
        const uint64_t length = e.fileLength;
        // A track starts inside its file's audio, and before the end position
        // of the file's source, so that its range reads from its start.
        const uint64_t limit = std::min<uint64_t>(length, static_cast<uint32_t>(e.fileEnd));
        if (start >= limit || (e.index00 != 0 && e.index00 > start))
            return false;

        // Where the track after it begins, when that track lies in the same
        // file; else the end of the track's file.
        if (k < m_count) {
            const Entry& next = *At(k + 1);
            if (next.named && next.info.strPath == e.info.strPath) {
                const uint64_t end = next.index00 != 0 ? next.index00 : static_cast<uint32_t>(next.info.nStart);
                if (end <= start || end > length)
                    return false;
                e.info.nEnd = static_cast<int32_t>(end - 1);
                e.info.nLength = static_cast<uint32_t>(end - start);
                continue;
            }
        }
        // The last track of its file plays to the file's last sample frame:
        // its range ends at the end position of the file's source, which
        // reads to the end of the data.
        e.info.nEnd = e.fileEnd;
        e.info.nLength = static_cast<uint32_t>(length - start);
    }
    return true;
}

}  // namespace cue
