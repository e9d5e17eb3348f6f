/*
 * Builds a fixed, still picture of the player's form. The constructor loads the skin first, since
 * most of the placing methods hand it to their controls as the background to show through, and
 * each method then creates its controls as children that the form deletes. The values shown are
 * constants set control by control, with none computed from another, so a change to the pictured
 * state has to be made in each place.
 */
#include "tests/ui/skin/ReviewForm.h"

#include <QPainter>
#include <QProgressBar>

#include "core/source/TrackInfo.h"
#include "ui/controls/CustomButton.h"
#include "ui/controls/CustomLED.h"
#include "ui/controls/StatusTextArea.h"
#include "ui/lcd/LcdDisplayAreaCtrl.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/seekbar/SeekbarSliderCtrl.h"
#include "ui/skin/SkinImages.h"
#include "ui/skin/SkinResources.h"

namespace {

QImage Resource(const char* path)
{
    // A path that cannot be loaded gives a null image and no error, so a missing picture shows
    // only as a gap on the form.
    return QImage(QString::fromLatin1(path));
}

}  // namespace

ReviewForm::ReviewForm(QWidget* parent) : QWidget(parent)
{
    // Has to run before the first Resource() call, which reads from the embedded resources.
    skin::InitSkinResources();
    m_skin = Resource(skin::kBackground);
    setFixedSize(709, 567);
    PlaceSeekBar();
    PlaceDisplay();
    PlaceButtons();
    PlaceLamps();
    PlaceTimeText();
    PlacePlaylist();

    auto* progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setGeometry(206, 525, 300, 10);
    // A child hidden explicitly stays hidden when the form is shown, so the bar keeps its place
    // without appearing.
    progress->hide();
}

void ReviewForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_skin);
}

void ReviewForm::PlaceButtons()
{
    struct Place {
        // The id goes to the button and also picks out Play in the loop below, so a new id for
        // Play has to be changed in both places.
        int id;
        QRect rect;
    };
    // Stop, Play, Pause, Previous, Next.
    const Place places[] = {
        {32791, QRect(530, 118, 24, 24)}, {32793, QRect(579, 118, 24, 24)}, {32792, QRect(628, 118, 24, 24)},
        {32794, QRect(579, 61, 24, 24)},  {32795, QRect(628, 61, 24, 24)},
    };
    for (const Place& place : places) {
        auto* button = new CCustomButton(place.id, this);
        button->setGeometry(place.rect);
        button->SetImages(Resource(skin::kButton), Resource(skin::kButtonPressed));
        button->SetParentBackground(m_skin);
        // The Play button is shown held down, to see both overlays.
        if (place.id == 32793) {
            button->setDown(true);
        }
    }
}

void ReviewForm::PlaceLamps()
{
    const QRect places[] = {QRect(576, 108, 9, 9), QRect(627, 108, 9, 9)};
    for (const QRect& place : places) {
        auto* lamp = new CCustomLED(this);
        lamp->setGeometry(place);
        lamp->SetImages(Resource(skin::kLedOff), Resource(skin::kLedOn));
        lamp->SetParentBackground(m_skin);
        // The left edge decides the state: the lamp at x 576 is lit and the one at x 627 is dark.
        // Moving the first lamp without changing this test would turn it off.
        lamp->SetState(place.x() == 576 ? 1 : 0);
    }
}

void ReviewForm::PlaceSeekBar()
{
    auto* seekBar = new CSeekbarSliderCtrl(this);
    seekBar->SetMargins(QMargins(0, 11, 0, 10));
    // A QRect made from two points includes both, which would give 277 x 31; taking one off each
    // far edge leaves the 276 x 30 channel.
    seekBar->SetChannelRect(QRect(QPoint(212, 142), QPoint(488, 172)).adjusted(0, 0, -1, -1));
    seekBar->SetWindowRect(QRect(179, 124, 342, 32));
    seekBar->UpdateHitArea();
    seekBar->setGeometry(seekBar->GetWindowRect());
    seekBar->SetThumbImages(Resource(skin::kSeekThumb), Resource(skin::kSeekThumbPressed));
    seekBar->SetParentBackground(m_skin);
    // 3845 seconds is 3600 + 240 + 5, or 1:04:05, the duration of the playlist row marked as
    // playing. The range is set first so that 245 falls inside it.
    seekBar->SetRangeMax(3845);
    seekBar->SetPos(245);
}

