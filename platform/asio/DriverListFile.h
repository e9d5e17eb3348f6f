#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::asio {

// One driver of the machine-wide driver list file.
struct DriverListSection {
    std::string name;         // the section name: the driver's listed name
    std::string description;  // key "description" (may be empty)
    std::string pcm;          // key "pcm": the ALSA PCM the driver opens
    bool operator==(const DriverListSection&) const = default;
};

// The driver list file: "/etc/asio/drivers.ini", or the file the environment
// variable ASIO_DRIVER_LIST names when it is set and not empty.
std::filesystem::path DriverListFilePath();

// Reads the file's sections (none when it is missing or unreadable); only its
// first kMaxDriverListBytes bytes are read.
std::vector<DriverListSection> ReadDriverListFile(const std::filesystem::path& path);

// The INI text's drivers, in the order their sections first appear:
// - "[name]" opens a section; blank lines and lines starting with ';' or '#'
//   are comments; "key = value" lines set keys (names in any case, a value in
//   double quotes loses them); every other line is ignored.
// - The first section of a name counts; a repeated section is ignored, as is
//   a repeated key within a section.
// - A section without a "pcm" value, with an empty name or with a name longer
//   than kMaxDriverNameBytes is left out. Names and descriptions that are not
//   UTF-8 are read as Windows-1252.
// - At most kMaxDriverListSections sections are looked at.
std::vector<DriverListSection> ParseDriverList(std::string_view text);

inline constexpr std::size_t kMaxDriverListBytes = 1 << 20;
inline constexpr std::size_t kMaxDriverListSections = 1024;
inline constexpr std::size_t kMaxDriverNameBytes = 255;

}  // namespace platform::asio
