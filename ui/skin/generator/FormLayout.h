#pragma once

#include <array>

#include <QtCore/QRect>

// Where the controls sit on the 709 x 567 form (form client coordinates),
// and the places inside the display where its labels and digits go. The
// skin draws its fixtures (button faces, lamp sockets, the display glass,
// the seek groove, the list frame) under these rectangles.
namespace skin_gen::layout {

inline constexpr int kFormWidth = 709;
inline constexpr int kFormHeight = 567;

inline constexpr QRect kPlaylist(18, 191, 676, 330);
inline constexpr QRect kSeekBar(179, 124, 342, 32);
inline constexpr QRect kTimeText(557, 520, 130, 20);
inline constexpr QRect kLoadProgress(206, 525, 300, 10);
inline constexpr QRect kLcd(211, 52, 278, 71);

// The seek bar's hit area in its own client coordinates; the thumb's centre
// travels along it, so the groove is drawn under it.
inline constexpr QRect kSeekHitArea(33, 13, 276, 9);

enum class Transport { Stop, Play, Pause, Previous, Next };

struct ButtonPlace {
    Transport role;
    QRect rect;          // the button window
    const char* legend;  // engraved under the button
};

inline constexpr std::array<ButtonPlace, 5> kButtons{{
    {Transport::Stop, QRect(530, 118, 24, 24), "STOP"},
    {Transport::Play, QRect(579, 118, 24, 24), "PLAY"},
    {Transport::Pause, QRect(628, 118, 24, 24), "PAUSE"},
    {Transport::Previous, QRect(579, 61, 24, 24), "PREV"},
    {Transport::Next, QRect(628, 61, 24, 24), "NEXT"},
}};

// The button overlay covers the top-left 22 x 21 of each button window.
inline constexpr int kButtonFaceWidth = 22;
inline constexpr int kButtonFaceHeight = 21;

inline constexpr std::array<QRect, 2> kLamps{{QRect(576, 108, 9, 9), QRect(627, 108, 9, 9)}};

// Inside the display (its client coordinates).
inline constexpr int kFormatStripX = 10;
inline constexpr int kFormatStripY = 5;
inline constexpr int kRateLabelX = 13;
inline constexpr int kRateLabelY = 31;
inline constexpr int kBitsLabelX = 13;
inline constexpr int kBitsLabelY = 45;
inline constexpr int kDigitCellsX = 98;
inline constexpr int kDigitCellsY = 27;
inline constexpr int kDigitCellCount = 8;
// Cells 2 and 5 hold the separators.
inline constexpr bool IsSeparatorCell(int cell) { return cell == 2 || cell == 5; }

}  // namespace skin_gen::layout
