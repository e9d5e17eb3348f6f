#pragma once

#include <filesystem>
#include <utility>

#include "core/settings/AppConfigData.h"
#include "core/settings/AppProfile.h"

// Backends that keep the settings through the application's profile
// operations. Save is Serialize with save true, Load with save false.
class CAppConfigDataAppProfileBackendBase : public CAppConfigDataBackendBase {
public:
    void Save(CAppConfigDataBase* pConfig) override;
    void Load(CAppConfigDataBase* pConfig) override;
    virtual void Serialize(CAppConfigDataBase* pConfig, bool save) = 0;

    CAppProfile& Profile() { return m_profile; }

private:
    // Stands for the application object's profile: only the settings use it.
    CAppProfile m_profile;
};

// Moves the settings of a CAppConfigData through the profile: section
// "Window" with X and Y, "Config" with Device, Mp3Gapless, DecodeMode and
// RamMode, "Playlist" with File. Mp3Gapless is stored as "true" or "false",
// and only the exact text "true" reads as true. A settings object of another
// class raises std::bad_cast.
class CAppConfigDataAppProfileBackend : public CAppConfigDataAppProfileBackendBase {
public:
    void Serialize(CAppConfigDataBase* pConfig, bool save) override;
};

// Points the profile at one INI file for the duration of each Serialize.
// Every exception inside is caught and dropped; values read before it stay,
// and the profile lets go of the file in every case (writing what a save
// changed up to then).
template <typename Base>
class CAppConfigDataIniFileBackend : public Base {
public:
    explicit CAppConfigDataIniFileBackend(std::filesystem::path path) : m_strPath(std::move(path)) {}

    const std::filesystem::path& GetPath() const { return m_strPath; }

    void Serialize(CAppConfigDataBase* pConfig, bool save) override
    {
        class ProfileFileScope {
        public:
            ProfileFileScope(CAppProfile& profile, const std::filesystem::path& path) : m_profile(profile)
            {
                m_profile.SetProfileFile(path);
            }
            ~ProfileFileScope() { m_profile.ReleaseProfileFile(); }
            ProfileFileScope(const ProfileFileScope&) = delete;
            ProfileFileScope& operator=(const ProfileFileScope&) = delete;

        private:
            CAppProfile& m_profile;
        };

        try {
            ProfileFileScope scope(this->Profile(), m_strPath);
            Base::Serialize(pConfig, save);
        } catch (...) {
            // A settings failure never reaches the caller: the settings keep
            // what they hold and the program runs on.
        }
    }

private:
    std::filesystem::path m_strPath;
};

// The backend the program installs.
extern template class CAppConfigDataIniFileBackend<CAppConfigDataAppProfileBackend>;
