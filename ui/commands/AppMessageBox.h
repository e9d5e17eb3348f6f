#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A message box of the program: the text under the application title, with
// the given buttons and icon. Returns the button chosen.
QMessageBox::StandardButton ShowAppMessageBox(QWidget* pParent, const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::Icon icon = QMessageBox::NoIcon);
