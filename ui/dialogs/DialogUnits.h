#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units of a dialog font, turned into pixels as a dialog template's
// coordinates are: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    // The font of the dialog templates at a point size (9 for most dialogs).
    static QFont TemplateFont(int nPointSize);

    int BaseX() const { return m_nBaseX; }  // average character width in pixels
    int BaseY() const { return m_nBaseY; }  // character height in pixels

    int X(int x) const;  // horizontal units to pixels, rounded
    int Y(int y) const;  // vertical units to pixels, rounded

    // A template rectangle in pixels: its corners are converted, so
    // rectangles that touch in units touch in pixels.
    QRect Rect(int x, int y, int w, int h) const;
    // A template size (a client area) in pixels.
    QSize Size(int w, int h) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};
