#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings/IniFile.h"

// The profile operations of the application: named values in sections of one
// profile (INI) file. Until a file is named, reads give their defaults and
// writes store nothing.
//
// Naming a file reads it once; reads and writes then work on that text, and
// letting go of the file writes it back, atomically and only when a write
// changed it. A whole save therefore reaches the disk as one replacement of
// the file. A file that exists but cannot be read reads as empty and is
// never overwritten. A file that is never written is never created.
class CAppProfile {
public:
    CAppProfile() = default;
    ~CAppProfile();
    CAppProfile(const CAppProfile&) = delete;
    CAppProfile& operator=(const CAppProfile&) = delete;

    // Names the profile file (letting go of a previous one first).
    void SetProfileFile(const std::filesystem::path& path);
    // Lets go of the profile file, writing it when it was changed. Returns
    // false when that write failed. Does nothing without a file.
    bool ReleaseProfileFile() noexcept;
    const std::optional<std::filesystem::path>& ProfileFile() const { return m_path; }

    // The integer under the key: the default when the section or the key is
    // missing; otherwise the value's leading decimal digits after an optional
    // sign ("12px" is 12, "-3" is -3, "abc" and an empty value are 0), held to
    // the range of int32_t.
    int32_t GetProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const;
    bool WriteProfileInt(std::u16string_view section, std::u16string_view key, int32_t value);

    // The text under the key, or the default when the section or the key is
    // missing.
    std::u16string GetProfileString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view defaultValue) const;
    // Returns false, storing nothing, when no file is named, when the file
    // could not be read, or when the key cannot be stored.
    bool WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value);

    // The integer that a profile value reads as (see GetProfileInt).
    static int32_t ParseProfileInt(std::u16string_view text);

private:
    std::optional<std::filesystem::path> m_path;
    platform::IniFile m_file;
    bool m_writable = false;  // the file was read or is missing
    bool m_changed = false;
};
