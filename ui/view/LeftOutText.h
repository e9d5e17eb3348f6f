#pragma once

#include <QString>

#include <string>
#include <vector>

#include "core/play/ListingFailure.h"

struct DroppedPlaylistEntry;

// The texts the error window gets when files or play-list entries are left
// out of the list: each file by its path, with why.

// A file that could not be listed, and why.
struct NotListedFile {
    std::u16string path;
    ListingFailure why;
};

// Files named to be listed that gave no entry; empty when there are none.
QString NotListedText(const std::vector<NotListedFile>& files);

// Open found nothing to list among the chosen files, of which these could
// not be listed; the list stays.
QString NothingListedText(const std::vector<NotListedFile>& files);

// What a play-list file held that did not make it into the list: entries
// whose file no longer serves them, and lines that are no entry; empty when
// nothing was left out.
QString PlaylistLeftOutText(const QString& playlist, const std::vector<DroppedPlaylistEntry>& dropped,
                            int skippedLines);
