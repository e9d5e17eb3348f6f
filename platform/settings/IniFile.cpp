/*
 * Splits INI text into lines, each held with its own ending, so that Text() can join them again
 * byte for byte. Get and Set share one path: FindSection picks a header line, FindKey searches the
 * lines below it, and ParseKeyLine splits the line that matches. No index of names is kept; each
 * lookup parses the lines afresh, so a change to m_lines needs no other update. Section and key
 * names arrive as UTF-16 and are converted first, because the lines hold UTF-8.
 */
#include "platform/settings/IniFile.h"

#include "platform/text/TextConvert.h"

namespace platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

// Template deduction ignores conversions, so a caller with a std::string must wrap it in a view.
// The result points into the caller's text and lasts only as long as that does.
template <typename Char>
std::basic_string_view<Char> Trim(std::basic_string_view<Char> s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside ASCII compare exactly, so UTF-8 names compare by code point.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The name in a header line "[name]" (up to the last ']'), or nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // The '[' is at 0, so close is at least 1 and close - 1 is the length between the brackets:
    // for "[ab]" close is 3 and two characters remain.
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c". Quotes stay on the
// value here; Get takes them off. A line that begins with '[' is refused even when it has no ']'
// and so is no header either.
std::optional<KeyLine> ParseKeyLine(std::string_view line)
{
    const auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return std::nullopt;
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

bool HasLineBreak(std::u16string_view s)
{
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Lookups compare against trimmed text, so a name with blanks at its ends could be written but
// never matched again.
bool IsStorableName(std::u16string_view name)
{
    return !name.empty() && !HasLineBreak(name) && Trim(name).size() == name.size();
}

}  // namespace

IniFile IniFile::Parse(std::string_view utf8)
{
    IniFile file;
    if (utf8.substr(0, kBom.size()) == kBom) {
        file.m_bom = kBom;
        utf8.remove_prefix(kBom.size());
    }
    while (!utf8.empty()) {
        const size_t end = utf8.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            file.m_lines.push_back({std::string(utf8), {}});
            break;
        }
        // Split in two, CR LF would yield an extra empty line. For "a\r\nb" end is 1 and the
        // ending takes 2, which leaves "b".
        const size_t eolSize = (utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n') ? 2 : 1;
        file.m_lines.push_back({std::string(utf8.substr(0, end)), std::string(utf8.substr(end, eolSize))});
        utf8.remove_prefix(end + eolSize);
    }
    return file;
}

std::string IniFile::Text() const
{
    std::string text = m_bom;
    for (const auto& line : m_lines) {
        text += line.text;
        text += line.eol;
    }
    return text;
}

std::optional<size_t> IniFile::FindSection(std::string_view name) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto found = SectionName(m_lines[i].text);
        if (found && EqualIgnoringAsciiCase(*found, name))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(size_t header, std::string_view key, size_t* end) const
{
    std::optional<size_t> match;
    size_t i = header + 1;
    for (; i < m_lines.size() && !SectionName(m_lines[i].text); ++i) {
        // The scan goes on after a match because end must still reach the next header or the end
        // of the file.
        if (match)
            continue;
        const auto parsed = ParseKeyLine(m_lines[i].text);
        if (parsed && EqualIgnoringAsciiCase(parsed->key, key))
            match = i;
    }
    if (end)
        *end = i;
    return match;
}

std::optional<std::u16string> IniFile::Get(std::u16string_view section, std::u16string_view key) const
{
    const auto header = FindSection(platform::Utf16ToUtf8(section));
    if (!header)
        return std::nullopt;
    const auto index = FindKey(*header, platform::Utf16ToUtf8(key), nullptr);
    if (!index)
        return std::nullopt;
    auto value = ParseKeyLine(m_lines[*index].text)->value;
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return platform::Utf8ToUtf16(value);
}

std::string IniFile::EncodeValue(std::u16string_view value)
{
    std::u16string oneLine;
    oneLine.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
            continue;  // CR LF is one break: the LF adds the space
        oneLine += (value[i] == u'\r' || value[i] == u'\n') ? u' ' : value[i];
    }
    // Get trims the value and then removes one pair of quotes, so the added pair shields what is
    // inside: "a" with its quotes is stored as ""a"" and reads back as "a". A lone quote character
    // needs no shield, as Get leaves it alone.
    const bool quote = !oneLine.empty() &&
                       (IsBlank(oneLine.front()) || IsBlank(oneLine.back()) ||
                        (oneLine.size() >= 2 && oneLine.front() == oneLine.back() &&
                         (oneLine.front() == u'"' || oneLine.front() == u'\'')));
    if (quote)
        oneLine = u'"' + oneLine + u'"';
    return platform::Utf16ToUtf8(oneLine);
}

std::string IniFile::NewLineEnding() const
{
    for (const auto& line : m_lines)
        if (!line.eol.empty())
            return line.eol;
    return "\n";
}

// The index may equal m_lines.size(), which appends. The new line gets an ending even in last
// place, so text added at the end leaves the file ending in a line break.
void IniFile::Insert(size_t index, std::string text)
{
    const auto eol = NewLineEnding();
    // The line before the new one needs an ending; only the file's last line
    // can lack one.
    if (index > 0 && m_lines[index - 1].eol.empty())
        m_lines[index - 1].eol = eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), eol});
}

bool IniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    // Both names are checked before the first change to m_lines, so a refusal leaves the file as
    // it was. IsStorableName turns away an empty key before key.front() is reached.
    if (!IsStorableName(section) || section.find(u']') != std::u16string_view::npos)
        return false;
    if (!IsStorableName(key) || key.find(u'=') != std::u16string_view::npos || key.front() == u'[' ||
        key.front() == u';')
        return false;

    const auto sectionUtf8 = platform::Utf16ToUtf8(section);
    const auto keyUtf8 = platform::Utf16ToUtf8(key);
    const auto valueText = EncodeValue(value);

    const auto header = FindSection(sectionUtf8);
    if (!header) {
        // A blank line sets the new section apart, unless the file is empty or already ends in a
        // blank line.
        if (!m_lines.empty() && !Trim(std::string_view(m_lines.back().text)).empty())
            Insert(m_lines.size(), {});
        Insert(m_lines.size(), "[" + sectionUtf8 + "]");
        Insert(m_lines.size(), keyUtf8 + "=" + valueText);
        return true;
    }

    size_t end = 0;
    if (const auto index = FindKey(*header, keyUtf8, &end)) {
        // Keep the key as the file spells it.
        const std::string existingKey(ParseKeyLine(m_lines[*index].text)->key);
        // The line is rebuilt from the trimmed key, so "  Key = old" becomes "Key=new":
        // indentation and spaces around '=' go, while the line's ending stays.
        m_lines[*index].text = existingKey + "=" + valueText;
        return true;
    }
    // Backs over blank lines so that the key joins the text of its section: with "[A]", "x=1", "",
    // "[B]" end is 3 and the key goes in at 2, ahead of the blank line. The bound on header keeps
    // it below the header when the section holds only blank lines.
    size_t insertAt = end;
    while (insertAt > *header + 1 && Trim(std::string_view(m_lines[insertAt - 1].text)).empty())
        --insertAt;
    Insert(insertAt, keyUtf8 + "=" + valueText);
    return true;
}

}  // namespace platform
