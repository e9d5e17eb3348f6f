#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class CAppConfigDataBase;

// One setting: its key, its current value and the value that a reset
// restores and that a missing key yields.
template <typename T>
struct CAppConfigItem {
    std::u16string strKey;
    T value{};
    T defaultValue{};

    CAppConfigItem() = default;
    explicit CAppConfigItem(std::u16string key, T initial = T{})
        : strKey(std::move(key)), value(initial), defaultValue(std::move(initial))
    {
    }

    void ResetToDefault() { value = defaultValue; }
};

// Storage for settings objects. Both operations do nothing here.
class CAppConfigDataBackendBase {
public:
    virtual ~CAppConfigDataBackendBase() = default;
    virtual void Save(CAppConfigDataBase* pConfig);
    virtual void Load(CAppConfigDataBase* pConfig);
};

// A settings object with an exchangeable storage backend, shared between the
// objects that use it; without one, Save and Load do nothing.
class CAppConfigDataBase {
public:
    virtual ~CAppConfigDataBase() = default;

    virtual void ResetToDefaults();
    virtual void Save();
    virtual void Load();
    // Takes shared ownership of the new backend (which may be empty) and lets
    // go of the old one.
    virtual void SetBackend(std::shared_ptr<CAppConfigDataBackendBase> pBackend);

    const std::shared_ptr<CAppConfigDataBackendBase>& GetBackend() const { return m_pBackend; }

protected:
    CAppConfigDataBase() = default;
    CAppConfigDataBase(const CAppConfigDataBase&) = default;
    CAppConfigDataBase& operator=(const CAppConfigDataBase&) = default;

    std::shared_ptr<CAppConfigDataBackendBase> m_pBackend;
};

// The player's settings.
class CAppConfigData : public CAppConfigDataBase {
public:
    // Section "Window": the main window's last left and top edges.
    CAppConfigItem<int32_t> m_X{u"X"};
    CAppConfigItem<int32_t> m_Y{u"Y"};
    // Section "Config": the output device (empty when none is chosen), MP3
    // gapless trimming, the DSD output form (DECODE_MODE_DOP 0,
    // DECODE_MODE_NATIVE 1) and whether tracks are read whole into memory.
    CAppConfigItem<std::u16string> m_Device{u"Device"};
    CAppConfigItem<bool> m_Mp3Gapless{u"Mp3Gapless"};
    CAppConfigItem<int32_t> m_DecodeMode{u"DecodeMode"};
    CAppConfigItem<int32_t> m_RamMode{u"RamMode"};
    // Section "Playlist": the play-list file last loaded or saved.
    CAppConfigItem<std::u16string> m_File{u"File"};

    CAppConfigData() = default;
    CAppConfigData(const CAppConfigData&) = default;

    // Shares the source's backend and copies the seven values; keys and
    // defaults stay as they are.
    CAppConfigData& operator=(const CAppConfigData& source);

    void ResetToDefaults() override;
};
