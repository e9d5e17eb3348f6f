/*
 * Turns the play list into text lines and back. Saving copies entries out of the shared store,
 * formats one line for each and writes the whole text as UTF-8. Reading runs in stages: bytes to
 * text, text to lines, a line to seven raw fields, fields to a TrackInfo. Those stages touch no
 * shared state; only then is each entry checked against its own file and appended to the store,
 * after which the play order is rebuilt.
 */
#include "core/playlistfile/PlaylistFile.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "core/play/PlaylistEntries.h"
#include "core/playlist/PlaylistStore.h"
#include "core/playlistfile/PlaylistEntryCheck.h"
#include "core/source/MusicDataStatus.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/file/AtomicFileWrite.h"
#include "platform/file/WholeFileRead.h"
#include "platform/text/TextConvert.h"

namespace {

// ParsePlaylistText cuts at every line feed, even inside quotes, so a break left in a title would
// split its entry in two. Each character is replaced by itself, so a CR LF pair becomes two
// spaces.
std::u16string WithoutLineBreaks(std::u16string_view text)
{
    std::u16string out(text);
    std::replace_if(out.begin(), out.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
    return out;
}

std::u16string Decimal(int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Halves every run of double quotes (a run of odd length loses one more); a
// field of only quotes, 2k + 2 of them, becomes k quotes.
std::u16string Unquote(std::u16string_view field)
{
    // Plain halving would turn the empty field "" into one quote, so the two enclosing quotes are
    // taken off first. A title of a single quote is stored as four: (4 - 2) / 2 = 1.
    const bool onlyQuotes = !field.empty() && std::all_of(field.begin(), field.end(), [](char16_t c) { return c == u'"'; });
    if (onlyQuotes)
        return std::u16string(field.size() >= 2 ? (field.size() - 2) / 2 : 0, u'"');
    std::u16string out;
    for (size_t i = 0; i < field.size();) {
        if (field[i] != u'"') {
            out += field[i++];
            continue;
        }
        size_t run = 0;
        while (i < field.size() && field[i] == u'"') {
            ++run;
            ++i;
        }
        // The enclosing quotes vanish here too, as their odd one is lost: in "a ""b""" the runs
        // are 1, 2 and 3 long and give 0, 1 and 1 quotes, leaving a "b".
        out.append(run / 2, u'"');
    }
    return out;
}

// The file's text: UTF-16 little-endian after its byte-order mark, else
// UTF-8 (after its byte-order mark, when it has one).
std::u16string DecodeText(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        std::u16string text;
        text.reserve((bytes.size() - 2) / 2);
        // An odd byte at the end is dropped, since a unit needs both of its bytes.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(platform::LoadLE16(bytes.data() + i));
        return text;
    }
    std::string_view utf8(bytes);
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
        utf8.remove_prefix(3);
    return platform::Utf8ToUtf16(utf8);
}

// A line of nothing but white space (the end of a file, a blank line between
// entries) is no line of an entry.
bool IsBlank(std::u16string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

std::optional<TrackInfo> EntryOfLine(std::u16string_view line)
{
    const std::optional<std::vector<std::u16string>> fields = SplitPlaylistLine(line);
    if (!fields)
        return std::nullopt;
    TrackInfo entry;
    entry.strPath = (*fields)[0];
    entry.nSourceType = ParsePlaylistNumber((*fields)[1]);
    entry.strTitle = (*fields)[2];
    entry.strArtist = (*fields)[3];
    // The length is written as a signed number, so one above INT32_MAX stands in the file as a
    // negative; this cast brings it back. 4294967295 is written as -1 and read as 4294967295.
    entry.nLength = static_cast<uint32_t>(ParsePlaylistNumber((*fields)[4]));
    entry.nStart = ParsePlaylistNumber((*fields)[5]);
    entry.nEnd = ParsePlaylistNumber((*fields)[6]);
    entry.strDisplayName = DisplayNameOf(entry.strPath);
    if (entry.nSourceType < SOURCE_CDDA || entry.nSourceType > SOURCE_PLUGIN || entry.strPath.empty())
        return std::nullopt;
    return entry;
}

}  // namespace

// Doubles quotes inside the text so that SplitPlaylistLine doesn't take one for the end of the
// field. The enclosing quotes are added by FormatPlaylistLine.
std::u16string QuotePlaylistField(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'"')
            out += c;
    }
    return out;
}

std::u16string FormatPlaylistLine(const TrackInfo& entry)
{
    std::u16string line;
    line += u'"' + QuotePlaylistField(entry.strPath) + u"\",";
    line += Decimal(entry.nSourceType) + u',';
    line += u'"' + QuotePlaylistField(WithoutLineBreaks(entry.strTitle)) + u"\",";
    line += u'"' + QuotePlaylistField(WithoutLineBreaks(entry.strArtist)) + u"\",";
    line += Decimal(static_cast<int32_t>(entry.nLength)) + u',' + Decimal(entry.nStart) + u',' + Decimal(entry.nEnd);
    return line;
}

