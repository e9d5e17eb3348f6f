#pragma once

#include <QAbstractButton>
#include <QImage>

#include "ui/controls/BackgroundSlice.h"
#include "ui/controls/PseudoTransparentBackgroundControl.h"

// A transport button of the form: its slice of the skin with the normal or
// the pressed overlay blended over the top-left corner. What tells the
// buttons apart is the skin under them; every button uses the same overlays.
// It draws no focus, hover or disabled look. A click (press and release on
// the button while it is enabled) emits clicked() and commandIssued() with
// the button's command identifier, which the owner handles like the menu
// command of the same identifier.
class CCustomButton : public QAbstractButton, public IPseudoTransparentBackgroundControl {
    Q_OBJECT
public:
    explicit CCustomButton(int nCommandId = 0, QWidget* parent = nullptr);

    int GetCommandId() const { return m_nCommandId; }
    void SetCommandId(int nCommandId) { m_nCommandId = nCommandId; }

    // The two overlays (premultiplied on the way in). A null image is not
    // drawn: the skin slice shows alone.
    void SetImages(const QImage& imgNormal, const QImage& imgPressed);

    // Takes the slice of parentBackground under the button's rectangle in its
    // parent. Until a slice is ready the button paints nothing.
    bool SetParentBackground(const QImage& parentBackground) override;

signals:
    void commandIssued(int nCommandId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawItem(QPainter& painter);

    int m_nCommandId;
    CBackgroundSlice m_background;
    QImage m_imgNormal;
    QImage m_imgPressed;
};
