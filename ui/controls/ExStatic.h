#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A value field of the Properties dialog: one line of text, vertically
// centred and starting at the left, on a fill colour of its own, with an
// optional sunken edge. The fill starts as the palette's button face; the
// text is drawn in the text colour with the widget's font and clipped at the
// right. The text is shown as it stands ('&' is not a mnemonic).
class CExStatic : public QWidget {
    Q_OBJECT
public:
    explicit CExStatic(QWidget* parent = nullptr);

    QString GetWindowText() const { return m_strText; }
    void SetWindowText(const QString& strText);

    QColor GetBackgroundColor() const { return m_crBackground; }
    void SetBackgroundColor(const QColor& crBackground);

    QColor GetTextColor() const { return m_crText; }
    void SetTextColor(const QColor& crText);

    // With the edge, a 3-D frame (shadow at the top and left, light at the
    // bottom and right) is drawn on the control's rectangle and the text sits
    // 4 pixels in from the left and right and 2 from the top and bottom.
    bool HasClientEdge() const { return m_bClientEdge; }
    void SetClientEdge(bool bClientEdge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    QColor m_crBackground;
    QColor m_crText;
    bool m_bClientEdge = false;
};