// Cuts the line into raw fields, quotes included, and unquotes them only at the end. A comma ends
// a field unless it stands inside quotes. AfterQuote means a quote was just met in a quoted field:
// a comma next ends the field, a second quote was a doubled one and goes back to Quoted, anything
// else stops the scan.
std::optional<std::vector<std::u16string>> SplitPlaylistLine(std::u16string_view line)
{
    enum class State { Between, Unquoted, Quoted, AfterQuote };
    State state = State::Between;
    std::vector<std::u16string_view> fields;
    size_t begin = 0;
    auto endField = [&](size_t at) { fields.back() = line.substr(begin, at - begin); };
    bool open = false;  // a field has begun and no comma has ended it
    size_t i = 0;
    for (; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (state == State::Between) {
            // Commas in a row are skipped and make no empty field: 1,,2 has two fields. An empty
            // text still counts because it is written as "".
            if (c == u',')
                continue;
            // Eight fields are already too many, so the rest of the line need not be scanned.
            if (fields.size() == 8)
                break;
            fields.emplace_back();
            begin = i;
            open = true;
            state = c == u'"' ? State::Quoted : State::Unquoted;
        } else if (state == State::Unquoted) {
            if (c == u',') {
                endField(i);
                open = false;
                state = State::Between;
            } else if (c == u'"') {
                // Leaves the field open, so it takes the rest of the line. The line then passes
                // only if this was the seventh field.
                break;
            }
        } else if (state == State::Quoted) {
            if (c == u'"')
                state = State::AfterQuote;
        } else {
            if (c == u',') {
                endField(i);
                open = false;
                state = State::Between;
            } else if (c == u'"') {
                state = State::Quoted;
            } else {
                break;
            }
        }
    }
    // A field that no comma ended runs to the end of the line.
    if (open)
        fields.back() = line.substr(begin);
    if (fields.size() != 7)
        return std::nullopt;
    std::vector<std::u16string> out;
    out.reserve(7);
    for (std::u16string_view f : fields)
        out.push_back(Unquote(f));
    return out;
}

// Skips leading white space, takes one optional sign and stops at the first character that is no
// digit; text without digits gives 0.
int32_t ParsePlaylistNumber(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Capping at 2^31 in the loop keeps a long digit string from overflowing, yet lets
        // -2147483648 through; the final clamp lowers a positive 2147483648 to 2147483647.
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool WritePlaylistFile(const std::filesystem::path& path)
{
    std::error_code error;
    return WritePlaylistFile(path, error);
}

bool WritePlaylistFile(const std::filesystem::path& path, std::error_code& error)
{
    std::u16string text;
    const int n = PlaylistSize();
    for (int i = 0; i < n; ++i) {
        TrackInfo entry;
        {
            // Locked for one copy at a time, so formatting and the file write run without the
            // lock. The list may shrink between rounds, hence the size test against the earlier
            // count.
            PlaylistLock lock;
            if (i >= static_cast<int>(g_Playlist.size()))
                break;
            entry = g_Playlist[static_cast<size_t>(i)];
        }
        text += FormatPlaylistLine(entry);
        text += u"\r\n";
    }
    if (!platform::WriteFileAtomically(path, "\xEF\xBB\xBF" + platform::Utf16ToUtf8(text), error))
        return false;
    // Reached only after a successful write; a failed save leaves the modified flag as it was.
    g_bPlaylistModified = 0;
    return true;
}

std::optional<std::u16string> ReadPlaylistText(const std::filesystem::path& path)
{
    const platform::FileContent content = platform::ReadWholeFile(path);
    // Every play list is saved with its byte-order mark, an empty one too:
    // a file of no bytes is one cut short, not a list.
    if (content.status != platform::FileContent::Status::Read || content.bytes.empty())
        return std::nullopt;
    return DecodeText(content.bytes);
}

PlaylistLines ParsePlaylistText(std::u16string_view text)
{
    PlaylistLines lines;
    std::u16string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
        // Without this the CR of a CR LF ending would stay in the last field.
        while (!line.empty() && (line.back() == u'\r' || line.back() == u'\n'))
            line.remove_suffix(1);
        if (IsBlank(line))
            continue;
        if (std::optional<TrackInfo> entry = EntryOfLine(line))
            lines.entries.push_back(std::move(*entry));
        else
            ++lines.skippedLines;
    }
    return lines;
}

std::vector<DroppedPlaylistEntry> AppendPlaylistEntries(const std::vector<TrackInfo>& entries,
                                                        const PlaylistEntrySink& onEntry)
{
    std::vector<DroppedPlaylistEntry> dropped;
    // Iterates by value because CompletePlaylistEntry changes the entry it checks.
    for (TrackInfo entry : entries) {
        if (std::optional<ListingFailure> failure = CompletePlaylistEntry(entry)) {
            dropped.push_back({entry.strPath, *failure});
            continue;
        }
        // The size before the append is the index the new entry gets.
        const int index = PlaylistSize();
        AddPlaylistEntry(entry);
        if (onEntry)
            onEntry(entry, index);
    }
    // Appending only adds to the end of the order, so the current shuffle state is applied once
    // here. This also sets the play position to 0.
    ShufflePlayOrder(g_bShuffle.load(), -1);
    // Must follow the loop, as every AddPlaylistEntry sets the flag to 1.
    g_bPlaylistModified = 0;
    return dropped;
}

PlaylistReadResult AppendPlaylistText(std::u16string_view text, const PlaylistEntrySink& onEntry)
{
    const PlaylistLines lines = ParsePlaylistText(text);
    PlaylistReadResult result;
    result.skippedLines = lines.skippedLines;
    result.dropped = AppendPlaylistEntries(lines.entries, onEntry);
    return result;
}

// False means that no text could be read, and then neither the list nor the result changes.
// Skipped lines and dropped entries still count as success and are reported through the result.
bool ReadPlaylistFile(const std::filesystem::path& path, const PlaylistEntrySink& onEntry, PlaylistReadResult* result)
{
    const std::optional<std::u16string> text = ReadPlaylistText(path);
    if (!text)
        return false;
    PlaylistReadResult read = AppendPlaylistText(*text, onEntry);
    if (result != nullptr)
        *result = std::move(read);
    return true;
}
