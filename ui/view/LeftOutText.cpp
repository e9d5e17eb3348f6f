/*
 * Builds the messages about files and entries that were left out. All three texts share FileLine()
 * for the wording of one file, and the longer ones are a heading followed by indented lines,
 * joined by line breaks without a trailing one. An empty result tells the caller that there is
 * nothing to report.
 */
#include "ui/view/LeftOutText.h"

#include <QStringList>

#include "core/playlistfile/PlaylistFile.h"

namespace {

// One line: the quoted path, a colon and the reason; for a cue sheet refused
// over the file it names, that file and its reason.
QString FileLine(const std::u16string& path, const ListingFailure& why)
{
    // Both places are filled by one arg() call, so a path that itself contains "%2" is left as it
    // is. Nothing stands between the quote and the reason, so ListingFailureAfterName() has to
    // bring the separator.
    return QStringLiteral("\"%1\"%2").arg(QString::fromStdU16String(path),
                                          QString::fromStdU16String(ListingFailureAfterName(why)));
}

// The lines under a heading stand in by two spaces.
const QString kIndent = QStringLiteral("  ");

QStringList FileLines(const std::vector<NotListedFile>& files)
{
    QStringList lines;
    for (const NotListedFile& file : files)
        lines << kIndent + FileLine(file.path, file.why);
    return lines;
}

}  // namespace

QString NotListedText(const std::vector<NotListedFile>& files)
{
    if (files.empty())
        return {};
    // A single file is told in one sentence; from two on, a heading with the count precedes the
    // list.
    if (files.size() == 1)
        return QStringLiteral("Cannot list %1.").arg(FileLine(files.front().path, files.front().why));
    QStringList lines{QStringLiteral("Cannot list %1 files:").arg(files.size())};
    lines << FileLines(files);
    return lines.join(QLatin1Char('\n'));
}

QString NothingListedText(const std::vector<NotListedFile>& files)
{
    // Unlike NotListedText(), this gives its heading even when no file is named.
    QStringList lines{QStringLiteral("None of the chosen files can be listed; the playlist stays as it was.")};
    lines << FileLines(files);
    return lines.join(QLatin1Char('\n'));
}

QString PlaylistLeftOutText(const QString& playlist, const std::vector<DroppedPlaylistEntry>& dropped,
                            int skippedLines)
{
    // A count of zero or less means no skipped lines.
    if (dropped.empty() && skippedLines <= 0)
        return {};
    QStringList lines{QStringLiteral("Left out of the playlist \"%1\":").arg(playlist)};
    for (const DroppedPlaylistEntry& entry : dropped)
        lines << kIndent + FileLine(entry.path, entry.why);
    if (skippedLines == 1)
        lines << kIndent + QStringLiteral("1 unreadable line was skipped");
    else if (skippedLines > 1)
        lines << kIndent + QStringLiteral("%1 unreadable lines were skipped").arg(skippedLines);
    return lines.join(QLatin1Char('\n'));
}
