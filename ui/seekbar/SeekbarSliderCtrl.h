#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include "ui/controls/BackgroundSlice.h"
#include "ui/controls/PseudoTransparentBackgroundControl.h"
#include "ui/seekbar/SeekbarHitArea.h"

class ISeekbarSliderCtrlEventListener;

// The seek bar's slider: the slice of the skin under it (whose groove is the
// channel the user sees) with the thumb image blended over it, the pressed
// thumb while the left button is held on it. The range runs from 0 to
// GetRangeMax().
//
// A left click on the thumb, or anywhere in the hit area, first moves the
// thumb under the click and then starts a drag: every position change while
// dragging is reported as SB_THUMBTRACK, the release as SB_THUMBPOSITION and
// then SB_ENDSCROLL (hScroll). The listener hears of the press and of its
// end. A click outside the hit area and off the thumb does nothing; the wheel
// never moves the thumb; the slider takes no keyboard focus. Disabling the
// slider while it is pressed ends the drag (reported as SB_ENDSCROLL) and the
// press.
//
// Set-up by the owner: SetListener and SetMargins; SetChannelRect and
// SetWindowRect, then UpdateHitArea; place the slider at GetWindowRect() and
// call SetParentBackground with the skin.
class CSeekbarSliderCtrl : public QWidget, public IPseudoTransparentBackgroundControl {
    Q_OBJECT
public:
    explicit CSeekbarSliderCtrl(QWidget* parent = nullptr);

    // Not owned; null tells nobody.
    void SetListener(ISeekbarSliderCtrlEventListener* pListener) { m_pListener = pListener; }

    // The margins that narrow the hit area (left, top, right, bottom).
    void SetMargins(const QMargins& rcMargins) { m_rcMargins = rcMargins; }
    // The channel in the parent's coordinates; only its size is used.
    void SetChannelRect(const QRect& rcChannel) { m_rcChannel = rcChannel; }
    // The slider's rectangle in the parent's coordinates, where the owner
    // places it and whose part of the skin SetParentBackground takes.
    void SetWindowRect(const QRect& rcWindow) { m_rcWindow = rcWindow; }
    QRect GetWindowRect() const { return m_rcWindow; }

    // Derives the hit area from the channel and the margins.
    void UpdateHitArea();
    SeekbarHitArea GetHitArea() const { return m_rcHitArea; }

    // The thumb images (premultiplied on the way in). The normal image's size
    // sets the thumb's; without it the thumb has no size and no point is on
    // it. A null image is not drawn.
    void SetThumbImages(const QImage& imgThumb, const QImage& imgThumbPressed);
    int GetThumbWidth() const { return m_nThumbWidth; }
    int GetThumbHeight() const { return m_nThumbHeight; }

    // Takes the window rectangle's part of parentBackground (not the
    // slider's current place). Until a slice is ready only the thumb paints.
    bool SetParentBackground(const QImage& parentBackground) override;

    // The range's largest position (at least 0); the position is pulled into
    // the new range.
    void SetRangeMax(int nMax);
    int GetRangeMax() const { return m_nRangeMax; }
    // The range's largest position, with the position carried along in
    // proportion (to the nearest whole one): the thumb keeps its place on the
    // bar, which then stands for the same share of the new range. From a
    // range of 0 the position is 0.
    void SetRangeMaxKeepingPlace(int nMax);

    // Moves the thumb without reporting anything; kept within 0 to the range's
    // largest position.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }

    // The thumb's rectangle at the current position, in client coordinates.
    QRect GetThumbRect() const;

    // The left button went down on the slider and has not come up.
    bool IsPressed() const { return m_bPressed; }

signals:
    // A scroll report (ScrollCode) with the position, sent while the slider
    // is being handled, as the classic horizontal scroll notification.
    void hScroll(int nSBCode, int nPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Track {
        None,     // no press of the slider's own
        Thumb,    // dragging the thumb
        Channel,  // pressed beside the thumb, which could not reach the click
    };

    bool HitTestThumb(const QPoint& pt) const;
    void MoveThumbToClick(const QPoint& pt);
    void BeginTrack(const QPoint& pt);
    void EndTrack(bool bReleased);
    void EndPress();

    bool m_bPressed = false;
    QRect m_rcChannel;
    QRect m_rcWindow;
    SeekbarHitArea m_rcHitArea;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    QImage m_imgThumb;
    QImage m_imgThumbPressed;
    CBackgroundSlice m_background;
    QMargins m_rcMargins;
    ISeekbarSliderCtrlEventListener* m_pListener = nullptr;

    int m_nRangeMax = 0;
    int m_nPos = 0;
    Track m_track = Track::None;
    int m_nGrabOffset = 0;  // from the thumb's left edge to the grabbing point
};
