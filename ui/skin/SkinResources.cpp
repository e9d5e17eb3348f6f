#include "ui/skin/SkinResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares the resource's registration function, which lives
// in the global namespace, so it is expanded outside namespace skin.
static void InitSkinResourcesGlobal()
{
    Q_INIT_RESOURCE(zv_skin);
}

namespace skin {

void InitSkinResources()
{
    InitSkinResourcesGlobal();
}

}  // namespace skin
