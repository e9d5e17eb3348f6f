#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/AppConfigData.h"

// The Configure dialog: the output device (the maker's ASIO drivers, then
// the renderer's endpoints as "WASAPI: <name>"), the DSD output form and
// whether tracks are read whole into memory. The MP3 gapless switch is
// present but hidden and disabled: its value passes through unchanged.
//
// The caller copies its settings into *m_pConfig before showing the dialog
// and copies them back when it was accepted; OK stores the device, the
// decode mode, the RAM mode and the MP3 gapless switch there, and leaves
// every other setting as it was.
class CDlgConfig : public QDialog {
    Q_OBJECT
public:
    using RendererNamesFn = std::function<std::vector<std::u16string>()>;

    // With the renderer's real endpoints.
    explicit CDlgConfig(QWidget* parent = nullptr);
    // With the endpoint names rendererNames gives.
    explicit CDlgConfig(RendererNamesFn rendererNames, QWidget* parent = nullptr);
    ~CDlgConfig() override;

    // The renderer's endpoint names, copied from its list (none when the
    // renderer is not loaded or did not list them).
    static std::vector<std::u16string> RendererEndpointNames();

    // Reads the settings from *m_pConfig into the members and the controls
    // and fills the device list afresh. Every showing (exec, open, show)
    // calls it.
    void OnInitDialog();

    std::shared_ptr<CAppConfigData> m_pConfig;
    std::u16string m_strDevice;
    int32_t m_nDecodeMode = 0;
    int32_t m_nRamMode = 0;
    bool m_bMp3Gapless = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillDeviceList();
    void OnOK();

    RendererNamesFn m_rendererNames;

    QLabel m_stcDevice;
    QComboBox m_cmbDevice;
    QGroupBox m_grpDecodeMode;
    QRadioButton m_radDsdOverPcm;
    QRadioButton m_radDsdNative;
    QButtonGroup m_decodeModeButtons;
    QGroupBox m_grpRamMode;
    QRadioButton m_radRamNormal;
    QRadioButton m_radRamExpand;
    QButtonGroup m_ramModeButtons;
    QGroupBox m_grpMp3Gapless;
    QCheckBox m_chkMp3Gapless;
    QPushButton m_btnOk;
    QPushButton m_btnCancel;
};
