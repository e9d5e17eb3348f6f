// The two exports of the FLAC plug-in module.
#include <new>

#include "plugins/flac/Tambel.h"

PPI_EXPORT CPlayerPluginIF* ppi_MakeInstance()
{
    try {
        return new (std::nothrow) CTambel();
    } catch (...) {
        return nullptr;
    }
}

PPI_EXPORT void ppi_ReleaseInstance(CPlayerPluginIF* instance)
{
    // Every object handed out by this module is a CTambel.
    delete static_cast<CTambel*>(instance);
}
