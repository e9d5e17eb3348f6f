/*
 * Collects error messages in one resizable window and keeps the newest in view. AppendText adds to
 * m_strErrors, the full text with "\r\n" between messages, and shows a converted copy in the
 * read-only edit. Closing passes through done, which empties both. The constructor records how far
 * the edit and the button lie from the right and bottom borders, and resizeEvent uses these gaps
 * to keep the layout.
 */
#include "ui/dialogs/DlgErrorNotify.h"

#include <QScrollBar>
#include <QTextCursor>

#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kClientWidth = 285;
constexpr int kClientHeight = 130;
// In pixels, unlike the client size above, which is in dialog units.
const QSize kMinimumSize(200, 150);

}  // namespace

CDlgErrorNotify::CDlgErrorNotify(QWidget* parent)
    : QDialog(parent)
    , m_edtErrors(this)
    , m_btnClose(QStringLiteral("Close"), this)
{
    setWindowTitle(QStringLiteral("Zarn Vantor Error"));
    setFont(CDialogUnits::TemplateFont(9));
    const CDialogUnits units(font());
    const QSize client = units.Size(kClientWidth, kClientHeight);

    m_edtErrors.setObjectName(QStringLiteral("IDC_EDIT_ERROR"));
    m_edtErrors.setReadOnly(true);
    m_edtErrors.setFrameShape(QFrame::StyledPanel);
    m_edtErrors.setFrameShadow(QFrame::Sunken);
    m_edtErrors.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edtErrors.setGeometry(units.Rect(7, 7, 271, 99));

    m_btnClose.setObjectName(QStringLiteral("IDOK"));
    m_btnClose.setDefault(true);
    m_btnClose.setGeometry(units.Rect(228, 109, 50, 14));
    connect(&m_btnClose, &QPushButton::clicked, this, &QDialog::accept);

    const QRect edit = m_edtErrors.geometry();
    const QRect button = m_btnClose.geometry();
    // Uses x + width because QRect::right() is one less. For a client 570 wide and an edit from 14
    // to 556 the gap is 14; at a window width of 700 resizeEvent makes the edit 700 - 14 - 14 =
    // 672 wide.
    m_nEditRightGap = client.width() - (edit.x() + edit.width());
    m_nEditBottomGap = client.height() - (edit.y() + edit.height());
    m_nButtonRightGap = client.width() - (button.x() + button.width());
    m_nButtonBottomGap = client.height() - (button.y() + button.height());

    // The gaps are measured before the window gets its size, since resizeEvent computes with them.
    setMinimumSize(kMinimumSize);
    resize(client);
}

void CDlgErrorNotify::AppendText(const QString& text)
{
    // The separator goes between messages, so the first one starts without a blank line.
    if (!m_strErrors.isEmpty())
        m_strErrors += QStringLiteral("\r\n");
    m_strErrors += text;
    // The edit breaks lines at '\n'; a '\r' would show as a character.
    QString shown = m_strErrors;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_edtErrors.setPlainText(shown);
    ScrollToEnd();
}

void CDlgErrorNotify::done(int nResult)
{
    // Every way of closing ends here: the window is hidden, not destroyed,
    // and the next error starts a fresh collection.
    m_strErrors.clear();
    m_edtErrors.clear();
    // Runs after the clearing, so a handler of finished() that appends a new error does not lose
    // it.
    QDialog::done(nResult);
}

void CDlgErrorNotify::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QPoint editTopLeft = m_edtErrors.geometry().topLeft();
    m_edtErrors.setGeometry(editTopLeft.x(), editTopLeft.y(), width() - m_nEditRightGap - editTopLeft.x(),
                            height() - m_nEditBottomGap - editTopLeft.y());
    const QSize button = m_btnClose.size();
    // The button keeps its size and only moves, while the edit above keeps its top-left corner and
    // stretches.
    m_btnClose.move(width() - m_nButtonRightGap - button.width(), height() - m_nButtonBottomGap - button.height());
}

void CDlgErrorNotify::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A text appended while the window was hidden was laid out for no
    // viewport; scroll again now that it has one.
    ScrollToEnd();
}

void CDlgErrorNotify::ScrollToEnd()
{
    m_edtErrors.moveCursor(QTextCursor::End);
    m_edtErrors.ensureCursorVisible();
    QScrollBar* pBar = m_edtErrors.verticalScrollBar();
    // Making the cursor visible need not reach the very bottom, so the bar is also set to its
    // maximum.
    pBar->setValue(pBar->maximum());
}
