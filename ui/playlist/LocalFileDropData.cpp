/*
 * Reduces a drag's URL list to local paths; a null payload, one without URLs and one with only
 * remote URLs all give an empty list.
 */
#include "ui/playlist/LocalFileDropData.h"

#include <QMimeData>
#include <QUrl>

QStringList LocalFilePathsOf(const QMimeData* pData)
{
    QStringList paths;
    if (pData == nullptr || !pData->hasUrls())
        return paths;
    for (const QUrl& url : pData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.push_back(path);
    }
    return paths;
}
