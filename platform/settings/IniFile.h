#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A profile (INI) file held in memory: "[Section]" header lines, each
// followed by "key=value" lines. The text is UTF-8; a leading byte-order mark
// is kept. Lines may end in LF, CR LF or CR; new lines take the ending of the
// file's first line (LF in a new file).
//
// Reading follows the platform's private profile functions: section names
// and keys compare without regard to ASCII case; the first matching section
// and, in it, the first matching key count; spaces and tabs around keys and
// values are ignored, and a value enclosed in a pair of double or single
// quotes is read without them. Lines that are neither headers nor key lines
// (comments, blank lines, text before the first header) are never matched.
//
// Writing changes only the line of the key: an existing value is replaced in
// place, a new key goes after the last non-blank line of its section, a new
// section goes at the end of the file. Every other line keeps its bytes and
// its place. Values that would not read back as written are stored so that
// they do:
// - each line break (CR LF, CR or LF) becomes one space, so that a value
//   always stays on its own line and cannot start new keys or sections;
// - a value with leading or trailing spaces or tabs, or one that begins and
//   ends with the same quote character, is enclosed in double quotes.
class IniFile {
public:
    IniFile() = default;

    static IniFile Parse(std::string_view utf8);
    std::string Text() const;

    // The value of the key, or nothing when the section or the key is
    // missing.
    std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view key) const;

    // Stores the value under the key, creating the section and the key as
    // needed. Returns false, changing nothing, for a section name or key that
    // could not be read back: empty, with a line break, with spaces or tabs
    // at either end, a section name with ']', a key with '=' or one that
    // begins with '[' or ';'.
    bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

    // The text in which a value is stored (without the key and '=').
    static std::string EncodeValue(std::u16string_view value);

private:
    struct Line {
        std::string text;  // without its ending
        std::string eol;   // "\n", "\r\n", "\r", or empty for a last line without one
    };

    std::optional<size_t> FindSection(std::string_view name) const;
    // The line index of the key in the section that starts at header, or
    // nothing; end receives the index after the section's last line.
    std::optional<size_t> FindKey(size_t header, std::string_view key, size_t* end) const;
    void Insert(size_t index, std::string text);
    std::string NewLineEnding() const;

    std::string m_bom;
    std::vector<Line> m_lines;
};

}  // namespace platform
