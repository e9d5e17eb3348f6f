/*
 * Supplies the choosers that ask the listener through modal dialogs. Dialogs() fills each function
 * of a CFileChooser with a lambda that builds its dialog, runs it and returns the choice. Nothing
 * is kept between calls, so each dialog starts afresh.
 */
#include "ui/view/FileChooser.h"

#include <QFileDialog>

#include "ui/dialogs/DlgOpenCD.h"

namespace {

const QString kPlaylistFilter = QStringLiteral("play list (*.ppl)");
const QString kPlaylistSuffix = QStringLiteral("ppl");

}  // namespace

CFileChooser CFileChooser::Dialogs()
{
    CFileChooser chooser;
    chooser.openFiles = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    };
    chooser.openPlaylist = [](QWidget* parent, const QString& title) {
        // A dialog object is used because the static QFileDialog functions offer no way to set a
        // default suffix.
        QFileDialog dialog(parent, title, QString(), kPlaylistFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(kPlaylistSuffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    chooser.savePlaylist = [](QWidget* parent, const QString& title, const QString& initialPath) {
        QFileDialog dialog(parent, title, initialPath, kPlaylistFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added when the typed name has no suffix: "mix" becomes "mix.ppl".
        dialog.setDefaultSuffix(kPlaylistSuffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    chooser.chooseCdDrive = [](QWidget* parent) {
        CDlgOpenCD dialog(parent);
        // The drive is taken only after acceptance, so a selection made before cancelling does not
        // count.
        return dialog.exec() == QDialog::Accepted ? dialog.m_strDrive : std::u16string();
    };
    return chooser;
}
