#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

// The error window: a modeless, resizable window that collects the error
// texts reported since it was last closed, one per line, oldest first. The
// owner appends a text and shows the window. Closing it in any way (the
// Close button, Enter, Escape, the close box) forgets the texts and hides
// the window; it is made once and never destroyed while its owner lives.
class CDlgErrorNotify : public QDialog {
    Q_OBJECT
public:
    explicit CDlgErrorNotify(QWidget* parent = nullptr);

    // Adds a text on a line of its own ("\r\n" before it unless it is the
    // first) and shows the whole collection scrolled to its end.
    void AppendText(const QString& text);

    // The texts collected since the window was last closed.
    const QString& GetErrors() const { return m_strErrors; }

    void done(int nResult) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ScrollToEnd();

    QPlainTextEdit m_edtErrors;
    QPushButton m_btnClose;
    QString m_strErrors;

    // Distances kept while the window is resized: the edit's to the right
    // and bottom edges, the button's right and bottom edges to them.
    int m_nEditRightGap = 0;
    int m_nEditBottomGap = 0;
    int m_nButtonRightGap = 0;
    int m_nButtonBottomGap = 0;
};
