/*
 * Copies the build's version constants into the members of the version record.
 */
#include "core/settings/AppVersionInfo.h"

#include "core/settings/AppVersionTexts.h"

// The code page is widened to unsigned 32 bits before the shift: 0x04E4 and 0x0409 combine to
// 0x04E40409.
CAppVersionInfo::CAppVersionInfo()
    : m_dwTranslation(uint32_t{settings::version::kCodePage} << 16 | settings::version::kLanguage),
      m_strFileDescription(settings::version::kFileDescription),
      m_strFileVersion(settings::version::kFileVersion),
      m_strInternalName(settings::version::kInternalName),
      m_strOriginalFilename(settings::version::kOriginalFilename),
      m_strCompanyName(settings::version::kCompanyName),
      m_strProductName(settings::version::kProductName),
      m_strLegalText(settings::version::kLegalCopyright)
{
}
