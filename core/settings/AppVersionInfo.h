#pragma once

#include <cstdint>
#include <string>

// The program's version texts, fixed when it was built.
class CAppVersionInfo {
public:
    CAppVersionInfo();
    virtual ~CAppVersionInfo() = default;

    // The translation of the texts: language identifier in the low 16 bits,
    // code page in the high 16 bits (0x04E40409: US English, code page 1252).
    uint32_t m_dwTranslation = 0;
    std::u16string m_strFileDescription;
    std::u16string m_strFileVersion;
    std::u16string m_strInternalName;
    std::u16string m_strOriginalFilename;
    std::u16string m_strCompanyName;
    std::u16string m_strProductName;
    std::u16string m_strLegalText;  // the copyright line
};
