#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "ui/playlist/ExListCtrl.h"

// The About box: the program's icon, name, version and copyright line, and
// the decoder plug-ins of the registry (name, file type, version), one row
// each in registry order.
class CDlgAboutbox : public QDialog {
    Q_OBJECT
public:
    explicit CDlgAboutbox(QWidget* parent = nullptr);

    // The plug-in list, for the owner's checks.
    const CExListCtrl& GetPluginList() const { return m_lstPlugins; }

private:
    void FillPluginList();

    QLabel m_icoApp;
    QLabel m_stcProductName;
    QLabel m_stcVersion;
    QLabel m_stcLegal;
    CExListCtrl m_lstPlugins;
    QPushButton m_btnOk;
};
