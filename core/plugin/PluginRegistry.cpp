/*
 * Loads decoder modules into g_Plugins, one record per file type, and hands out their objects by
 * file extension. A plug-in that reports multiple instances makes a new object for each lookup,
 * which g_instances remembers with its release function and module; any other plug-in lends the
 * one object kept in its record. The mutex guards g_instances alone, so loading and unloading must
 * not overlap with lookups in g_Plugins.
 */
#include "core/plugin/PluginRegistry.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/module/ProgramFolder.h"
#include "platform/text/TextConvert.h"

std::vector<PluginRecord> g_Plugins;

namespace {

// Objects made for one file, each with the module that made it, so that it
// goes back to that module (and the module stays loaded while it lives).
struct MadeInstance {
    PpiReleaseInstanceFn release;
    std::shared_ptr<platform::SharedLibrary> module;
};

std::mutex g_instancesMutex;
std::unordered_map<CPlayerPluginIF*, MadeInstance> g_instances;

// Folds ASCII letters only: "FLAC" matches "flac", but accented letters must match exactly.
char16_t Lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string AskText(CPlayerPluginIF* plugin, int32_t (CPlayerPluginIF::*get)(char16_t*, int32_t))
{
    char16_t text[100] = {};
    (plugin->*get)(text, 99);
    // The last character is set here, so the text ends even if the plug-in filled the whole
    // buffer.
    text[99] = u'\0';
    return text;
}

// Must run while the record still holds its module, since the release function is code inside it.
// Clearing pInstance prevents a second release.
void ReleaseShared(PluginRecord& record)
{
    if (record.pInstance != nullptr && record.pfnReleaseInstance != nullptr)
        record.pfnReleaseInstance(record.pInstance);
    record.pInstance = nullptr;
}

void LoadOne(const std::filesystem::path& file)
{
    std::shared_ptr<platform::SharedLibrary> module = platform::SharedLibrary::Load(file);
    if (!module)
        return;
    const auto make = module->Function<PpiMakeInstanceFn>(PPI_MAKE_INSTANCE_NAME);
    const auto release = module->Function<PpiReleaseInstanceFn>(PPI_RELEASE_INSTANCE_NAME);
    // Returning here drops the only reference to the module taken in this function.
    if (make == nullptr || release == nullptr)
        return;
    CPlayerPluginIF* probe = make();
    if (probe == nullptr)
        return;

    PluginRecord record;
    record.pfnMakeInstance = make;
    record.pfnReleaseInstance = release;
    record.hModule = std::move(module);
    record.strName = AskText(probe, &CPlayerPluginIF::GetPluginName);
    record.strFileType = AskText(probe, &CPlayerPluginIF::GetFileType);
    record.strVersion = AskText(probe, &CPlayerPluginIF::GetPluginVersion);
    // Starts at 0, so a plug-in that writes no answer is treated as shared and its probe is kept
    // as the object for all files.
    int32_t multiInstance = 0;
    probe->IsMultiInstance(&multiInstance);
    if (multiInstance != 0)
        release(probe);
    else
        record.pInstance = probe;

    const auto same = std::find_if(g_Plugins.begin(), g_Plugins.end(), [&](const PluginRecord& r) {
        return EqualNoCase(r.strFileType, record.strFileType);
    });
    if (same == g_Plugins.end()) {
        g_Plugins.push_back(std::move(record));
        return;
    }
    // A later plug-in of the same type replaces the earlier one; the type
    // keeps its first spelling.
    ReleaseShared(*same);
    // The assignment below drops the old record's module. Objects already made for files hold
    // their own reference and stay usable.
    record.strFileType = same->strFileType;
    *same = std::move(record);
}

}  // namespace

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

int LoadPlugins()
{
    return LoadPlugins(platform::ProgramFolder() / "plugin");
}

int LoadPlugins(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Errors go to ec instead of being thrown, so a missing folder simply yields no files.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        // The match is case-sensitive, unlike that of file types: "x.PPI" is passed over.
        if (path.extension() == ".ppi" && it->is_regular_file(ec))
            files.push_back(std::filesystem::absolute(path, ec));
    }
    // Directory order is unspecified. Sorting settles which plug-in wins a type: of a.ppi and
    // b.ppi, b.ppi stays.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        LoadOne(file);
    return 0;
}

int UnloadPlugins()
{
    for (auto& record : g_Plugins)
        ReleaseShared(record);
    g_Plugins.clear();
    return 0;
}

CPlayerPluginIF* FindPluginForFile(const std::u16string& path)
{
    const auto slash = path.find_last_of(u"/");
    const auto dot = path.rfind(u'.');
    // A dot before the last slash belongs to a folder: "/music.d/track" has no extension.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return nullptr;
    const std::u16string_view extension = std::u16string_view(path).substr(dot + 1);
    if (extension.empty())
        return nullptr;
    const auto record = std::find_if(g_Plugins.begin(), g_Plugins.end(), [&](const PluginRecord& r) {
        return EqualNoCase(r.strFileType, extension);
    });
    if (record == g_Plugins.end())
        return nullptr;
    if (record->pInstance != nullptr)
        return record->pInstance;
    CPlayerPluginIF* instance = record->pfnMakeInstance();
    if (instance != nullptr) {
        std::lock_guard lock(g_instancesMutex);
        // The copied module reference keeps the object's code loaded even after UnloadPlugins
        // empties the registry.
        g_instances[instance] = MadeInstance{record->pfnReleaseInstance, record->hModule};
    }
    return instance;
}

void ReleasePluginInstance(CPlayerPluginIF* instance)
{
    if (instance == nullptr)
        return;
    MadeInstance made;
    {
        std::lock_guard lock(g_instancesMutex);
        const auto it = g_instances.find(instance);
        // Shared objects are never entered in the map, so they end here.
        if (it == g_instances.end())
            return;
        made = std::move(it->second);
        g_instances.erase(it);
    }
    // Runs outside the lock, so plug-in code cannot hold up other threads. The local made keeps
    // the module loaded until the call has returned.
    made.release(instance);
}
