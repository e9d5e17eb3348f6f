#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "ui/controls/ExStatic.h"

struct TrackInfo;

// The Properties window: file name, title and artist of a play-list entry in
// three sunken white fields. Modeless and of fixed size; OK, Escape and the
// close box hide it, and the next entry refills the same window.
class CDlgProperty : public QDialog {
    Q_OBJECT
public:
    explicit CDlgProperty(QWidget* parent = nullptr);

    CExStatic m_stcFileName;
    CExStatic m_stcTitle;
    CExStatic m_stcArtist;

private:
    QLabel m_stcFileNameLabel;
    QLabel m_stcTitleLabel;
    QLabel m_stcArtistLabel;
    QPushButton m_btnOk;
};

// Shows the entry's display name, title and artist in the dialog's fields.
void SetTrackInfo(const TrackInfo& entry, CDlgProperty& dialog);
