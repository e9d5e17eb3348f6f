#pragma once

#include <QtGui/QRgb>

// The colours of the faceplate and of the display.
namespace skin_gen::palette {

// Brushed graphite panel, lighter at the top.
inline constexpr QRgb kPanelTop = qRgb(50, 52, 57);
inline constexpr QRgb kPanelBottom = qRgb(33, 35, 39);

// Engraved legends on the panel and their shadow.
inline constexpr QRgb kLegend = qRgb(150, 156, 164);
inline constexpr QRgb kLegendBright = qRgb(196, 201, 208);
inline constexpr QRgb kEngraveShadow = qRgb(14, 15, 17);

// Recesses: the display bezel, the seek groove, the list frame.
inline constexpr QRgb kRecess = qRgb(13, 14, 16);

// Button faces and their glyphs.
inline constexpr QRgb kButtonFaceTop = qRgb(78, 82, 88);
inline constexpr QRgb kButtonFaceBottom = qRgb(52, 55, 60);
inline constexpr QRgb kButtonGlyph = qRgb(222, 226, 232);

// The display: glass, unlit segments (a faint ghost) and lit segments.
inline constexpr QRgb kLcdGlass = qRgb(10, 22, 28);
inline constexpr QRgb kLcdGhost = qRgb(22, 43, 52);
inline constexpr QRgb kLcdLit = qRgb(150, 232, 255);

// Lamps.
inline constexpr QRgb kLampOnCore = qRgb(225, 255, 230);
inline constexpr QRgb kLampOnBody = qRgb(70, 215, 110);
inline constexpr QRgb kLampOnEdge = qRgb(24, 112, 48);
inline constexpr QRgb kLampOffBody = qRgb(48, 62, 52);
inline constexpr QRgb kLampOffEdge = qRgb(18, 24, 20);

// The playing mark of the list (drawn over white, grey and highlight rows).
inline constexpr QRgb kMarkFill = qRgb(0, 150, 118);
inline constexpr QRgb kMarkEdge = qRgb(0, 82, 64);

// Mixes a towards b by t (0..1), per channel, rounded.
QRgb Mix(QRgb a, QRgb b, double t);

}  // namespace skin_gen::palette
