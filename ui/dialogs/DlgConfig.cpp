/*
 * Lets the user pick an output device and two playback modes, and carries them between the
 * controls and the settings object in m_pConfig. The constructor only lays out the controls. Each
 * showing by the program runs OnInitDialog, which loads the settings into the members, rebuilds
 * the device list and sets the controls. OnOK takes the way back, from controls to members to
 * *m_pConfig, and then accepts; Cancel rejects without touching the settings.
 */
#include "ui/dialogs/DlgConfig.h"

#include <QShowEvent>

#include "core/output/AsioWrapper.h"
#include "core/output/DeviceNameMatcher.h"
#include "core/settings/AppConfigData.h"
#include "platform/asio/AsioDriverList.h"

#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kClientWidth = 315;
constexpr int kClientHeight = 142;
constexpr int kFontPointSize = 10;

// These values are compared with and written to the settings, so renumbering them changes the
// meaning of settings already stored.
constexpr int32_t kDecodeModeDop = 0;
constexpr int32_t kDecodeModeNative = 1;
constexpr int32_t kRamModeNormal = 0;
constexpr int32_t kRamModeExpand = 1;

// The prefix becomes part of the device name that OnOK stores. FillDeviceList compares whole item
// texts, so after a change here a stored renderer device would no longer be found.
const QString kRendererPrefix = QStringLiteral("WASAPI: ");

}  // namespace

CDlgConfig::CDlgConfig(QWidget* parent) : CDlgConfig(&RendererEndpointNames, parent)
{
}

