/*
 * Turns a cue sheet into a list of tracks that lie in WAVE and MP3 files. Init decodes the sheet,
 * passes it line by line to Parse, and has the track list work out ends and lengths once all lines
 * are in. Parse keeps its state in m_file, m_nCurrentTrack and m_performer, so line order matters:
 * a FILE line serves the TRACK lines after it, and a TRACK line the TITLE, PERFORMER and INDEX
 * lines after it. The object describes tracks only; its read methods deliver no audio.
 */
#include "core/cue/MusicDataCue.h"

#include <algorithm>
#include <utility>

#include "core/cue/CueLineSplitter.h"
#include "core/cue/CueText.h"
#include "core/cue/CueValues.h"
#include "core/mp3/MusicDataMP3.h"
#include "core/wave/MusicDataWave.h"
#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

namespace {

const MusicDataTypeInfo kTypeInfo{u"Cue Sheet", u"cue"};

// A sheet larger than this is no cue sheet; it is refused rather than held.
constexpr size_t kMaxSheetBytes = 16 * 1024 * 1024;

// Only the token is folded to upper case, so the keyword must be given in upper case. Folding
// covers a to z alone and does not depend on the locale.
bool IsKeyword(const std::u16string& token, std::u16string_view keyword)
{
    if (token.size() != keyword.size())
        return false;
    for (size_t i = 0; i < token.size(); ++i) {
        char16_t c = token[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// The extension of a file name from its last dot, in upper case ASCII.
bool HasExtension(const std::u16string& fileName, std::u16string_view upperExtension)
{
    const size_t dot = fileName.rfind(u'.');
    return dot != std::u16string::npos && IsKeyword(fileName.substr(dot), upperExtension);
}

// The whole sheet; false when it cannot be read as a file.
bool ReadSheet(const std::u16string& path, std::string& bytes, bool& tooLarge)
{
    tooLarge = false;
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return false;
    platform::RegularFile file;
    if (!file.Open(platform::Utf16ToUtf8(path)))
        return false;
    if (file.Size() > kMaxSheetBytes) {
        // Still returns true, since the file could be opened; the flag lets Init answer with
        // MUSICDATA_ERR_BROKEN instead of MUSICDATA_ERR_OPEN.
        tooLarge = true;
        return true;
    }
    bytes.clear();
    return file.ReadUpTo(bytes, kMaxSheetBytes);
}

// The sources that describe the files a sheet names.
std::unique_ptr<CMusicData> MakeProbe(int32_t sourceType)
{
    if (sourceType == SOURCE_WAVE)
        return std::make_unique<CMusicDataWave>();
    if (sourceType == SOURCE_MP3)
        return std::make_unique<CMusicDataMP3>();
    return nullptr;
}

}  // namespace

CMusicDataCue::CMusicDataCue() : m_probeFactory(MakeProbe) {}
CMusicDataCue::CMusicDataCue(ProbeFactory probeFactory) : m_probeFactory(std::move(probeFactory)) {}
CMusicDataCue::~CMusicDataCue() = default;

const MusicDataTypeInfo* CMusicDataCue::GetTypeInfo()
{
    return &kTypeInfo;
}

int32_t CMusicDataCue::Init(const std::u16string& path)
{
    m_file.reset();
    m_performer.clear();
    m_nCurrentTrack = 0;
    m_tracks = cue::CueTrackList{};
    m_nTrackCount = 0;
    m_unreadableFile.clear();

    std::string bytes;
    bool tooLarge = false;
    if (!ReadSheet(path, bytes, tooLarge))
        return MUSICDATA_ERR_OPEN;
    if (tooLarge)
        return MUSICDATA_ERR_BROKEN;
    const size_t slash = path.rfind(u'/');
    // "/music/a.cue" gives "/music/". A path without a slash gives an empty folder, and the
    // sheet's relative names are then used unchanged.
    m_szFolder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);

    const std::u16string text = cue::DecodeCueText(bytes);
    // Lives for this one call, so a later Init probes the files again.
    Described described;
    for (const std::u16string_view line : cue::SplitCueLines(text)) {
        if (const int32_t status = Parse(cue::SplitCueLine(line), described); status != MUSICDATA_OK)
            return status;
    }
    if (!m_tracks.Finish())
        return MUSICDATA_ERR_BROKEN;
    // Set last: after a failed Init the count is still 0, even if m_tracks is partly filled.
    m_nTrackCount = m_tracks.Count();
    return MUSICDATA_OK;
}

int32_t CMusicDataCue::Parse(const std::vector<std::u16string>& tokens, Described& described)
{
    if (tokens.empty() || IsKeyword(tokens[0], u"REM"))
        return MUSICDATA_OK;
    const std::u16string& keyword = tokens[0];
    const int32_t t = m_nCurrentTrack;
    // The number is 0 until the first TRACK line. Lines under a number outside 1 to 100 are
    // checked for their form but change no track.
    const bool inTrack = t >= 1 && t <= cue::CueTrackList::kMaxTracks;

    if (IsKeyword(keyword, u"PERFORMER")) {
        if (tokens.size() < 2)
            return MUSICDATA_ERR_BROKEN;
        // A performer given before the first track becomes the default artist of the tracks set up
        // later; inside a track it replaces that track's artist alone.
        if (inTrack)
            m_tracks.SetArtist(t, tokens[1]);
        else if (t == 0)
            m_performer = tokens[1];
        return MUSICDATA_OK;
    }
    if (IsKeyword(keyword, u"TITLE")) {
        // Further tokens are ignored, so an unquoted TITLE Blue Sky keeps only "Blue".
        if (tokens.size() < 2)
            return MUSICDATA_ERR_BROKEN;
        if (inTrack)
            m_tracks.SetTitle(t, tokens[1]);
        return MUSICDATA_OK;
    }
    if (IsKeyword(keyword, u"FILE")) {
        // The exact count refuses an unquoted name with blanks. The type word must be WAVE for MP3
        // files too, because the extension selects the source.
        if (tokens.size() != 3 || !IsKeyword(tokens[2], u"WAVE"))
            return MUSICDATA_ERR_BROKEN;
        return OpenFile(tokens[1], described);
    }
    if (IsKeyword(keyword, u"TRACK")) {
        if (tokens.size() != 3 || !IsKeyword(tokens[2], u"AUDIO"))
            return MUSICDATA_ERR_BROKEN;
        const int64_t number = cue::ParseCueNumber(tokens[1]);
        // Clamping comes before the narrowing, which could otherwise turn 4294967297 into track 1.
        // A number of 500 becomes 101 and -7 becomes -1, both outside the valid range.
        m_nCurrentTrack = static_cast<int32_t>(std::clamp<int64_t>(number, -1, cue::CueTrackList::kMaxTracks + 1));
        if (m_nCurrentTrack >= 1 && m_nCurrentTrack <= cue::CueTrackList::kMaxTracks) {
            // A track needs a file to lie in.
            if (!m_file)
                return MUSICDATA_ERR_BROKEN;
            m_tracks.SetUp(m_nCurrentTrack, *m_file, m_performer);
        }
        return MUSICDATA_OK;
    }
    if (IsKeyword(keyword, u"INDEX")) {
        if (tokens.size() != 3)
            return MUSICDATA_ERR_BROKEN;
        if (!inTrack)
            return MUSICDATA_OK;
        // Index 0 marks where the track before this one ends, and index 1 where this track starts;
        // another number refuses the sheet. INDEX 01 00:02:00 starts the track at 150.
        const int64_t index = cue::ParseCueNumber(tokens[1]);
        const uint32_t time = cue::ParseCueTime(tokens[2]);
        if (index == 0)
            m_tracks.SetIndex00(t, time);
        else if (index == 1)
            m_tracks.SetStart(t, time);
        else
            return MUSICDATA_ERR_BROKEN;
        return MUSICDATA_OK;
    }
    return MUSICDATA_OK;  // CATALOG, FLAGS, ISRC, PREGAP, POSTGAP, SONGWRITER and the like
}

int32_t CMusicDataCue::OpenFile(const std::u16string& name, Described& described)
{
    cue::CueTrackList::File file;
    const size_t slash = name.rfind(u'/');
    file.name = slash == std::u16string::npos ? name : name.substr(slash + 1);
    // Absolute names stay as they are; "song.wav" in a sheet under "/music/" becomes
    // "/music/song.wav". Paths are later compared as text, so two spellings of one file count as
    // two files.
    file.path = !name.empty() && name[0] == u'/' ? name : m_szFolder + name;
    if (HasExtension(file.name, u".WAV")) {
        file.sourceType = SOURCE_WAVE;
    } else if (HasExtension(file.name, u".MP3")) {
        file.sourceType = SOURCE_MP3;
    } else {
        m_unreadableFile = file.path;
        return MUSICDATA_ERR_BROKEN;
    }

    // The same resolved path is the same file: it is opened once. The type
    // follows from the path, so a description found fits the line.
    if (const auto known = described.find(file.path); known != described.end()) {
        file.info = known->second;
    } else {
        const std::unique_ptr<CMusicData> probe = m_probeFactory ? m_probeFactory(file.sourceType) : nullptr;
        // Index 0 of the probe stands for the whole file. A file that cannot be described refuses
        // the sheet, and its path is kept in m_unreadableFile.
        if (!probe || probe->Init(file.path) != MUSICDATA_OK || probe->GetTrackInfo(0, &file.info) != MUSICDATA_OK) {
            m_unreadableFile = file.path;
            return MUSICDATA_ERR_BROKEN;
        }
        described.emplace(file.path, file.info);
    }
    // Tracks already set up are unaffected, because SetUp copied what they need from the previous
    // file.
    m_file = std::move(file);
    return MUSICDATA_OK;
}

int32_t CMusicDataCue::GetTrackCount(int32_t* count)
{
    if (count == nullptr)
        return MUSICDATA_ERR_PARAM;
    *count = m_nTrackCount;
    return MUSICDATA_OK;
}

int32_t CMusicDataCue::GetTrackInfo(int32_t index, TrackInfo* out)
{
    // Indexes start at 0 and track numbers at 1. A sheet with only tracks 1 and 3 has a count of
    // 3, and index 1 then gives an empty record.
    if (out == nullptr || index < 0 || index >= m_nTrackCount)
        return MUSICDATA_ERR_PARAM;
    // The copy overwrites the whole record, so the caller's bFailed is saved and put back.
    const int32_t failed = out->bFailed;
    *out = m_tracks.Track(index + 1);
    out->bFailed = failed;
    return MUSICDATA_OK;
}

// Accepts any range and stores nothing, since each track already carries its own start and end.
int32_t CMusicDataCue::SetRange(uint32_t, uint32_t)
{
    return MUSICDATA_OK;
}

// Reports success but leaves both outputs untouched, so a caller must not take data or a size from
// them.
int32_t CMusicDataCue::Read(uint8_t**, uint32_t*)
{
    return MUSICDATA_OK;
}

int32_t CMusicDataCue::ReadAll(uint8_t**, uint32_t*)
{
    return MUSICDATA_OK;
}
