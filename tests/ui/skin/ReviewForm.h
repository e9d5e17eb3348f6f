#pragma once

#include <QImage>
#include <QWidget>

class CCustomButton;
class CCustomLED;
class CExListCtrl;
class CLcdDisplayAreaCtrl;
class CSeekbarSliderCtrl;
class CStatusTextArea;

// A stand-in for the player's form, for looking at the skin and the controls
// together: 709 x 567, the generated skin painted at its origin and every
// control at its place on the form, given its images from the embedded
// resources, in a playing state (a FLAC track at 1:04:05, the play lamp on,
// a few rows with the second one playing).
class ReviewForm : public QWidget {
public:
    explicit ReviewForm(QWidget* parent = nullptr);

    const QImage& Skin() const { return m_skin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceButtons();
    void PlaceLamps();
    void PlaceSeekBar();
    void PlaceDisplay();
    void PlacePlaylist();
    void PlaceTimeText();

    QImage m_skin;
};