// m_pConfig starts with an object of its own and may be replaced by the caller, but must not be
// null when the dialog is shown or confirmed: OnInitDialog and OnOK dereference it.
CDlgConfig::CDlgConfig(RendererNamesFn rendererNames, QWidget* parent)
    : QDialog(parent)
    , m_pConfig(std::make_shared<CAppConfigData>())
    , m_rendererNames(std::move(rendererNames))
    , m_stcDevice(QStringLiteral("Device"), this)
    , m_cmbDevice(this)
    , m_grpDecodeMode(QStringLiteral("Decode mode"), this)
    , m_radDsdOverPcm(QStringLiteral("DSD over PCM"), this)
    , m_radDsdNative(QStringLiteral("DSD Native"), this)
    , m_decodeModeButtons(this)
    , m_grpRamMode(QStringLiteral("Audio Data Handling"), this)
    , m_radRamNormal(QStringLiteral("Normal"), this)
    , m_radRamExpand(QStringLiteral("Expand to RAM [Need more memory]"), this)
    , m_ramModeButtons(this)
    , m_grpMp3Gapless(QStringLiteral("MP3 Gapless Playback"), this)
    , m_chkMp3Gapless(QStringLiteral("Enable"), this)
    , m_btnOk(QStringLiteral("OK"), this)
    , m_btnCancel(QStringLiteral("Cancel"), this)
{
    setWindowTitle(QStringLiteral("Configure"));
    setFont(CDialogUnits::TemplateFont(kFontPointSize));
    const CDialogUnits units(font());

    m_stcDevice.setGeometry(units.Rect(7, 9, 30, 8));
    m_cmbDevice.setObjectName(QStringLiteral("IDC_COMBO_DEVICE"));
    m_cmbDevice.setEditable(false);
    m_cmbDevice.setGeometry(units.Rect(40, 7, 268, 13));

    // The radio buttons are the dialog's children, placed over their group
    // boxes; each pair is an exclusive group of its own.
    m_grpDecodeMode.setGeometry(units.Rect(7, 27, 110, 40));
    m_radDsdOverPcm.setObjectName(QStringLiteral("IDC_RADIO_DOP"));
    m_radDsdOverPcm.setGeometry(units.Rect(15, 39, 96, 10));
    m_radDsdNative.setObjectName(QStringLiteral("IDC_RADIO_NATIVE"));
    m_radDsdNative.setGeometry(units.Rect(15, 52, 96, 10));
    // All four radio buttons have the dialog as parent, so without the two groups Qt's automatic
    // exclusion would treat them as one set and allow a single choice among the four.
    m_decodeModeButtons.addButton(&m_radDsdOverPcm, kDecodeModeDop);
    m_decodeModeButtons.addButton(&m_radDsdNative, kDecodeModeNative);

    m_grpRamMode.setGeometry(units.Rect(122, 27, 186, 40));
    m_radRamNormal.setObjectName(QStringLiteral("IDC_RADIO_RAM_NORMAL"));
    m_radRamNormal.setGeometry(units.Rect(130, 39, 172, 10));
    m_radRamExpand.setObjectName(QStringLiteral("IDC_RADIO_RAM_EXPAND"));
    m_radRamExpand.setGeometry(units.Rect(130, 52, 172, 10));
    m_ramModeButtons.addButton(&m_radRamNormal, kRamModeNormal);
    m_ramModeButtons.addButton(&m_radRamExpand, kRamModeExpand);

    // The listener does not choose MP3 gapless playback here.
    m_grpMp3Gapless.setGeometry(units.Rect(7, 72, 110, 26));
    m_chkMp3Gapless.setObjectName(QStringLiteral("IDC_CHECK_MP3_GAPLESS"));
    m_chkMp3Gapless.setGeometry(units.Rect(15, 83, 96, 10));
    m_grpMp3Gapless.setEnabled(false);
    m_grpMp3Gapless.hide();
    m_chkMp3Gapless.setEnabled(false);
    m_chkMp3Gapless.hide();

    m_btnOk.setObjectName(QStringLiteral("IDOK"));
    m_btnOk.setDefault(true);
    m_btnOk.setGeometry(units.Rect(204, 121, 50, 14));
    connect(&m_btnOk, &QPushButton::clicked, this, &CDlgConfig::OnOK);
    m_btnCancel.setObjectName(QStringLiteral("IDCANCEL"));
    m_btnCancel.setGeometry(units.Rect(258, 121, 50, 14));
    connect(&m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(units.Size(kClientWidth, kClientHeight));
}

CDlgConfig::~CDlgConfig() = default;

std::vector<std::u16string> CDlgConfig::RendererEndpointNames()
{
    std::vector<std::u16string> names;
    DeviceNameList* pList = nullptr;
    // Only a result of 1 with a non-null list counts; anything else gives no names. In the walk
    // below, last is one past the final entry, and a null entry becomes an empty name instead of
    // being dropped.
    if (AsioHostEnumerateRendererDevices(&pList) != 1 || pList == nullptr)
        return names;
    // The list stays the renderer's: copy the names, keep nothing of it.
    for (const char16_t** ppName = pList->first; ppName != nullptr && ppName < pList->last; ++ppName)
        names.emplace_back(*ppName != nullptr ? std::u16string(*ppName) : std::u16string());
    return names;
}

void CDlgConfig::OnInitDialog()
{
    m_strDevice = m_pConfig->m_Device.value;
    m_nDecodeMode = m_pConfig->m_DecodeMode.value;
    m_nRamMode = m_pConfig->m_RamMode.value;
    m_bMp3Gapless = m_pConfig->m_Mp3Gapless.value;

    // Needs m_strDevice loaded already, since it selects the item that matches it.
    FillDeviceList();
    (m_nDecodeMode == kDecodeModeDop ? m_radDsdOverPcm : m_radDsdNative).setChecked(true);
    (m_nRamMode == kRamModeNormal ? m_radRamNormal : m_radRamExpand).setChecked(true);
    // The box is hidden but must still be set, because OnOK reads the switch back from it.
    m_chkMp3Gapless.setChecked(m_bMp3Gapless);
}

void CDlgConfig::FillDeviceList()
{
    // Each showing refills the same combo box; without this the devices would pile up twice.
    m_cmbDevice.clear();

    // A fresh driver list, so that drivers plugged in since the last look show.
    const platform::asio::AsioDriverList drivers;
    for (const std::string& name : CreateDefaultDeviceNameMatcher()->FilterNames(drivers.Names()))
        m_cmbDevice.addItem(QString::fromStdString(name));
    // An empty function adds no renderer entries; calling it would throw std::bad_function_call.
    if (m_rendererNames) {
        for (const std::u16string& name : m_rendererNames())
            m_cmbDevice.addItem(kRendererPrefix + QString::fromStdU16String(name));
    }

    // The current device: the last item of exactly its name, else none.
    const QString current = QString::fromStdU16String(m_strDevice);
    // The loop runs on after a match, so for items A, B, A and the current name A the result is 2.
    int nSelected = -1;
    for (int i = 0; i < m_cmbDevice.count(); ++i) {
        if (m_cmbDevice.itemText(i) == current)
            nSelected = i;
    }
    // Set even when it is -1: QComboBox selects the first item by itself when an empty box is
    // filled, which would pass off an arbitrary device as the configured one.
    m_cmbDevice.setCurrentIndex(nSelected);
}

void CDlgConfig::OnOK()
{
    // With no device selected, OK does nothing: the dialog stays open and the settings keep their
    // values.
    if (m_cmbDevice.currentIndex() < 0)
        return;
    m_strDevice = m_cmbDevice.currentText().toStdU16String();
    // Stores 0 or 1 and nothing else. A loaded mode of 5 shows as DSD Native in OnInitDialog and
    // is written back as 1.
    m_nDecodeMode = m_radDsdOverPcm.isChecked() ? kDecodeModeDop : kDecodeModeNative;
    m_nRamMode = m_radRamNormal.isChecked() ? kRamModeNormal : kRamModeExpand;
    m_bMp3Gapless = m_chkMp3Gapless.isChecked();

    m_pConfig->m_Device.value = m_strDevice;
    m_pConfig->m_DecodeMode.value = m_nDecodeMode;
    m_pConfig->m_RamMode.value = m_nRamMode;
    m_pConfig->m_Mp3Gapless.value = m_bMp3Gapless;
    // Comes last, so that whoever reacts to the accepted signal finds the new settings in place.
    accept();
}

// Reloading at each showing also drops choices left in the controls by an earlier Cancel.
void CDlgConfig::showEvent(QShowEvent* event)
{
    // A showing by the program, not the window system's restore.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}
