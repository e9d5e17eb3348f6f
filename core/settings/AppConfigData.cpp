/*
 * Keeps the player's settings in memory and passes Save and Load on to a replaceable backend.
 * Without a backend, or with the base one, both leave everything unchanged.
 */
#include "core/settings/AppConfigData.h"

void CAppConfigDataBackendBase::Save(CAppConfigDataBase*) {}

void CAppConfigDataBackendBase::Load(CAppConfigDataBase*) {}

void CAppConfigDataBase::ResetToDefaults() {}

// The backend is held for the call, so that a backend that replaces the
// object's backend while it runs is not destroyed under itself.
void CAppConfigDataBase::Save()
{
    if (const auto backend = m_pBackend)
        backend->Save(this);
}

void CAppConfigDataBase::Load()
{
    if (const auto backend = m_pBackend)
        backend->Load(this);
}

void CAppConfigDataBase::SetBackend(std::shared_ptr<CAppConfigDataBackendBase> pBackend)
{
    m_pBackend = std::move(pBackend);
}

CAppConfigData& CAppConfigData::operator=(const CAppConfigData& source)
{
    // Both objects now use the same storage, but a later SetBackend on one does not affect the
    // other.
    m_pBackend = source.m_pBackend;
    m_X.value = source.m_X.value;
    m_Y.value = source.m_Y.value;
    m_Device.value = source.m_Device.value;
    m_Mp3Gapless.value = source.m_Mp3Gapless.value;
    m_DecodeMode.value = source.m_DecodeMode.value;
    m_RamMode.value = source.m_RamMode.value;
    m_File.value = source.m_File.value;
    return *this;
}

// Changes the values in memory only; the backend is kept, and stored settings stay until Save is
// called.
void CAppConfigData::ResetToDefaults()
{
    m_X.ResetToDefault();
    m_Y.ResetToDefault();
    m_Device.ResetToDefault();
    m_Mp3Gapless.ResetToDefault();
    m_DecodeMode.ResetToDefault();
    m_RamMode.ResetToDefault();
    m_File.ResetToDefault();
}