void ReviewForm::PlaceDisplay()
{
    auto* display = new CLcdDisplayAreaCtrl(this);
    // ReviewWindowTest compares the pixel at (200, 10) inside this rectangle with the skin, so
    // moving the display means moving that check.
    display->setGeometry(211, 52, 278, 71);
    display->SetFormatOffImage(Resource(skin::kLcdFormatOff));
    display->SetFormatOnImage(Resource(skin::kLcdFormatOn));
    display->SetRatesImage(Resource(skin::kLcdRates));
    display->SetBitsImage(Resource(skin::kLcdBits));
    display->SetDigitsImage(Resource(skin::kLcdDigits));
    display->SetParentBackground(m_skin);
    TrackInfo track;
    track.strFormatName = u"FLAC";
    track.wfx.nSamplesPerSec = 96000;
    track.wfx.wBitsPerSample = 24;
    display->SetTrackFormat(&track);
    // The arguments run from seconds to hours: 5, 4, 1 reads 1:04:05.
    display->SetTime(5, 4, 1);
}

void ReviewForm::PlacePlaylist()
{
    auto* list = new CExListCtrl(this);
    list->setGeometry(18, 191, 676, 330);
    // The four widths add up to 675, which just fits the list's 676 pixels.
    list->InsertColumn(0, QStringLiteral("Playing"), 60);
    list->InsertColumn(1, QStringLiteral("Artist"), 165);
    list->InsertColumn(2, QStringLiteral("Title"), 340);
    list->InsertColumn(3, QStringLiteral("Duration"), 110);
    list->m_nMinColumnWidth = 50;
    list->SetRowHeight(20);
    list->SetShowSelectionAlways(true);
    list->SetPlayingMarkImage(Resource(skin::kListIcon));
    list->SetDragImage(Resource(skin::kDrag));
    struct Row {
        const char* artist;
        const char* title;
        const char* duration;
    };
    const Row rows[] = {
        {"Halden Quartet", "Nocturne in Grey", "0:05:12"},
        {"Halden Quartet", "Slow Water", "1:04:05"},
        {"Mira Solberg", "Lanterns (Live at the Old Hall, with the Full Ensemble)", "0:07:48"},
        {"Mira Solberg", "Northbound", "0:04:31"},
        {"Tove Arland Trio", "Glass Harbour", "0:06:02"},
    };
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        // The row has to exist before its texts are set. Column 0 has no text; the last argument
        // is 1 for the playing row only.
        list->InsertItem(i, QString(), i == 1 ? 1 : 0);
        list->SetItemText(i, 1, QString::fromLatin1(rows[i].artist));
        list->SetItemText(i, 2, QString::fromLatin1(rows[i].title));
        list->SetItemText(i, 3, QString::fromLatin1(rows[i].duration));
    }
    // Selects a row other than the playing one, so both looks can be seen apart.
    list->SetItemSelected(3, true);
}

void ReviewForm::PlaceTimeText()
{
    auto* timeText = new CStatusTextArea(this);
    timeText->setGeometry(557, 520, 130, 20);
    // This is a copy, so the new text colour takes effect only once setPalette() hands it back.
    QPalette palette = timeText->palette();
    palette.setColor(QPalette::WindowText, QColor(205, 210, 216));
    timeText->setPalette(palette);
    timeText->SetWindowText(QStringLiteral("1:04:05 / 1:23:38"));
}
