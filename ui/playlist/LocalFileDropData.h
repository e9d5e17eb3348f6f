#pragma once

#include <QStringList>

class QMimeData;

// The local files a drag carries (its URLs that name local files), in the
// order it offers them. Other URLs are left out; empty when none is local.
QStringList LocalFilePathsOf(const QMimeData* pData);
