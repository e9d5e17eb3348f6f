/*
 * Loads a plug-in library and finds its two exports, reporting trouble as a test failure.
 */
#include "tests/support/PluginModule.h"

#include <gtest/gtest.h>

namespace testsupport {

PluginModule::PluginModule(const std::string& fileName)
{
    std::string error;
    m_library = platform::SharedLibrary::Load(PluginFolder() / fileName, &error);
    if (!m_library) {
        ADD_FAILURE() << "cannot load " << fileName << ": " << error;
        // ADD_FAILURE does not stop the test, and Make must not be called unless Loaded() holds.
        return;
    }
    m_make = m_library->Function<PpiMakeInstanceFn>(PPI_MAKE_INSTANCE_NAME);
    m_release = m_library->Function<PpiReleaseInstanceFn>(PPI_RELEASE_INSTANCE_NAME);
    if (!Loaded())
        ADD_FAILURE() << fileName << " lacks an export";
}

}  // namespace testsupport
