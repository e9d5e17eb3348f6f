/*
 * Reads sound cards out of a proc/asound tree and keeps nothing between calls. ListSoundCards
 * first maps card numbers to names from the "cards" file, then walks the cardN folders in number
 * order and joins each with its id, its name and its playback devices. ReadCardUsbIds is separate
 * and works from a card's folder alone. File contents come in through ReadSmallFile, and the
 * parsers answer malformed text with nothing, so one bad entry drops out without ending the
 * listing.
 */
#include "renderer/endpoints/SoundCards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/file/UniqueFd.h"
#include "platform/text/TextConvert.h"

namespace dravel {
namespace {

constexpr size_t kMaxCardIdLength = 32;   // the kernel's are at most 15
constexpr size_t kSmallFileLimit = 256;   // id, usbid
constexpr size_t kCardsFileLimit = 64 * 1024;

// A regular file of at most limit bytes (the kernel's files report a size of
// 0, so the size is found by reading). Nothing when it cannot be opened, is
// not a regular file or is longer; a fifo or device never blocks.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, size_t limit)
{
    // O_NONBLOCK lets the open of a fifo return without a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The type is checked on the open descriptor, so it is that
    // of the very file being read.
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file.IsValid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // One byte more than the limit tells a file that just fits from a longer one: with a limit of
    // 256, a 257th byte read means too long.
    std::string bytes(limit + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    if (filled > limit)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A decimal number as the kernel writes it: no sign, no leading zero, a few
// digits.
std::optional<unsigned> ParseIndex(std::string_view digits)
{
    // Six digits keep the value at 999999 or less, so it cannot overflow. Refusing "01" keeps a
    // folder "card01" from counting as card 1.
    if (digits.empty() || digits.size() > 6 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The index of a folder entry named prefix + digits + suffix.
std::optional<unsigned> IndexOfName(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    // At least one character must remain between prefix and suffix: "pcm0p" leaves "0", while
    // "pcmp" is refused, as is "pcm0c" for its ending.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    return ParseIndex(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// Indexes of the sub-folders named prefix + digits + suffix, ascending.
std::vector<unsigned> IndexedFolders(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view suffix)
{
    std::vector<unsigned> indexes;
    std::error_code ec;
    // With the error code a missing or unreadable folder gives an empty list instead of an
    // exception; an error midway ends the walk with what was found.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto index = IndexOfName(it->path().filename().native(), prefix, suffix);
        // A separate error code, so that an entry whose type cannot be read is skipped without
        // ending the loop, which stops on ec.
        std::error_code typeError;
        if (index && it->is_directory(typeError))
            indexes.push_back(*index);
    }
    // Directory entries come in no set order; sorting the numbers puts 2 before 10, where sorting
    // the names would not.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

std::u16string CardNameText(std::string_view bytes)
{
    std::u16string name;
    for (char16_t c : platform::AnsiToUtf16(bytes)) {
        if (c >= 0x20 && c != 0x7f)
            name += c;
    }
    const size_t begin = name.find_first_not_of(u' ');
    if (begin == std::u16string::npos)
        return {};
    return name.substr(begin, name.find_last_not_of(u' ') - begin + 1);
}

// Card number to short name, from the lines " N [id]: driver - short name".
std::map<unsigned, std::u16string> ReadCardNames(const std::filesystem::path& asound)
{
    std::map<unsigned, std::u16string> names;
    const auto text = ReadSmallFile(asound / "cards", kCardsFileLimit);
    if (!text)
        return names;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // A last line without a newline makes find return npos, which min turns into the rest of
        // the text. The second min keeps remove_prefix from going past the end on that line.
        const size_t lineEnd = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));

        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        const size_t numberEnd = line.find(' ');
        const auto number = ParseIndex(line.substr(0, numberEnd));
        // Lines with a long name usually fail here, as their first word is no number; one that
        // does begin with a number still needs "[" after it.
        if (!number || numberEnd == std::string_view::npos || line.substr(numberEnd + 1, 1) != "[")
            continue;
        const size_t idEnd = line.find("]: ", numberEnd);
        if (idEnd == std::string_view::npos)
            continue;
        const std::string_view afterId = line.substr(idEnd + 3);
        // The spaces around the dash matter: in " 2 [DAC ]: USB-Audio - Zarn DAC" the hyphen of
        // "USB-Audio" is passed over and card 2 gets "Zarn DAC". A later " - " stays part of the
        // name, and emplace keeps the first name if a number comes twice.
        const size_t dash = afterId.find(" - ");
        if (dash != std::string_view::npos)
            names.emplace(*number, CardNameText(afterId.substr(dash + 3)));
    }
    return names;
}

std::optional<uint16_t> ParseHex4(std::string_view digits)
{
    if (digits.size() != 4)
        return std::nullopt;
    uint16_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Four digits just fit 16 bits: "7e3a" runs through 7, 126 and 2019 to 32314, which is
        // 0x7E3A.
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

}  // namespace

bool IsCardId(std::string_view text)
{
    if (text.empty() || text.size() > kMaxCardIdLength)
        return false;
    // Commas, colons and spaces are refused, so an id cannot end the CARD part of
    // "hw:CARD=<id>,DEV=<device>" early.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::vector<SoundCard> ListSoundCards(const std::filesystem::path& asound)
{
    std::vector<SoundCard> cards;
    const auto names = ReadCardNames(asound);
    std::set<std::string, std::less<>> ids;
    for (unsigned number : IndexedFolders(asound, "card", "")) {
        SoundCard card;
        card.number = number;
        card.folder = asound / ("card" + std::to_string(number));
        const auto idText = ReadSmallFile(card.folder / "id", kSmallFileLimit);
        if (!idText)
            continue;
        card.id = Trim(*idText);
        // The id is recorded only once it is valid, and of two cards with the same id the lower
        // number wins, as the walk is ascending.
        if (!IsCardId(card.id) || !ids.insert(card.id).second)
            continue;
        if (const auto name = names.find(number); name != names.end())
            card.name = name->second;
        // A card without playback folders is still listed, with no devices.
        card.playbackDevices = IndexedFolders(card.folder, "pcm", "p");
        cards.push_back(std::move(card));
    }
    return cards;
}

std::optional<UsbIds> ReadCardUsbIds(const std::filesystem::path& cardFolder)
{
    const auto text = ReadSmallFile(cardFolder / "usbid", kSmallFileLimit);
    if (!text)
        return std::nullopt;
    const std::string_view ids = Trim(*text);
    // Nine characters with the colon at index 4 leave exactly four on each side, so neither substr
    // can run short.
    if (ids.size() != 9 || ids[4] != ':')
        return std::nullopt;
    const auto vendor = ParseHex4(ids.substr(0, 4));
    const auto product = ParseHex4(ids.substr(5, 4));
    if (!vendor || !product)
        return std::nullopt;
    return UsbIds{*vendor, *product};
}

}  // namespace dravel
