/*
 * Moves settings between a config object and a profile through one field list that serves both
 * directions. Save and Load differ only in the flag they pass to the virtual Serialize. In the INI
 * backend that call first names the file, then runs the list here, then lets go of the file.
 */
#include "core/settings/AppConfigDataBackend.h"

#include <string_view>
#include <typeinfo>

namespace {

constexpr std::u16string_view kSectionWindow = u"Window";
constexpr std::u16string_view kSectionConfig = u"Config";
constexpr std::u16string_view kSectionPlaylist = u"Playlist";
constexpr std::u16string_view kTrue = u"true";
constexpr std::u16string_view kFalse = u"false";

void SerializeInt(CAppProfile& profile, std::u16string_view section, CAppConfigItem<int32_t>& item, bool save)
{
    if (save)
        profile.WriteProfileInt(section, item.strKey, item.value);
    else
        item.value = profile.GetProfileInt(section, item.strKey, item.defaultValue);
}

void SerializeString(CAppProfile& profile, std::u16string_view section, CAppConfigItem<std::u16string>& item,
                     bool save)
{
    if (save)
        profile.WriteProfileString(section, item.strKey, item.value);
    else
        item.value = profile.GetProfileString(section, item.strKey, item.defaultValue);
}

// The default passes through the same text as a stored value, so a missing key yields the default,
// while a present "1" or "TRUE" reads as false even when the default is true.
void SerializeBool(CAppProfile& profile, std::u16string_view section, CAppConfigItem<bool>& item, bool save)
{
    if (save)
        profile.WriteProfileString(section, item.strKey, item.value ? kTrue : kFalse);
    else
        item.value = profile.GetProfileString(section, item.strKey, item.defaultValue ? kTrue : kFalse) == kTrue;
}

}  // namespace

void CAppConfigDataAppProfileBackendBase::Save(CAppConfigDataBase* pConfig)
{
    Serialize(pConfig, true);
}

void CAppConfigDataAppProfileBackendBase::Load(CAppConfigDataBase* pConfig)
{
    Serialize(pConfig, false);
}

void CAppConfigDataAppProfileBackend::Serialize(CAppConfigDataBase* pConfig, bool save)
{
    if (pConfig == nullptr)
        return;
    auto& config = dynamic_cast<CAppConfigData&>(*pConfig);
    auto& profile = Profile();
    // One line per setting covers saving and loading. Loading assigns in this order, so an
    // exception midway leaves earlier fields new and later ones as they were.
    SerializeInt(profile, kSectionWindow, config.m_X, save);
    SerializeInt(profile, kSectionWindow, config.m_Y, save);
    SerializeString(profile, kSectionConfig, config.m_Device, save);
    SerializeBool(profile, kSectionConfig, config.m_Mp3Gapless, save);
    SerializeInt(profile, kSectionConfig, config.m_DecodeMode, save);
    SerializeInt(profile, kSectionConfig, config.m_RamMode, save);
    SerializeString(profile, kSectionPlaylist, config.m_File, save);
}

// Supplies the instantiation that the header's extern template declaration promises; users of the
// header rely on it when linking.
template class CAppConfigDataIniFileBackend<CAppConfigDataAppProfileBackend>;
