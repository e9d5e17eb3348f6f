#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/module/SharedLibrary.h"
#include "plugins/common/PlayerPluginIF.h"

// One loaded decoder plug-in, registered under its file type.
struct PluginRecord {
    CPlayerPluginIF* pInstance = nullptr;  // the shared object; null when the plug-in makes one per file
    PpiMakeInstanceFn pfnMakeInstance = nullptr;
    PpiReleaseInstanceFn pfnReleaseInstance = nullptr;
    std::shared_ptr<platform::SharedLibrary> hModule;
    std::u16string strName;
    std::u16string strFileType;  // compared with file extensions without regard to case
    std::u16string strVersion;
};

// The registry, one record per file type, in the order found. Filled on the
// interface thread before any play thread exists and emptied after it ended.
extern std::vector<PluginRecord> g_Plugins;

// Loads every "*.ppi" of the "plugin" folder beside the program, in name
// order; a later plug-in of a file type replaces an earlier one. Returns 0.
int LoadPlugins();
// The same over another folder.
int LoadPlugins(const std::filesystem::path& folder);

// Releases every shared object, unloads every module, empties the registry.
int UnloadPlugins();

// The object that serves the path's extension: the plug-in's shared object,
// or a new object that the caller gives back with ReleasePluginInstance.
// Null when no plug-in claims the extension.
CPlayerPluginIF* FindPluginForFile(const std::u16string& path);

// Gives back an object made for one file to the module that made it. Does
// nothing for null, a shared object or an object no module made.
void ReleasePluginInstance(CPlayerPluginIF* instance);

// Case-insensitive comparison of plug-in names and file types.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
