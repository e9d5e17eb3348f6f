/*
 * Reads and writes single values of the settings file, parsing the whole file afresh on every call
 * and keeping nothing in memory in between. A read goes from a row of kSettingTable through
 * ReadValue and OpenSettings to the parsed text. A write opens the file the same way, changes one
 * value and puts the whole text back by an atomic replacement. Defaults are written only where the
 * file is missing, so one that exists but cannot be read is left as it is.
 */
#include "renderer/settings/RendererSettings.h"

#include "platform/file/AtomicFileWrite.h"
#include "platform/file/WholeFileRead.h"
#include "platform/settings/IniFile.h"
#include "platform/text/TextConvert.h"
#include "renderer/settings/SettingsFileLocation.h"

namespace dravel {
namespace {

constexpr std::u16string_view kSection = u"Dravel";

const SettingRow* NumberRow(SettingIndex index)
{
    const auto i = static_cast<size_t>(index);
    // A negative index turns into a huge size_t in the cast, so this one upper bound refuses both
    // ends.
    if (i >= kSettingTable.size() || !kSettingTable[i].isNumber)
        return nullptr;
    return &kSettingTable[i];
}

std::u16string Decimal(uint32_t value)
{
    return platform::Utf8ToUtf16(std::to_string(value));
}

std::optional<uint32_t> ParseNumber(std::u16string_view text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
        // Tested after every digit, so value is at most 4294967295 before the next step and times
        // ten plus nine still fits 64 bits. "4294967296" is refused at its last digit, while
        // leading zeros pass: "0016" gives 16.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The settings as stored, making the file first when it is absent. Nothing
// when there is no settings path or the file cannot be read.
std::optional<platform::IniFile> OpenSettings(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    auto content = platform::ReadWholeFile(path);
    // The creation also answers true when the file has turned up since the first read, so the
    // content is read again either way.
    if (content.status == platform::FileContent::Status::Missing && CreateDefaultSettings())
        content = platform::ReadWholeFile(path);
    if (content.status != platform::FileContent::Status::Read)
        return std::nullopt;
    return platform::IniFile::Parse(content.bytes);
}

std::optional<std::u16string> ReadValue(std::u16string_view name)
{
    const auto file = OpenSettings(SettingsFilePath());
    if (!file)
        return std::nullopt;
    return file->Get(kSection, name);
}

bool WriteValue(std::u16string_view name, std::u16string_view value)
{
    const auto path = SettingsFilePath();
    auto file = OpenSettings(path);
    // The order matters: a failed Set ends the chain before the file on disk is touched.
    return file && file->Set(kSection, name, value) && platform::WriteFileAtomically(path, file->Text());
}

}  // namespace

bool CreateDefaultSettings()
{
    const auto path = SettingsFilePath();
    if (path.empty())
        return false;
    const auto existing = platform::ReadWholeFile(path);
    // An existing file that cannot be read gives false here, and is not replaced by defaults.
    if (existing.status != platform::FileContent::Status::Missing)
        return existing.status == platform::FileContent::Status::Read;
    if (!MakeSettingsFolder(path.parent_path()))
        return false;
    platform::IniFile file;
    for (const SettingRow& row : kSettingTable) {
        if (row.isNumber)
            file.Set(kSection, row.name, Decimal(row.defaultValue));
    }
    return platform::WriteFileAtomically(path, file.Text());
}

std::optional<uint32_t> ReadDwordSetting(SettingIndex index)
{
    const SettingRow* row = NumberRow(index);
    if (row == nullptr)
        return std::nullopt;
    const auto value = ReadValue(row->name);
    return value ? ParseNumber(*value) : std::nullopt;
}

std::u16string ReadDeviceIdSetting()
{
    auto value = ReadValue(kSettingTable[static_cast<size_t>(SettingIndex::DeviceId)].name);
    if (!value || value->size() > kMaxDeviceIdLength || value->find(u'\0') != std::u16string::npos)
        return {};
    return std::move(*value);
}

bool WriteDwordSetting(SettingIndex index, uint32_t value)
{
    const SettingRow* row = NumberRow(index);
    return row != nullptr && WriteValue(row->name, Decimal(value));
}

bool WriteDeviceIdSetting(std::u16string_view id)
{
    // The length is given because the literal begins with a NUL; measured up to its terminator, it
    // would be empty.
    constexpr std::u16string_view kUnstorable(u"\0\r\n", 3);
    // The round trip through UTF-8 catches a lone surrogate, which has no valid UTF-8 form and
    // would come back changed.
    if (id.size() > kMaxDeviceIdLength || id.find_first_of(kUnstorable) != std::u16string_view::npos ||
        platform::Utf8ToUtf16(platform::Utf16ToUtf8(id)) != id)
        return false;
    return WriteValue(kSettingTable[static_cast<size_t>(SettingIndex::DeviceId)].name, id);
}

}  // namespace dravel
