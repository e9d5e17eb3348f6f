/*
 * Sorts paths by the text after their last dot, both to pick the source that reads a file and to
 * tell whether a name is playable, with CD drives recognised by their device path instead.
 */
#include "core/play/SourceForFile.h"

#include <algorithm>

#include "core/cue/MusicDataCue.h"
#include "core/mp3/MusicDataMP3.h"
#include "core/plugin/MusicDataPlugin.h"
#include "core/plugin/PluginRegistry.h"
#include "core/wave/MusicDataWave.h"

namespace {

std::u16string_view Extension(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u'/');
    const size_t dot = path.find_last_of(u'.');
    // A dot before the last slash belongs to a directory: in "/music.d/track" the dot is at 6 and
    // the slash at 8, so there is no extension.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
        return {};
    // The view keeps the dot and points into the caller's string, which must outlive it.
    return path.substr(dot);
}

}  // namespace

std::unique_ptr<CMusicData> CreateSourceForFile(const std::u16string& path)
{
    const std::u16string_view ext = Extension(path);
    if (EqualNoCase(ext, u".wav"))
        return std::make_unique<CMusicDataWave>();
    if (EqualNoCase(ext, u".mp3"))
        return std::make_unique<CMusicDataMP3>();
    if (EqualNoCase(ext, u".cue"))
        return std::make_unique<CMusicDataCue>();
    return std::make_unique<CMusicDataPlugin>(path);
}

bool IsPlayableName(const std::u16string& path)
{
    // Drive paths have no dot, so the extension tests below would refuse them.
    if (IsCdDrivePath(path))
        return true;
    const std::u16string_view ext = Extension(path);
    // Refuses a missing extension, on which substr(1) below would throw, and a lone dot.
    if (ext.size() < 2)
        return false;
    if (EqualNoCase(ext, u".wav") || EqualNoCase(ext, u".mp3") || EqualNoCase(ext, u".cue"))
        return true;
    // Plug-in types are compared without the dot: ".abc" as "abc".
    return std::any_of(g_Plugins.begin(), g_Plugins.end(),
                       [&](const PluginRecord& record) { return EqualNoCase(ext.substr(1), record.strFileType); });
}

bool HasFileExtension(const std::u16string& path, std::u16string_view extension)
{
    return EqualNoCase(Extension(path), extension);
}

bool IsCdDrivePath(const std::u16string& path)
{
    constexpr std::u16string_view prefix = u"/dev/sr";
    // At least one character must follow the prefix, because all_of is true for an empty range.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(path.begin() + prefix.size(), path.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}
