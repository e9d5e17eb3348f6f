#pragma once

#include <QImage>
#include <QWidget>

#include "ui/controls/BackgroundSlice.h"
#include "ui/controls/PseudoTransparentBackgroundControl.h"

// A two-state lamp of the form (play and pause): its slice of the skin with
// the off image (state 0) or the on image (any other state) blended over the
// top-left corner.
class CCustomLED : public QWidget, public IPseudoTransparentBackgroundControl {
    Q_OBJECT
public:
    explicit CCustomLED(QWidget* parent = nullptr);

    // The two images (premultiplied on the way in); a null image is not drawn.
    void SetImages(const QImage& imgOff, const QImage& imgOn);

    // 0 is off, any other value on; starts at 0. Setting it repaints the lamp.
    int GetState() const { return m_nState; }
    void SetState(int nState);

    // Takes the slice of parentBackground under the lamp's rectangle in its
    // parent. Until a slice is ready the lamp paints nothing.
    bool SetParentBackground(const QImage& parentBackground) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawItem(QPainter& painter);

    CBackgroundSlice m_background;
    QImage m_imgOff;
    QImage m_imgOn;
    int m_nState = 0;
};
