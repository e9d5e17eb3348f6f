#pragma once

#include <QString>
#include <QWidget>

// The time text of the form ("0:00:00 / 0:00:00"): one line drawn straight
// onto whatever the parent painted under it (no background of its own),
// right-aligned and vertically centred, in the palette's text colour and the
// widget's font. Setting the text repaints the parent's area under the
// control at once, so the old text never shows through the new one; this
// happens even when the text is unchanged.
class CStatusTextArea : public QWidget {
    Q_OBJECT
public:
    explicit CStatusTextArea(QWidget* parent = nullptr);

    QString GetWindowText() const { return m_strText; }
    void SetWindowText(const QString& strText);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};
