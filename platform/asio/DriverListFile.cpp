/*
 * Turns the INI text of the driver list into DriverListSection records. ReadDriverListFile loads a
 * capped amount of the file and hands it to ParseDriverList, which walks it once, line by line.
 * Keys gather in one pending section, which becomes a record only when the next header or the end
 * of the text closes it. Lines are handled as views into the text, but the records own their
 * strings and outlive it.
 */
#include "platform/asio/DriverListFile.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

namespace platform::asio {
namespace {

std::string_view Trim(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\f\v";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

// Folds ASCII letters only, whatever the locale. The sizes must be compared first, since
// std::equal would otherwise read past the end of a shorter b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// One invalid sequence makes the whole string convert from the ANSI code page, not just the bad
// bytes.
std::string AsUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Utf16ToUtf8(AnsiToUtf16(bytes));
}

std::string_view Unquote(std::string_view value)
{
    // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, because the caller trims before unquoting.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The optionals tell a key not yet met from one set to an empty value.
struct PendingSection {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> pcm;
    bool ignored = false;  // a repeat, or a name we cannot list
};

}  // namespace

std::filesystem::path DriverListFilePath()
{
    const char* named = std::getenv("ASIO_DRIVER_LIST");
    if (named != nullptr && *named != '\0')
        return named;
    return "/etc/asio/drivers.ini";
}

std::vector<DriverListSection> ReadDriverListFile(const std::filesystem::path& path)
{
    // Read like any file named from outside: a pipe or a device in its place
    // is refused rather than waited on.
    RegularFile file;
    std::string text;
    if (!file.Open(path) || !file.ReadUpTo(text, kMaxDriverListBytes))
        return {};
    return ParseDriverList(text);
}

std::vector<DriverListSection> ParseDriverList(std::string_view text)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());

    std::vector<DriverListSection> drivers;
    std::vector<std::string> seen;  // every section name met, listed or not
    std::optional<PendingSection> section;

    const auto finish = [&] {
        if (section && !section->ignored && section->pcm && !section->pcm->empty())
            drivers.push_back({section->name, section->description.value_or(""), *section->pcm});
        section.reset();
    };

    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';' || line.front() == '#' ||
            line.find('\0') != std::string_view::npos)
            continue;

        if (line.front() == '[') {
            const auto close = line.rfind(']');
            if (close == std::string_view::npos)
                continue;  // junk
            finish();
            if (seen.size() >= kMaxDriverListSections)
                break;
            // For "[ab]" close is 3, so two characters from index 1 are taken. Text after the last
            // bracket is dropped.
            const std::string name = AsUtf8(Trim(line.substr(1, close - 1)));
            const bool repeated = std::find(seen.begin(), seen.end(), name) != seen.end();
            seen.push_back(name);
            // An ignored section is still opened, so that its keys don't land in the section
            // before it.
            section = PendingSection{name, {}, {}, repeated || name.empty() || name.size() > kMaxDriverNameBytes};
            continue;
        }

        const auto equals = line.find('=');
        if (!section || equals == std::string_view::npos)
            continue;  // junk, or keys before the first section
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Unquote(Trim(line.substr(equals + 1)));
        // The first "pcm" wins even when empty: "pcm=" followed by "pcm=hw:0" leaves the section
        // unlisted. Its bytes are kept unconverted.
        if (EqualsIgnoringCase(key, "pcm") && !section->pcm)
            section->pcm = std::string(value);
        else if (EqualsIgnoringCase(key, "description") && !section->description)
            section->description = AsUtf8(value);
    }
    finish();
    return drivers;
}

}  // namespace platform::asio
