/*
 * Makes a matcher for each call, tries the names in list order and stops at the first full score,
 * so later matches never count.
 */
#include "ui/app/DefaultDevice.h"

#include "core/output/DeviceNameMatcher.h"
#include "platform/text/TextConvert.h"

std::optional<std::u16string> ChooseDefaultDevice(const std::vector<std::string>& driverNames)
{
    const std::unique_ptr<CAsioDeviceNameMatcher> matcher = CreateDefaultDeviceNameMatcher();
    for (const std::string& name : driverNames) {
        if (matcher->Match(name) == 100)
            return platform::Utf8ToUtf16(name);
    }
    return std::nullopt;
}
