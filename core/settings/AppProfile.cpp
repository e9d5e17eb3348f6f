/*
 * Keeps the text of one INI file in memory from SetProfileFile to ReleaseProfileFile and answers
 * reads and writes from it. An engaged m_path means a file is named, m_writable that its text may
 * replace the file, and m_changed that it needs to. Writes only alter the text; the disk is
 * touched on release, which the destructor also runs.
 */
#include "core/settings/AppProfile.h"

#include <algorithm>
#include <limits>

#include "platform/file/AtomicFileWrite.h"
#include "platform/file/WholeFileRead.h"

CAppProfile::~CAppProfile()
{
    ReleaseProfileFile();
}

void CAppProfile::SetProfileFile(const std::filesystem::path& path)
{
    // Must come first: the lines below replace the text and flags that the previous file still
    // needs for its write.
    ReleaseProfileFile();
    auto content = platform::ReadWholeFile(path);
    m_file = content.status == platform::FileContent::Status::Read ? platform::IniFile::Parse(content.bytes)
                                                                   : platform::IniFile();
    m_writable = content.status != platform::FileContent::Status::Failed;
    m_changed = false;
    // Set last, so that if reading or parsing throws, no file counts as named.
    m_path = path;
}

bool CAppProfile::ReleaseProfileFile() noexcept
{
    if (!m_path)
        return true;
    bool ok = true;
    if (m_changed) {
        // The function is noexcept and runs in the destructor, so an escaping exception would end
        // the program. After a failure the text is dropped all the same, with no second try.
        try {
            ok = m_writable && platform::WriteFileAtomically(*m_path, m_file.Text());
        } catch (...) {
            ok = false;
        }
    }
    m_path.reset();
    m_file = platform::IniFile();
    m_changed = false;
    return ok;
}

int32_t CAppProfile::ParseProfileInt(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Accumulate the magnitude with room for INT32_MIN, then hold it there.
    constexpr int64_t kMax = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        // Clamping at each digit keeps the product within int64_t however long the text is.
        // 99999999999 stays at 2147483648, which becomes 2147483647, or -2147483648 after a minus
        // sign.
        magnitude = std::min(kMax, magnitude * 10 + (c - u'0'));
    }
    const int64_t value = negative ? -magnitude : std::min(magnitude, kMax - 1);
    return static_cast<int32_t>(value);
}

int32_t CAppProfile::GetProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const
{
    if (!m_path)
        return defaultValue;
    const auto text = m_file.Get(section, key);
    return text ? ParseProfileInt(*text) : defaultValue;
}

bool CAppProfile::WriteProfileInt(std::u16string_view section, std::u16string_view key, int32_t value)
{
    const auto text = std::to_string(value);
    return WriteProfileString(section, key, std::u16string(text.begin(), text.end()));
}

std::u16string CAppProfile::GetProfileString(std::u16string_view section, std::u16string_view key,
                                             std::u16string_view defaultValue) const
{
    if (!m_path)
        return std::u16string(defaultValue);
    auto text = m_file.Get(section, key);
    return text ? std::move(*text) : std::u16string(defaultValue);
}

bool CAppProfile::WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    if (!m_path || !m_writable)
        return false;
    // Comparing the whole text before and after means a write that alters nothing does not cause
    // the file to be replaced. A mark set by an earlier write stays.
    const auto before = m_file.Text();
    if (!m_file.Set(section, key, value))
        return false;
    if (m_file.Text() != before)
        m_changed = true;
    return true;
}
