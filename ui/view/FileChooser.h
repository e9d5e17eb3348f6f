#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

// The dialogs through which the listener picks what the play-list commands
// open and save. Each answers nothing (an empty list or text) when the
// listener cancels.
struct CFileChooser {
    // Audio files to open or add, under the title, with the filter.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)> openFiles;
    // A play-list file to load.
    std::function<QString(QWidget* parent, const QString& title)> openPlaylist;
    // The file to save the play list as, starting from initialPath.
    std::function<QString(QWidget* parent, const QString& title, const QString& initialPath)> savePlaylist;
    // The audio-CD drive to open (its device path).
    std::function<std::u16string(QWidget* parent)> chooseCdDrive;

    // The program's own dialogs.
    static CFileChooser Dialogs();
};
