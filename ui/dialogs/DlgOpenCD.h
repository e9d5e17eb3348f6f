#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Chooses the CD drive to open: the drives that hold audio tracks are listed
// by device path, the first one selected. OK with a drive selected ends the
// dialog accepted with the drive in m_strDrive; Cancel ends it rejected.
class CDlgOpenCD : public QDialog {
    Q_OBJECT
public:
    using ListDrivesFn = std::function<std::vector<std::u16string>()>;
    using CountTracksFn = std::function<int32_t(const std::u16string& drive)>;

    // On the system's drives.
    explicit CDlgOpenCD(QWidget* parent = nullptr);
    // On the drives listDrives gives, each listed when countTracks finds
    // more than 0 tracks in it.
    CDlgOpenCD(ListDrivesFn listDrives, CountTracksFn countTracks, QWidget* parent = nullptr);

    // The system's drives and the audio tracks of the disc in a drive (0
    // when the drive holds no readable audio disc).
    static std::vector<std::u16string> ListSystemDrives();
    static int32_t CountAudioTracks(const std::u16string& drive);

    // The chosen drive's device path; empty unless the dialog was accepted.
    std::u16string m_strDrive;

    // Cancel, Escape and the close box: no drive.
    void reject() override;

private:
    void OnOK();

    QLabel m_stcFound;
    QListWidget m_lstDrives;
    QPushButton m_btnOk;
    QPushButton m_btnCancel;
};
