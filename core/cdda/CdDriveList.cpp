/*
 * Lists the optical drives in a device folder by file name alone, without opening any, and returns
 * their paths in numeric order.
 */
#include "core/cdda/CdDriveList.h"

#include <algorithm>
#include <system_error>

#include "platform/text/TextConvert.h"

namespace cdda {
namespace {

// The digits after "sr" when the whole name is "sr" and digits; else empty.
std::string DriveNumber(const std::string& name)
{
    // At least one digit must follow, so "sr" alone is refused, while "sr0" gives "0".
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0)
        return {};
    const std::string digits = name.substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return digits;
}

}  // namespace

std::vector<std::u16string> ListCdDrives(const std::filesystem::path& deviceFolder)
{
    struct Drive {
        std::string number;
        std::filesystem::path path;
    };
    std::vector<Drive> drives;
    std::error_code error;
    // The error_code forms keep this from throwing on a folder that cannot be read: the list is
    // then empty, or holds what was found before the error.
    for (std::filesystem::directory_iterator it(deviceFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string number = DriveNumber(it->path().filename().string());
        std::error_code typeError;
        // If the type cannot be determined, is_directory returns false and the entry is kept.
        if (!number.empty() && !it->is_directory(typeError))
            drives.push_back({number, it->path()});
    }
    // By number: fewer digits first, then digit by digit.
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
        // Comparing lengths first puts sr2 before sr10, which plain text order would reverse. The
        // numbers stay strings, so a long one cannot overflow.
        if (a.number.size() != b.number.size())
            return a.number.size() < b.number.size();
        return a.number < b.number;
    });
    std::vector<std::u16string> paths;
    for (const Drive& drive : drives)
        paths.push_back(platform::Utf8ToUtf16(drive.path.string()));
    return paths;
}

}  // namespace cdda
