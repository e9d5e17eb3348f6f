#pragma once

#include <memory>

#include "core/settings/AppConfigData.h"

// The service of the application object that hands out the one settings
// object. Used on the interface thread only.
class IAppConfigHolder {
public:
    virtual ~IAppConfigHolder() = default;
    virtual std::shared_ptr<CAppConfigData>& GetConfig() = 0;
};
