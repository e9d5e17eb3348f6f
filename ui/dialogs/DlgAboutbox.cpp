/*
 * Builds a fixed-size dialog that shows version data and a table of the registered plug-ins. The
 * constructor does all the work: it sets the font, derives the pixel layout from it, fills the
 * labels and lets FillPluginList add the rows. Both the version data and g_Plugins are read just
 * once, so a plug-in registered later does not show in a dialog that already exists.
 */
#include "ui/dialogs/DlgAboutbox.h"

#include <QPixmap>

#include "core/plugin/PluginRegistry.h"
#include "core/settings/AppVersionInfo.h"
#include "ui/dialogs/DialogUnits.h"
#include "ui/skin/SkinImages.h"
#include "ui/skin/SkinResources.h"

namespace {

constexpr int kClientWidth = 255;
constexpr int kClientHeight = 142;
constexpr int kIconSize = 32;
constexpr int kMinColumnWidth = 50;

QString ToQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

}  // namespace

// The child widgets are members that also have the dialog as their Qt parent. Members are
// destroyed before the QObject base and take themselves off its child list, so the parent does not
// delete them a second time.
CDlgAboutbox::CDlgAboutbox(QWidget* parent)
    : QDialog(parent)
    , m_icoApp(this)
    , m_stcProductName(QStringLiteral("Zarn Vantor"), this)
    , m_stcVersion(this)
    , m_stcLegal(this)
    , m_lstPlugins(this)
    , m_btnOk(QStringLiteral("OK"), this)
{
    setWindowTitle(QStringLiteral("Version Information Zarn Vantor"));
    setFont(CDialogUnits::TemplateFont(9));
    // Has to follow setFont: the units are measured from the dialog's current font, and the whole
    // layout below depends on them.
    const CDialogUnits units(font());

    skin::InitSkinResources();
    m_icoApp.setObjectName(QStringLiteral("IDR_MAINFRAME"));
    m_icoApp.setPixmap(QPixmap(QString::fromLatin1(skin::kAppIcon)));
    // Only the icon's position scales with the font, hence the empty rectangle; its size stays 32
    // by 32 pixels.
    m_icoApp.setGeometry(QRect(units.Rect(14, 14, 0, 0).topLeft(), QSize(kIconSize, kIconSize)));

    const CAppVersionInfo version;
    m_stcProductName.setObjectName(QStringLiteral("IDC_PRODUCT_NAME"));
    m_stcProductName.setGeometry(units.Rect(48, 14, 85, 8));
    m_stcVersion.setObjectName(QStringLiteral("IDC_VERSION"));
    m_stcVersion.setText(QStringLiteral("Version %1").arg(ToQString(version.m_strFileVersion)));
    m_stcVersion.setGeometry(units.Rect(139, 14, 109, 8));
    m_stcLegal.setObjectName(QStringLiteral("IDC_LEGAL"));
    m_stcLegal.setText(ToQString(version.m_strLegalText));
    m_stcLegal.setGeometry(units.Rect(39, 28, 209, 8));

    m_lstPlugins.setObjectName(QStringLiteral("IDC_LIST_PLUGIN"));
    m_lstPlugins.setFrameShape(QFrame::StyledPanel);
    m_lstPlugins.setFrameShadow(QFrame::Sunken);
    m_lstPlugins.InsertColumn(0, QStringLiteral("Plugin name"), 280, Qt::AlignLeft);
    m_lstPlugins.InsertColumn(1, QStringLiteral("Extension"), 70, Qt::AlignLeft);
    m_lstPlugins.InsertColumn(2, QStringLiteral("Version"), 60, Qt::AlignLeft);
    m_lstPlugins.m_nMinColumnWidth = kMinColumnWidth;
    m_lstPlugins.setGeometry(units.Rect(7, 50, 241, 65));
    FillPluginList();

    m_btnOk.setObjectName(QStringLiteral("IDOK"));
    m_btnOk.setDefault(true);
    m_btnOk.setGeometry(units.Rect(198, 121, 50, 14));
    connect(&m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(kClientWidth, kClientHeight));
}

void CDlgAboutbox::FillPluginList()
{
    int nRow = 0;
    for (const PluginRecord& record : g_Plugins) {
        // InsertItem creates the row together with its first column, so it comes before the texts
        // of columns 1 and 2.
        m_lstPlugins.InsertItem(nRow, ToQString(record.strName));
        m_lstPlugins.SetItemText(nRow, 1, ToQString(record.strFileType));
        m_lstPlugins.SetItemText(nRow, 2, ToQString(record.strVersion));
        ++nRow;
    }
}
