#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

// The slice of a parent's background that a control keeps and paints as its
// own background. It is taken once and kept until the next capture; a failed
// capture leaves no slice behind.
class CBackgroundSlice {
public:
    // Copies rectInParent of the parent's background; true when a slice is
    // ready afterwards.
    bool Capture(const QImage& parentBackground, const QRect& rectInParent);

    // Copies the rectangle that control covers in its parent widget (the
    // common way a control takes its background). A control without a parent
    // widget has no place on a background and takes nothing.
    bool CaptureUnder(const QWidget& control, const QImage& parentBackground);

    bool IsReady() const { return m_bBackgroundReady; }
    const QImage& Image() const { return m_bmpBackground; }

    // Copies the slice (not blended) to the painter at (0, 0); draws nothing
    // while no slice is ready.
    void Paint(QPainter& painter) const;

private:
    bool m_bBackgroundReady = false;
    QImage m_bmpBackground;
};
