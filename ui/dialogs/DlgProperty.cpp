/*
 * Lays out three label and field rows with an OK button, and lets SetTrackInfo refill the fields
 * of an existing window. The constructor places everything in dialog units and puts placeholder
 * texts in the fields; they stay until the first SetTrackInfo call. Nothing here deletes the
 * window on closing, so the same object can be filled again.
 */
#include "ui/dialogs/DlgProperty.h"

#include "core/source/TrackInfo.h"
#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kClientWidth = 316;
constexpr int kClientHeight = 97;

// The rows: a label at x 22 beside its field at x 65, the label's text
// level with the field's.
constexpr int kLabelX = 22;
constexpr int kLabelWidth = 40;
constexpr int kLabelHeight = 8;
constexpr int kFieldX = 65;
constexpr int kFieldWidth = 218;
constexpr int kFieldHeight = 14;
// Shared by label and field of a row, in the order file name, title, artist; the labels array in
// the constructor must keep that order.
constexpr int kRowTops[] = {7, 28, 49};

void SetUpField(CExStatic& field, const QString& name, const QString& text, const QRect& rect)
{
    field.setObjectName(name);
    field.SetClientEdge(true);
    field.SetBackgroundColor(Qt::white);
    field.SetWindowText(text);
    field.setGeometry(rect);
}

void ShowText(CExStatic& field, const std::u16string& text)
{
    field.SetWindowText(QString::fromStdU16String(text));
    field.update();
}

}  // namespace

// CustomizeWindowHint turns off the default title bar hints, so the window gets only the title,
// system menu and close box named here.
CDlgProperty::CDlgProperty(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_stcFileName(this)
    , m_stcTitle(this)
    , m_stcArtist(this)
    , m_stcFileNameLabel(QStringLiteral("Filename"), this)
    , m_stcTitleLabel(QStringLiteral("Title"), this)
    , m_stcArtistLabel(QStringLiteral("Artist"), this)
    , m_btnOk(QStringLiteral("OK"), this)
{
    setWindowTitle(QStringLiteral("Properties"));
    setFont(CDialogUnits::TemplateFont(9));
    const CDialogUnits units(font());

    // Centres the 8-unit label on the 14-unit field: (14 - 8) / 2 = 3, so the labels start at 10,
    // 31 and 52.
    const int nLabelOffset = (kFieldHeight - kLabelHeight) / 2;
    QLabel* const labels[] = {&m_stcFileNameLabel, &m_stcTitleLabel, &m_stcArtistLabel};
    for (int i = 0; i < 3; ++i)
        labels[i]->setGeometry(units.Rect(kLabelX, kRowTops[i] + nLabelOffset, kLabelWidth, kLabelHeight));

    SetUpField(m_stcFileName, QStringLiteral("IDC_FILENAME"), QStringLiteral("[file name]"),
               units.Rect(kFieldX, kRowTops[0], kFieldWidth, kFieldHeight));
    SetUpField(m_stcTitle, QStringLiteral("IDC_TITLE"), QStringLiteral("[title]"),
               units.Rect(kFieldX, kRowTops[1], kFieldWidth, kFieldHeight));
    SetUpField(m_stcArtist, QStringLiteral("IDC_ARTIST"), QStringLiteral("[artist]"),
               units.Rect(kFieldX, kRowTops[2], kFieldWidth, kFieldHeight));

    m_btnOk.setObjectName(QStringLiteral("IDOK"));
    m_btnOk.setDefault(true);
    m_btnOk.setGeometry(units.Rect(259, 76, 50, 14));
    connect(&m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(kClientWidth, kClientHeight));
}

// The texts are converted into new strings, so the entry need not outlive the call.
void SetTrackInfo(const TrackInfo& entry, CDlgProperty& dialog)
{
    ShowText(dialog.m_stcFileName, entry.strDisplayName);
    ShowText(dialog.m_stcTitle, entry.strTitle);
    ShowText(dialog.m_stcArtist, entry.strArtist);
}
