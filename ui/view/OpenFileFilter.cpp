/*
 * Builds the filter text for the dialog that opens music files. The built-in types come first,
 * then the registered plugins in their order; each gives one filter of its own and adds its
 * patterns to a combined one.
 */
#include "ui/view/OpenFileFilter.h"

#include <QStringList>

#include <vector>

#include "core/cue/MusicDataCue.h"
#include "core/mp3/MusicDataMP3.h"
#include "core/plugin/PluginRegistry.h"
#include "core/wave/MusicDataWave.h"

namespace {

struct FileType {
    QString description;
    QString extension;
};

void Add(std::vector<FileType>& types, const MusicDataTypeInfo* info)
{
    // A type without information is left out of the filter.
    if (info != nullptr)
        types.push_back({QString::fromStdU16String(info->description), QString::fromStdU16String(info->extension)});
}

// The patterns of an extension; the names of files on this system may be
// in either case.
QString Patterns(const QString& extension)
{
    // The extension must come without its dot. "mp3" gives "*.mp3 *.MP3", while one without
    // letters gives a single pattern.
    const QString lower = QStringLiteral("*.") + extension.toLower();
    const QString upper = QStringLiteral("*.") + extension.toUpper();
    return lower == upper ? lower : lower + QLatin1Char(' ') + upper;
}

}  // namespace

QString BuildOpenFileFilter()
{
    std::vector<FileType> types;
    Add(types, CMusicDataWave().GetTypeInfo());
    Add(types, CMusicDataMP3().GetTypeInfo());
    Add(types, CMusicDataCue().GetTypeInfo());
    for (const PluginRecord& plugin : g_Plugins)
        types.push_back({QString::fromStdU16String(plugin.strName), QString::fromStdU16String(plugin.strFileType)});

    QStringList all;
    QStringList filters;
    for (const FileType& type : types) {
        all << Patterns(type.extension);
        filters << QStringLiteral("%1 (%2)").arg(type.description, Patterns(type.extension));
    }
    // Put in front because a file dialog starts with the first filter; ";;" is what QFileDialog
    // expects between filters.
    filters.prepend(QStringLiteral("All Music File (%1)").arg(all.join(QLatin1Char(' '))));
    return filters.join(QStringLiteral(";;"));
}
