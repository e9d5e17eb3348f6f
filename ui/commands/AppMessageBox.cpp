/*
 * Builds a modal message box on the stack, blocks in exec until the user answers, and returns the
 * chosen button.
 */
#include "ui/commands/AppMessageBox.h"

#include "ui/commands/AppStrings.h"

QMessageBox::StandardButton ShowAppMessageBox(QWidget* pParent, const QString& text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QString::fromLatin1(app_strings::kAppTitle), text, buttons, pParent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
