/*
 * Builds the drive chooser and fills its list once, in the constructor, from two injected
 * functions, one that lists drives and one that counts the audio tracks in a drive. The short
 * constructor injects the static functions that query the system. OnOK and reject then settle what
 * m_strDrive holds when the dialog ends.
 */
#include "ui/dialogs/DlgOpenCD.h"

#include "core/cdda/CdDriveList.h"
#include "core/cdda/MusicDataCDDA.h"
#include "core/source/MusicDataStatus.h"
#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kClientWidth = 196;
constexpr int kClientHeight = 90;

}  // namespace

CDlgOpenCD::CDlgOpenCD(QWidget* parent) : CDlgOpenCD(&ListSystemDrives, &CountAudioTracks, parent)
{
}

CDlgOpenCD::CDlgOpenCD(ListDrivesFn listDrives, CountTracksFn countTracks, QWidget* parent)
    : QDialog(parent)
    , m_stcFound(QStringLiteral("Found CD drives"), this)
    , m_lstDrives(this)
    , m_btnOk(QStringLiteral("OK"), this)
    , m_btnCancel(QStringLiteral("Cancel"), this)
{
    setWindowTitle(QStringLiteral("Open Audio CD"));
    setFont(CDialogUnits::TemplateFont(9));
    // The units are taken from font(), so the font must be set before this line or every rectangle
    // would be scaled for another font.
    const CDialogUnits units(font());

    m_stcFound.setGeometry(units.Rect(7, 7, 182, 8));

    m_lstDrives.setObjectName(QStringLiteral("IDC_LIST_DRIVE"));
    m_lstDrives.setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstDrives.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lstDrives.setFrameShape(QFrame::StyledPanel);
    m_lstDrives.setFrameShadow(QFrame::Sunken);
    m_lstDrives.setGeometry(units.Rect(7, 17, 182, 48));

    m_btnOk.setObjectName(QStringLiteral("IDOK"));
    m_btnOk.setDefault(true);
    m_btnOk.setGeometry(units.Rect(85, 69, 50, 14));
    connect(&m_btnOk, &QPushButton::clicked, this, &CDlgOpenCD::OnOK);

    m_btnCancel.setObjectName(QStringLiteral("IDCANCEL"));
    m_btnCancel.setGeometry(units.Rect(139, 69, 50, 14));
    connect(&m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(units.Size(kClientWidth, kClientHeight));

    if (listDrives) {
        for (const std::u16string& drive : listDrives()) {
            // Each drive is probed before the dialog can show, so a slow drive delays its opening.
            // An empty countTracks lists no drive at all.
            if (!countTracks || countTracks(drive) <= 0)
                continue;
            const QString path = QString::fromStdU16String(drive);
            m_lstDrives.addItem(path);
            // OnOK reads the path back from this role, not from the displayed text.
            m_lstDrives.item(m_lstDrives.count() - 1)->setData(Qt::UserRole, path);
        }
    }
    if (m_lstDrives.count() > 0)
        m_lstDrives.setCurrentRow(0);
    else
        m_btnOk.setEnabled(false);
}

std::vector<std::u16string> CDlgOpenCD::ListSystemDrives()
{
    return cdda::ListCdDrives();
}

int32_t CDlgOpenCD::CountAudioTracks(const std::u16string& drive)
{
    CMusicDataCDDA disc;
    if (disc.Init(drive) != MUSICDATA_OK)
        return 0;
    int32_t nTracks = 0;
    if (disc.GetTrackCount(&nTracks) != MUSICDATA_OK)
        return 0;
    return nTracks;
}

void CDlgOpenCD::OnOK()
{
    const QList<QListWidgetItem*> selected = m_lstDrives.selectedItems();
    // Ctrl+click can deselect the only selected row while OK stays enabled; the dialog then just
    // stays open.
    if (selected.isEmpty())
        return;
    m_strDrive = selected.front()->data(Qt::UserRole).toString().toStdU16String();
    accept();
}

void CDlgOpenCD::reject()
{
    // Drops a drive left from an earlier accepted run of the same dialog object.
    m_strDrive.clear();
    QDialog::reject();
}
