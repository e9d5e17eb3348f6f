/*
 * Draws and runs a multi-column list whose rows, selection, focus and scrolling are kept by the
 * list itself, with a separate header widget holding the column widths. Mouse and key handlers
 * turn events into row numbers through HitTest, change the row flags or indices and invalidate the
 * viewport; paintEvent later draws from that state. A left press past the drag distance starts a
 * reorder drag, which ends in a queued signal and leaves the rows themselves untouched. File drags
 * from outside arrive through the drop callbacks and share the drag image with the reorder drag,
 * so code that ends the image must know which of the two owns it.
 */
#include "ui/playlist/ExListCtrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/playlist/ColumnWidthRule.h"
#include "ui/playlist/LocalFileDropData.h"
#include "ui/playlist/OleDropTargetAdapter.h"
#include "ui/playlist/TextShortening.h"

namespace {

const QColor kEvenRowColour(0xFF, 0xFF, 0xFF);
const QColor kOddRowColour(0xE0, 0xE0, 0xE0);
const QColor kGridLineColour(0xF0, 0xF0, 0xF0);
const QColor kTextColour(0x00, 0x00, 0x00);
const QColor kInsertBarColour(0x00, 0x00, 0x00);
const QColor kBelowRowsColour(0xFF, 0xFF, 0xFF);

constexpr int kInsertBarHeight = 2;
// The text inset is taken off both sides of a cell, so a 100-pixel column leaves 94 pixels for
// text in column 0 and 88 in the others.
constexpr int kFirstColumnInset = 3;
constexpr int kOtherColumnInset = 6;
constexpr int kDragImageDrop = 16;       // the drag image hangs this far below the cursor
constexpr int kAutoScrollIntervalMs = 25;
// These two are the values m_nScrollDirection and ScrollOneRow work with.
constexpr int kScrollUp = 1;
constexpr int kScrollDown = 0;
constexpr int kImageListHeight = 20;     // the play list's small images set the row height

}  // namespace

CExListCtrl::CExListCtrl(QWidget* pParent)
    : QAbstractScrollArea(pParent),
      m_header(Qt::Horizontal, this)
{
    // The adapter exists from the start but is registered on the viewport only when
    // EnableFileDrop(true) asks for it.
    m_pDropTarget = std::make_unique<COleDropTargetAdapter>(this);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover every pixel of
    // the dirty area: the rows, their grid lines and the space below them.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    m_header.setModel(&m_headerModel);
    m_header.setSectionsClickable(false);
    m_header.setSectionsMovable(false);
    m_header.setHighlightSections(false);
    m_header.setStretchLastSection(false);
    // Qt's default minimum would widen narrow sections; with 0 a column can be as narrow as
    // InsertColumn and SetColumnWidth allow.
    m_header.setMinimumSectionSize(0);
    m_header.setSectionResizeMode(QHeaderView::Interactive);
    m_header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(&m_header, &QHeaderView::sectionResized, this, [this] {
        // Widths set by the list itself are followed by their own refresh, so only resizes from
        // the user or from SetColumnWidth are handled here.
        if (m_bApplyingColumnWidths)
            return;
        UpdateScrollBars();
        viewport()->update();
    });

    // The extra pixel is the grid line: with a font no higher than 20 pixels a row is 21 high, 20
    // for the body and 1 for the line.
    m_nRowHeight = std::max(kImageListHeight, fontMetrics().height()) + 1;
    verticalScrollBar()->setSingleStep(1);

    m_scrollTimer.setInterval(kAutoScrollIntervalMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { OnAutoScrollTimer(); });

    UpdateGeometries();
}

// Defaulted here and not in the header because unique_ptr needs the complete COleDropTargetAdapter
// type to delete it.
CExListCtrl::~CExListCtrl() = default;

// ---- switches and images ---------------------------------------------------

void CExListCtrl::EnableDragReorder(bool bEnable)
{
    // A running drag is cancelled first, so it cannot end in a move request after reordering was
    // switched off.
    if (!bEnable)
        CancelInternalDrag();
    m_bReorderEnabled = bEnable;
}

void CExListCtrl::EnableFileDrop(bool bEnable)
{
    // Repeating the current setting does nothing, which keeps Register and Revoke strictly paired.
    if (bEnable == m_bDropEnabled)
        return;
    m_bDropEnabled = bEnable;
    if (bEnable) {
        m_pDropTarget->Register(viewport());
    } else {
        m_pDropTarget->Revoke();
        // The image may belong to a reorder drag that is still going on; it is ended only when a
        // file drag is its sole possible owner.
        if (!m_bDragging)
            EndDragImage();
    }
}

void CExListCtrl::SetPlayingMarkImage(const QImage& image)
{
    m_imgPlaying = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    viewport()->update();
}

void CExListCtrl::SetDragImage(const QImage& image)
{
    // Must come before the new image is stored: the area to repaint is computed from the size of
    // the old one.
    HideDragImage();
    m_imgDrag = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Hiding leaves the active flag set, so a drag in progress goes on with the new image at the
    // same cursor position.
    if (m_bDragImageActive) {
        m_bDragImageShown = true;
        viewport()->update(DragImageRectInViewport());
    }
}

void CExListCtrl::SetShowSelectionAlways(bool bShow)
{
    m_bShowSelectionAlways = bShow;
    viewport()->update();
}

// ---- columns ---------------------------------------------------------------

int CExListCtrl::InsertColumn(int nColumn, const QString& heading, int nWidth, Qt::Alignment alignment)
{
    // An out-of-range position is not refused: a negative one inserts at the front, one beyond the
    // end appends.
    nColumn = std::clamp(nColumn, 0, GetColumnCount());
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    // Vertical flags and unknown horizontal ones are dropped, so m_columnAlignments holds only
    // left, right or centre.
    if (horizontal != Qt::AlignRight && horizontal != Qt::AlignHCenter)
        horizontal = Qt::AlignLeft;

    m_headerModel.insertColumn(nColumn);
    m_headerModel.setHeaderData(nColumn, Qt::Horizontal, heading);
    m_headerModel.setHeaderData(nColumn, Qt::Horizontal, int(horizontal | Qt::AlignVCenter), Qt::TextAlignmentRole);
    // Kept in step with the header's sections; PaintRow indexes this vector by column without a
    // check.
    m_columnAlignments.insert(m_columnAlignments.begin() + nColumn, horizontal);
    for (Row& row : m_rows) {
        // A row stores texts only up to the last column set. Inserting column 1 into {a, b} gives
        // {a, empty, b}, while inserting column 2 leaves the row alone, since a missing text reads
        // as empty anyway.
        if (size_t(nColumn) < row.texts.size())
            row.texts.insert(row.texts.begin() + nColumn, QString());
    }
    m_bApplyingColumnWidths = true;
    m_header.resizeSection(nColumn, std::max(0, nWidth));
    m_bApplyingColumnWidths = false;

    // Done in full rather than just for the scroll bars, because the heading may also change the
    // header's preferred height.
    UpdateGeometries();
    viewport()->update();
    return nColumn;
}

int CExListCtrl::GetColumnCount() const
{
    return m_header.count();
}

int CExListCtrl::GetColumnWidth(int nColumn) const
{
    return nColumn >= 0 && nColumn < GetColumnCount() ? m_header.sectionSize(nColumn) : 0;
}

void CExListCtrl::SetColumnWidth(int nColumn, int nWidth)
{
    // The sectionResized handler updates the scroll bars and repaints; the width may then be
    // adjusted by ApplyColumnWidths at that paint.
    if (nColumn >= 0 && nColumn < GetColumnCount())
        m_header.resizeSection(nColumn, std::max(0, nWidth));
}

// ---- rows ------------------------------------------------------------------

void CExListCtrl::SetRowHeight(int nRowHeight)
{
    // Two pixels are the least that hold a body and a grid line, and the height must not be 0
    // because HitTest and GetCountPerPage divide by it.
    m_nRowHeight = std::max(2, nRowHeight);
    UpdateScrollBars();
    viewport()->update();
}

int CExListCtrl::InsertItem(int nRow, const QString& text, int nImage)
{
    nRow = std::clamp(nRow, 0, GetItemCount());
    Row row;
    row.texts.push_back(text);
    row.nImage = nImage;
    m_rows.insert(m_rows.begin() + nRow, std::move(row));

    // Stored indices keep pointing at the same rows: with the focus on row 3, an insert at 3 moves
    // it to 4 and an insert at 4 leaves it. An unset index of -1 is never touched, as nRow is at
    // least 0.
    for (int* pIndex : {&m_nFocusedItem, &m_nSelectionAnchor, &m_nPressRow}) {
        if (*pIndex >= nRow)
            ++*pIndex;
    }
    UpdateScrollBars();
    viewport()->update();
    return nRow;
}

bool CExListCtrl::DeleteItem(int nRow)
{
    if (!IsValidRow(nRow))
        return false;
    m_rows.erase(m_rows.begin() + nRow);

    // An index to the deleted row becomes -1, and those behind it move up by one: after deleting
    // row 3, a focus on 5 becomes 4.
    for (int* pIndex : {&m_nFocusedItem, &m_nSelectionAnchor, &m_nPressRow}) {
        if (*pIndex == nRow)
            *pIndex = -1;
        else if (*pIndex > nRow)
            --*pIndex;
    }
    // The pressed row is gone, so the coming release has nothing left to select.
    if (m_nPressRow < 0)
        m_bSelectOnRelease = false;
    UpdateScrollBars();
    viewport()->update();
    return true;
}

void CExListCtrl::DeleteAllItems()
{
    m_rows.clear();
    m_nFocusedItem = m_nSelectionAnchor = m_nPressRow = -1;
    m_bSelectOnRelease = false;
    UpdateScrollBars();
    viewport()->update();
}

bool CExListCtrl::SetItemText(int nRow, int nColumn, const QString& text)
{
    if (!IsValidRow(nRow) || nColumn < 0 || nColumn >= GetColumnCount())
        return false;
    std::vector<QString>& texts = m_rows[size_t(nRow)].texts;
    // The vector grows only when a column beyond its end is written; the texts in between are
    // empty.
    if (texts.size() <= size_t(nColumn))
        texts.resize(size_t(nColumn) + 1);
    texts[size_t(nColumn)] = text;
    RedrawItems(nRow, nRow);
    return true;
}

QString CExListCtrl::GetItemText(int nRow, int nColumn) const
{
    // No upper limit is checked for the column, because a column without a stored text gives an
    // empty string just as a bad row does.
    if (!IsValidRow(nRow) || nColumn < 0)
        return {};
    const std::vector<QString>& texts = m_rows[size_t(nRow)].texts;
    return size_t(nColumn) < texts.size() ? texts[size_t(nColumn)] : QString();
}

bool CExListCtrl::SetItemImage(int nRow, int nImage)
{
    if (!IsValidRow(nRow))
        return false;
    m_rows[size_t(nRow)].nImage = nImage;
    RedrawItems(nRow, nRow);
    return true;
}

int CExListCtrl::GetItemImage(int nRow) const
{
    return IsValidRow(nRow) ? m_rows[size_t(nRow)].nImage : 0;
}

bool CExListCtrl::SetItemSelected(int nRow, bool bSelected)
{
    if (!IsValidRow(nRow))
        return false;
    // Only the flag changes; the focus and the anchor for Shift selections stay where they are.
    m_rows[size_t(nRow)].bSelected = bSelected;
    RedrawItems(nRow, nRow);
    return true;
}

bool CExListCtrl::IsItemSelected(int nRow) const
{
    return IsValidRow(nRow) && m_rows[size_t(nRow)].bSelected;
}

int CExListCtrl::GetSelectedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.bSelected; }));
}

std::vector<int> CExListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_rows[size_t(i)].bSelected)
            rows.push_back(i);
    }
    return rows;
}

bool CExListCtrl::SetItemDropHilited(int nRow, bool bHilited)
{
    if (!IsValidRow(nRow))
        return false;
    m_rows[size_t(nRow)].bDropHilited = bHilited;
    RedrawItems(nRow, nRow);
    return true;
}

bool CExListCtrl::IsItemDropHilited(int nRow) const
{
    return IsValidRow(nRow) && m_rows[size_t(nRow)].bDropHilited;
}

void CExListCtrl::SetFocusedItem(int nRow)
{
    // The old row has to lose its focus line and the new one to gain it. Either may be -1, which
    // RedrawItems ignores.
    const int nOld = m_nFocusedItem;
    m_nFocusedItem = IsValidRow(nRow) ? nRow : -1;
    RedrawItems(nOld, nOld);
    RedrawItems(m_nFocusedItem, m_nFocusedItem);
}

// ---- geometry --------------------------------------------------------------

int CExListCtrl::GetTopIndex() const
{
    return verticalScrollBar()->value();
}

int CExListCtrl::GetCountPerPage() const
{
    // The division drops a partly visible row: 200 pixels at 21 per row give 9. The result is 0
    // when the viewport is lower than one row, so callers that need a step or a page guard against
    // that.
    return viewport()->height() / m_nRowHeight;
}

void CExListCtrl::EnsureVisible(int nRow)
{
    if (!IsValidRow(nRow))
        return;
    const int nTop = GetTopIndex();
    // Scrolls no further than needed. With top row 5 and 9 rows per page, rows 5 to 13 are
    // visible; asking for row 15 sets the top to 7, so that 15 becomes the last whole row.
    const int nPerPage = std::max(1, GetCountPerPage());
    if (nRow < nTop)
        verticalScrollBar()->setValue(nRow);
    else if (nRow >= nTop + nPerPage)
        verticalScrollBar()->setValue(nRow - nPerPage + 1);
}

int CExListCtrl::HitTest(QPoint clientPoint) const
{
    // The header strip, the scroll bars and everything outside the viewport count as no row.
    if (clientPoint.y() < HeaderHeight() || clientPoint.y() >= HeaderHeight() + viewport()->height() ||
        clientPoint.x() < 0 || clientPoint.x() >= viewport()->width())
        return -1;
    // With a 24-pixel header, 21-pixel rows and top row 10, y = 70 gives (70 - 24) / 21 = 2 and so
    // row 12. Space below the last row yields a number past the end and becomes -1.
    const int nRow = GetTopIndex() + (clientPoint.y() - HeaderHeight()) / m_nRowHeight;
    return nRow < GetItemCount() ? nRow : -1;
}

QRect CExListCtrl::GetItemRect(int nRow) const
{
    if (!IsValidRow(nRow))
        return {};
    // The width is that of all columns together and the left edge moves with horizontal scrolling,
    // so the rectangle can be wider or narrower than the viewport. A row scrolled out gets a
    // position outside it.
    return {-horizontalScrollBar()->value(), HeaderHeight() + RowTopInViewport(nRow), m_header.length(), m_nRowHeight};
}

void CExListCtrl::RedrawItems(int nFirst, int nLast)
{
    // Two negative indices mean that there is no row to redraw. Otherwise the ends are clamped,
    // which the insert mark relies on: with 10 rows, a mark of 10 redraws row 9, where the bar
    // after the last row is drawn.
    if (GetItemCount() == 0 || (nFirst < 0 && nLast < 0))
        return;
    if (nFirst > nLast)
        std::swap(nFirst, nLast);
    nFirst = std::clamp(nFirst, 0, GetItemCount() - 1);
    nLast = std::clamp(nLast, 0, GetItemCount() - 1);
    viewport()->update(0, RowTopInViewport(nFirst), viewport()->width(), (nLast - nFirst + 1) * m_nRowHeight);
}

QPoint CExListCtrl::ClientFromViewport(QPoint viewportPoint) const
{
    return viewportPoint + QPoint(0, HeaderHeight());
}

QPoint CExListCtrl::ClientFromWindow(const QWidget* pWindow, QPoint point) const
{
    // A point that comes without a window is taken as a viewport point; one from another widget
    // goes through global coordinates first.
    if (pWindow == nullptr || pWindow == viewport())
        return ClientFromViewport(point);
    return ClientFromViewport(viewport()->mapFromGlobal(pWindow->mapToGlobal(point)));
}

int CExListCtrl::RowTopInViewport(int nRow) const
{
    // Negative for rows above the top one; scrolling is by whole rows, so the top row starts
    // exactly at 0.
    return (nRow - GetTopIndex()) * m_nRowHeight;
}

void CExListCtrl::UpdateGeometries()
{
    m_nHeaderHeight = m_header.isHidden() ? 0 : m_header.sizeHint().height();
    // The margin has to be set before the viewport's geometry is read, since it moves the viewport
    // down and frees the strip the header is then placed in.
    setViewportMargins(0, m_nHeaderHeight, 0, 0);
    const QRect viewportGeometry = viewport()->geometry();
    m_header.setGeometry(viewportGeometry.left(), viewportGeometry.top() - m_nHeaderHeight, viewportGeometry.width(),
                         m_nHeaderHeight);
    UpdateScrollBars();
}

void CExListCtrl::UpdateScrollBars()
{
    const int nPerPage = GetCountPerPage();
    verticalScrollBar()->setPageStep(std::max(1, nPerPage));
    // The vertical bar counts rows, not pixels: 30 rows at 9 per page give a range of 0 to 21, and
    // at 21 the rows 21 to 29 are shown. If all rows fit, the range is empty and the top row is 0.
    verticalScrollBar()->setRange(0, std::max(0, GetItemCount() - nPerPage));

    const int nViewportWidth = viewport()->width();
    horizontalScrollBar()->setPageStep(std::max(1, nViewportWidth));
    horizontalScrollBar()->setSingleStep(std::max(1, m_nRowHeight));
    // The horizontal bar counts pixels by which the columns are wider than the viewport.
    horizontalScrollBar()->setRange(0, std::max(0, m_header.length() - nViewportWidth));
}

void CExListCtrl::ApplyColumnWidths()
{
    if (m_bApplyingColumnWidths)
        return;
    std::vector<int> widths(static_cast<size_t>(GetColumnCount()));
    for (int i = 0; i < GetColumnCount(); ++i)
        widths[size_t(i)] = m_header.sectionSize(i);
    // The rule works on a copy of the widths; a false result leaves the header as it is.
    if (!ApplyColumnWidthRule(widths, m_nMinColumnWidth, viewport()->width()))
        return;

    // This runs inside a paint, so the resize handler must stay quiet: it would ask for another
    // repaint for each section changed.
    m_bApplyingColumnWidths = true;
    for (int i = 0; i < GetColumnCount(); ++i) {
        if (m_header.sectionSize(i) != widths[size_t(i)])
            m_header.resizeSection(i, widths[size_t(i)]);
    }
    m_bApplyingColumnWidths = false;
    UpdateScrollBars();
}

// ---- painting --------------------------------------------------------------

void CExListCtrl::paintEvent(QPaintEvent* pEvent)
{
    // Comes first because PaintRow reads the section sizes, and they must be final before any cell
    // is placed.
    ApplyColumnWidths();

    QPainter painter(viewport());
    const QRect dirty = pEvent->rect();
    const int nWidth = viewport()->width();
    const int nHeight = viewport()->height();

    int nTop = 0;
    // Runs on until the viewport is filled, so a partly visible last row is painted too. nTop also
    // advances over rows outside the dirty area, which leaves it at the end of the rows for the
    // fill below.
    for (int nRow = GetTopIndex(); nRow < GetItemCount() && nTop < nHeight; ++nRow, nTop += m_nRowHeight) {
        if (QRect(0, nTop, nWidth, m_nRowHeight).intersects(dirty))
            PaintRow(painter, nRow, nTop);
    }
    if (nTop < nHeight)
        painter.fillRect(QRect(0, nTop, nWidth, nHeight - nTop), kBelowRowsColour);

    // Drawn last so that it lies on top of the rows.
    if (m_bDragImageShown && !m_imgDrag.isNull())
        painter.drawImage(DragImageRectInViewport().topLeft(), m_imgDrag);
}

void CExListCtrl::PaintRow(QPainter& painter, int nRow, int nTop)
{
    const Row& row = m_rows[size_t(nRow)];
    const int nWidth = viewport()->width();
    const int nHeight = m_nRowHeight;
    const int nBodyHeight = nHeight - 1;  // the bottom pixel row is the grid line

    // Grid line; on the focused row of the focused list the bottom edge of the focus rectangle.
    painter.fillRect(QRect(0, nTop + nBodyHeight, nWidth, 1), kGridLineColour);
    if (nRow == m_nFocusedItem && hasFocus()) {
        // Every second pixel is set, which makes a dotted line over the grid line drawn just
        // before.
        for (int x = 0; x < nWidth; x += 2)
            painter.fillRect(QRect(x, nTop + nBodyHeight, 1, 1), kTextColour);
    }

    painter.save();
    // Keeps the fills and texts that follow off the grid line. For a row 21 high at nTop 42 the
    // clip covers 42 to 61 and the line at 62 survives. It is set before the translation, hence in
    // viewport coordinates.
    painter.setClipRect(QRect(0, nTop, nWidth, nBodyHeight));
    painter.translate(0, nTop);

    // The drop highlight shows with or without the focus; the selection needs the focus or the
    // show-always switch.
    const bool bHighlighted = (row.bSelected && (hasFocus() || m_bShowSelectionAlways)) || row.bDropHilited;
    // The stripe follows the row number and not the screen position, so a row keeps its colour
    // while scrolling. The active palette group is used even without focus, so highlighted rows do
    // not change colour when the focus leaves.
    const QColor background = bHighlighted ? palette().color(QPalette::Active, QPalette::Highlight)
                              : nRow % 2 == 0 ? kEvenRowColour
                                              : kOddRowColour;
    const QColor text = bHighlighted ? palette().color(QPalette::Active, QPalette::HighlightedText) : kTextColour;
    painter.fillRect(QRect(0, 0, nWidth, nHeight), background);

    // The bar belongs to the row it stands before. A mark equal to the row count has no such row,
    // so the last row draws it at its bottom instead.
    if (nRow == m_nInsertMark)
        painter.fillRect(QRect(0, 0, nWidth, kInsertBarHeight), kInsertBarColour);
    else if (m_nInsertMark >= GetItemCount() && nRow == GetItemCount() - 1)
        painter.fillRect(QRect(0, nHeight - kInsertBarHeight, nWidth, kInsertBarHeight), kInsertBarColour);

    painter.setFont(font());
    painter.setPen(text);
    const QFontMetrics metrics(font());
    int nCellLeft = -horizontalScrollBar()->value();
    for (int nColumn = 0; nColumn < GetColumnCount(); ++nColumn) {
        const int nColumnWidth = m_header.sectionSize(nColumn);
        const int nInset = nColumn == 0 ? kFirstColumnInset : kOtherColumnInset;
        int nInnerLeft = nCellLeft + nInset;
        const int nInnerRight = nCellLeft + nColumnWidth - nInset;

        if (nColumn == 0 && row.nImage > 0) {
            // The mark is cut at the right, not scaled, when the column is narrower than the
            // image.
            const int nImageWidth = std::min(m_imgPlaying.width(), nColumnWidth);
            if (nImageWidth > 0) {
                const int nImageTop = std::max(0, (nHeight - 1 - m_imgPlaying.height()) / 2);
                painter.drawImage(QPoint(nInnerLeft + 1, nImageTop), m_imgPlaying,
                                  QRect(0, 0, nImageWidth, m_imgPlaying.height()));
            }
            // Moves the text clear of the mark: with a 16-pixel image it starts at 3 + 16 + 2 = 21
            // pixels from the cell's left edge.
            nInnerLeft += std::max(0, nImageWidth) + 2;
        }

        // A column too narrow for its insets, or for the mark, shows no text at all.
        if (nInnerLeft < nInnerRight) {
            const QString cellText = GetItemText(nRow, nColumn);
            const ShortenedText shown = ShortenTextToWidth(cellText, nInnerRight - nInnerLeft, metrics);
            // The column's alignment counts only for a text that fits; a shortened one is set from
            // the left.
            const Qt::Alignment alignment = shown.bShortened ? Qt::AlignLeft : m_columnAlignments[size_t(nColumn)];
            const int nLines = 1 + int(cellText.count(QLatin1Char('\n')));
            // Centres the block of lines in the body. At row height 21 and font height 14, one
            // line gives (20 - 14) / 2 = 3. Two lines give -4, so the text rectangle reaches over
            // the body on both sides and the painter's clip trims it.
            const int nOffset = (nHeight - 1 - metrics.height() * nLines) / 2;
            const QRect inner(nInnerLeft, nOffset, nInnerRight - nInnerLeft, std::max(0, nHeight - 1 - 2 * nOffset));
            painter.drawText(inner, int(alignment | Qt::AlignTop | Qt::TextDontClip), shown.text);
        }
        nCellLeft += nColumnWidth;
    }
    painter.restore();
}

// ---- events ----------------------------------------------------------------

void CExListCtrl::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    // The new size changes the header's width, the rows per page and both scroll ranges.
    UpdateGeometries();
}

void CExListCtrl::scrollContentsBy(int, int)
{
    // The header is not part of the viewport and has to be shifted by hand to stay above its
    // columns.
    m_header.setOffset(horizontalScrollBar()->value());
    // Everything is repainted instead of moving the old pixels, because the drag image must stay
    // at the cursor and not travel with the rows.
    viewport()->update();
}

void CExListCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    const QPoint viewportPoint = pEvent->position().toPoint();
    const int nRow = HitTest(ClientFromViewport(viewportPoint));
    setFocus(Qt::MouseFocusReason);

    if (pEvent->button() == Qt::RightButton) {
        // A right press on a selected row leaves a multiple selection intact, so that the
        // RightClicked signal sent on release finds it unchanged.
        if (nRow >= 0 && !IsItemSelected(nRow)) {
            SelectOnly(nRow);
            SetFocusedItem(nRow);
            m_nSelectionAnchor = nRow;
        }
        return;
    }
    if (pEvent->button() != Qt::LeftButton || m_bDragging)
        return;

    // The press is only noted here; mouseMoveEvent decides whether it becomes a drag, and
    // mouseReleaseEvent whether it was a click.
    m_bPressPending = true;
    m_ptPress = viewportPoint;
    m_nPressRow = nRow;
    m_bSelectOnRelease = false;

    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    if (nRow < 0) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
            SelectRange(0, -1, false);
        return;
    }
    if (modifiers & Qt::ShiftModifier) {
        // The anchor stays put, so repeated Shift clicks turn about the same row: with anchor 2, a
        // click on 5 selects 2 to 5 and a following click on 1 selects 1 to 2. With Ctrl held as
        // well, rows outside the range keep their state.
        SelectRange(m_nSelectionAnchor >= 0 ? m_nSelectionAnchor : nRow, nRow, modifiers & Qt::ControlModifier);
    } else if (modifiers & Qt::ControlModifier) {
        SetItemSelected(nRow, !IsItemSelected(nRow));
        m_nSelectionAnchor = nRow;
    } else if (IsItemSelected(nRow)) {
        // A press on a selected row keeps the selection, so that all of it
        // can be dragged; a click without a drag then selects the row alone.
        m_bSelectOnRelease = true;
        m_nSelectionAnchor = nRow;
    } else {
        SelectOnly(nRow);
        m_nSelectionAnchor = nRow;
    }
    SetFocusedItem(nRow);
}

void CExListCtrl::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint viewportPoint = pEvent->position().toPoint();
    const bool bLeftDown = pEvent->buttons() & Qt::LeftButton;

    if (m_bDragging && !bLeftDown) {
        // The release went elsewhere: the drag is over without a move.
        CancelInternalDrag();
        return;
    }
    if (!m_bDragging) {
        // Small movements below the platform's drag distance still count as a click.
        if (m_bPressPending && bLeftDown &&
            (viewportPoint - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared even if no drag can start, so the press is tried once only and its release
            // no longer reduces the selection to one row.
            m_bPressPending = false;
            m_bSelectOnRelease = false;
            if (m_bReorderEnabled && m_nPressRow >= 0)
                BeginInternalDrag(ClientFromViewport(viewportPoint));
        }
        return;
    }
    DragMoveTo(ClientFromViewport(viewportPoint));
}

void CExListCtrl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const QPoint clientPoint = ClientFromViewport(pEvent->position().toPoint());
    if (pEvent->button() == Qt::RightButton) {
        emit RightClicked(clientPoint);
        return;
    }
    if (pEvent->button() != Qt::LeftButton)
        return;

    // A release ends in one of three ways: it completes the drag, it finishes a plain click on a
    // selected row by selecting that row alone, or it just clears the press state.
    if (m_bDragging)
        EndInternalDrag(clientPoint.y());
    else if (m_bPressPending && m_bSelectOnRelease && IsValidRow(m_nPressRow))
        SelectOnly(m_nPressRow);
    m_bPressPending = false;
    m_bSelectOnRelease = false;
}

void CExListCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // Qt sends this event in place of the second press, so the press handling is run here; the
    // selection is up to date before the signal goes out.
    mousePressEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton)
        emit ItemDoubleClicked(HitTest(ClientFromViewport(pEvent->position().toPoint())));
}

void CExListCtrl::keyPressEvent(QKeyEvent* pEvent)
{
    // Sent before the list acts on the key, whatever the key is. A directly connected handler may
    // change the rows, so the count and the focus are read only afterwards.
    emit KeyPressed(pEvent->key());

    if (pEvent->key() == Qt::Key_Escape && m_bDragging) {
        CancelInternalDrag();
        return;
    }
    const int nCount = GetItemCount();
    if (nCount == 0) {
        QAbstractScrollArea::keyPressEvent(pEvent);
        return;
    }
    const int nFocus = m_nFocusedItem;
    // One row less than a page, so that a row of the old page stays in view: 9 rows per page give
    // a step of 8.
    const int nPageStep = std::max(1, GetCountPerPage() - 1);
    int nTarget = -1;
    switch (pEvent->key()) {
    case Qt::Key_Up:
        // Without a focused row, both Up and Down go to the first row.
        nTarget = nFocus < 0 ? 0 : std::max(0, nFocus - 1);
        break;
    case Qt::Key_Down:
        nTarget = nFocus < 0 ? 0 : std::min(nCount - 1, nFocus + 1);
        break;
    case Qt::Key_Home:
        nTarget = 0;
        break;
    case Qt::Key_End:
        nTarget = nCount - 1;
        break;
    case Qt::Key_PageUp:
        nTarget = std::max(0, (nFocus < 0 ? 0 : nFocus) - nPageStep);
        break;
    case Qt::Key_PageDown:
        nTarget = std::min(nCount - 1, (nFocus < 0 ? 0 : nFocus) + nPageStep);
        break;
    case Qt::Key_Space:
        // Only Ctrl+Space toggles the focused row; a plain Space is swallowed without effect.
        if ((pEvent->modifiers() & Qt::ControlModifier) && IsValidRow(nFocus)) {
            SetItemSelected(nFocus, !IsItemSelected(nFocus));
            m_nSelectionAnchor = nFocus;
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(pEvent);
        return;
    }
    MoveFocusByKey(nTarget, pEvent->modifiers());
}

void CExListCtrl::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    // The focus line depends on the focus, and so may the highlight of every selected row.
    viewport()->update();
}

void CExListCtrl::focusOutEvent(QFocusEvent* pEvent)
{
    // Another window or a pop-up taking over ends the drag the way a lost
    // mouse capture does.
    if (pEvent->reason() == Qt::ActiveWindowFocusReason || pEvent->reason() == Qt::PopupFocusReason)
        CancelInternalDrag();
    QAbstractScrollArea::focusOutEvent(pEvent);
    viewport()->update();
}

void CExListCtrl::hideEvent(QHideEvent* pEvent)
{
    // A hidden list would not see the button released, so the drag ends here without a move.
    CancelInternalDrag();
    QAbstractScrollArea::hideEvent(pEvent);
}

// ---- selection -------------------------------------------------------------

void CExListCtrl::SelectOnly(int nRow)
{
    SelectRange(nRow, nRow, false);
}

void CExListCtrl::SelectRange(int nFrom, int nTo, bool bKeepOthers)
{
    // The two ends may come in either order; from 7 to 3 selects rows 3 to 7.
    const int nLow = std::min(nFrom, nTo);
    const int nHigh = std::max(nFrom, nTo);
    for (int i = 0; i < GetItemCount(); ++i) {
        Row& row = m_rows[size_t(i)];
        if (i >= nLow && i <= nHigh)
            row.bSelected = true;
        else if (!bKeepOthers)
            row.bSelected = false;
    }
    viewport()->update();
}

void CExListCtrl::MoveFocusByKey(int nRow, Qt::KeyboardModifiers modifiers)
{
    // Shift extends from the anchor without moving it, and no modifier selects the target alone.
    // Ctrl by itself moves just the focus, so that Ctrl+Space can then toggle single rows.
    if (modifiers & Qt::ShiftModifier) {
        SelectRange(m_nSelectionAnchor >= 0 ? m_nSelectionAnchor : nRow, nRow, modifiers & Qt::ControlModifier);
    } else if (!(modifiers & Qt::ControlModifier)) {
        SelectOnly(nRow);
        m_nSelectionAnchor = nRow;
    }
    SetFocusedItem(nRow);
    EnsureVisible(nRow);
}

// ---- internal drag ---------------------------------------------------------

int CExListCtrl::InsertPositionForMove(int nY) const
{
    // Only the height matters: x is fixed at 0, so a cursor to the left or right of the list still
    // finds its row.
    const int nRow = HitTest(QPoint(0, nY));
    if (nRow < 0)
        return m_nInsertMark;
    const QRect rect = GetItemRect(nRow);
    // The upper half of a row means before it, the lower half after it. At height 21 the limit is
    // 10: an offset of 10 into row 4 gives 4, an offset of 11 gives 5.
    return nY - rect.top() > m_nRowHeight / 2 ? nRow + 1 : nRow;
}

int CExListCtrl::InsertPositionForRelease(int nY) const
{
    if (GetItemCount() == 0)
        return -1;
    // Above the list means before its first row, however far it is scrolled.
    if (nY < 0)
        return 0;
    // Unlike during the move, a release that hits no row does not fall back on the mark shown.
    // Below the last of 10 rows, the offset into row 9 is more than half a row and the result is
    // 10.
    int nRow = HitTest(QPoint(0, nY));
    if (nRow < 0)
        nRow = GetItemCount() - 1;
    const QRect rect = GetItemRect(nRow);
    return nY - rect.top() > m_nRowHeight / 2 ? nRow + 1 : nRow;
}

void CExListCtrl::BeginInternalDrag(QPoint clientPoint)
{
    BeginDragImage(clientPoint);
    const int nRow = HitTest(clientPoint);
    // The bar starts at the row now under the cursor, which can differ from the pressed one once
    // the drag distance has been covered.
    m_nInsertMark = m_nDragStartItem = nRow;
    RedrawItems(nRow, nRow);
    m_bDragging = true;
    // Moves without the button reach the list too, so that a release it
    // never saw ends the drag.
    m_bMouseTrackingBeforeDrag = viewport()->hasMouseTracking();
    viewport()->setMouseTracking(true);
}

void CExListCtrl::DragMoveTo(QPoint clientPoint)
{
    MoveDragImage(clientPoint);
    // Checked on each move, also when the insert position stays the same, since this is what
    // starts and stops the scrolling.
    CheckAutoScroll(clientPoint.y());

    const int nPosition = InsertPositionForMove(clientPoint.y());
    if (nPosition == m_nInsertMark)
        return;
    const int nOld = m_nInsertMark;
    m_nInsertMark = nPosition;
    // Without an old mark only the new place is redrawn; passing -1 as one end would be clamped to
    // 0 and repaint every row from the first one on.
    if (nOld < 0)
        RedrawItems(nPosition, nPosition);
    else if (nPosition < 0)
        RedrawItems(nOld, nOld);
    else
        RedrawItems(std::min(nOld, nPosition), std::max(nOld, nPosition));
}

void CExListCtrl::EndInternalDrag(int nClientY)
{
    EndDragImage();
    StopAutoScroll();
    // The drag state is fully cleared before the request is queued, so the owner finds an idle
    // list when it handles it.
    m_bDragging = false;
    viewport()->setMouseTracking(m_bMouseTrackingBeforeDrag);

    const int nPosition = InsertPositionForRelease(nClientY);
    m_nInsertMark = m_nDragStartItem = -1;
    viewport()->update();
    // Delivered later, as the message it stands for was posted: the owner
    // never handles it inside the mouse event.
    if (nPosition >= 0)
        QMetaObject::invokeMethod(
            this, [this, nPosition] { emit RowsMoveRequested(nPosition); }, Qt::QueuedConnection);
}

void CExListCtrl::CancelInternalDrag()
{
    // May be called at any time; without a drag it changes nothing. It undoes the same state as
    // EndInternalDrag but requests no move.
    if (!m_bDragging)
        return;
    EndDragImage();
    StopAutoScroll();
    m_bDragging = false;
    viewport()->setMouseTracking(m_bMouseTrackingBeforeDrag);
    m_bPressPending = false;
    m_nInsertMark = m_nDragStartItem = -1;
    viewport()->update();
}

void CExListCtrl::CheckAutoScroll(int nClientY)
{
    const int nRow = HitTest(QPoint(0, nClientY));
    const int nTop = GetTopIndex();
    const int nPerPage = GetCountPerPage();
    // The last row that fits whole. A row cut off below it also triggers scrolling down, through
    // the >= in the test.
    const int nLast = nPerPage > 0 ? nTop + nPerPage - 1 : nTop;
    const int nCount = GetItemCount();

    // With 30 rows, 9 per page and top row 5, the cursor on row 5 scrolls up and on row 13 or 14
    // scrolls down. At top row 0 or with row 29 as the last whole one, there is nowhere to go and
    // the timer stops.
    if (nRow < 0 || nCount <= nPerPage)
        StopAutoScroll();
    else if (nRow == nTop && nTop != 0)
        StartAutoScroll(kScrollUp);
    else if (nRow >= nLast && nLast != nCount - 1)
        StartAutoScroll(kScrollDown);
    else
        StopAutoScroll();
}

void CExListCtrl::StartAutoScroll(int nDirection)
{
    // A cursor that jumps from one edge to the other turns the scrolling
    // round at once rather than going on the old way.
    m_nScrollDirection = nDirection;
    // The running timer is left alone: restarting it on every mouse move would put off its next
    // tick again and again.
    if (m_bScrollTimer)
        return;
    m_bScrollTimer = true;
    m_scrollTimer.start();
}

void CExListCtrl::StopAutoScroll()
{
    if (!m_bScrollTimer)
        return;
    m_scrollTimer.stop();
    m_bScrollTimer = false;
}

void CExListCtrl::OnAutoScrollTimer()
{
    // Ticks while the cursor rests, one row each. At the end of the range the scroll bar clamps
    // the value, and the next move or the end of the drag stops the timer.
    if (m_bScrollTimer)
        ScrollOneRow(m_nScrollDirection);
}

bool CExListCtrl::ScrollOneRow(int nDirection)
{
    const int nOld = verticalScrollBar()->value();
    verticalScrollBar()->setValue(nDirection == kScrollUp ? nOld - 1 : nOld + 1);
    // False means that the bar was already at its end.
    return verticalScrollBar()->value() != nOld;
}

// ---- drag image ------------------------------------------------------------

QRect CExListCtrl::DragImageRectInViewport() const
{
    // The empty rectangle makes the update calls of the functions below harmless when no image is
    // set.
    if (m_imgDrag.isNull())
        return {};
    // Turns the client point into a viewport one and adds the drop: with a 24-pixel header and the
    // cursor at y = 100, the image starts at 100 - 24 + 16 = 92.
    return {QPoint(m_ptDragImage.x(), m_ptDragImage.y() - HeaderHeight() + kDragImageDrop), m_imgDrag.size()};
}

void CExListCtrl::BeginDragImage(QPoint clientPoint)
{
    // Active means that a drag owns the image, shown that it is being painted. The two differ
    // while a file drag is outside the list.
    m_bDragImageActive = true;
    m_bDragImageShown = true;
    m_ptDragImage = clientPoint;
    viewport()->update(DragImageRectInViewport());
}

void CExListCtrl::MoveDragImage(QPoint clientPoint)
{
    // The old place must be invalidated before the point changes and the new one after it;
    // otherwise a trail of images would stay behind.
    if (m_bDragImageShown)
        viewport()->update(DragImageRectInViewport());
    m_ptDragImage = clientPoint;
    if (m_bDragImageShown)
        viewport()->update(DragImageRectInViewport());
}

void CExListCtrl::HideDragImage()
{
    if (!m_bDragImageShown)
        return;
    m_bDragImageShown = false;
    viewport()->update(DragImageRectInViewport());
}

void CExListCtrl::EndDragImage()
{
    HideDragImage();
    m_bDragImageActive = false;
}

// ---- files dropped from outside --------------------------------------------

Qt::DropAction CExListCtrl::OnDragEnter(QWidget* pWindow, const QMimeData* pData, QPoint point)
{
    return OnDragOver(pWindow, pData, point);
}

Qt::DropAction CExListCtrl::OnDragOver(QWidget* pWindow, const QMimeData* pData, QPoint point)
{
    // Tested on each call, so switching the drop off takes effect in the middle of a drag.
    if (!m_bDropEnabled || LocalFilePathsOf(pData).isEmpty())
        return Qt::IgnoreAction;
    const QPoint clientPoint = ClientFromWindow(pWindow, point);
    // The first call over the list starts the image; a later one after OnDragLeave brings the
    // hidden image back.
    if (!m_bDragImageActive) {
        BeginDragImage(clientPoint);
    } else if (!m_bDragImageShown) {
        m_bDragImageShown = true;
        viewport()->update(DragImageRectInViewport());
    }
    MoveDragImage(clientPoint);
    return Qt::CopyAction;
}

Qt::DropAction CExListCtrl::OnDragScroll(QWidget* pWindow, QPoint point)
{
    const QPoint clientPoint = ClientFromWindow(pWindow, point);
    // Scrolls one row per call, without the timer, using the same edge rows as CheckAutoScroll;
    // lists without reordering do not scroll here.
    if (m_bReorderEnabled) {
        const int nRow = HitTest(clientPoint);
        const int nTop = GetTopIndex();
        const int nPerPage = GetCountPerPage();
        const int nLast = nPerPage > 0 ? nTop + nPerPage - 1 : nTop;
        const int nCount = GetItemCount();
        if (nRow >= 0 && nCount > nPerPage) {
            if (nRow == nTop && nTop != 0)
                ScrollOneRow(kScrollUp);
            else if (nLast != nCount - 1 && nRow >= nLast)
                ScrollOneRow(kScrollDown);
        }
    }
    if (m_bDragImageActive)
        MoveDragImage(clientPoint);
    return Qt::IgnoreAction;
}

void CExListCtrl::OnDragLeave(QWidget*)
{
    // Only hidden, not ended, so that the drag can come back into the list.
    if (m_bDragImageActive)
        HideDragImage();
}

bool CExListCtrl::OnDrop(QWidget* pWindow, const QMimeData* pData, Qt::DropAction dropEffect, QPoint point)
{
    // Offers copying as the sole allowed action and reports whether OnDropEx accepted it;
    // dropEffect plays no part.
    return OnDropEx(pWindow, pData, dropEffect, Qt::CopyAction, point) != Qt::IgnoreAction;
}

Qt::DropAction CExListCtrl::OnDropEx(QWidget* pWindow, const QMimeData* pData, Qt::DropAction,
                                     Qt::DropActions allowed, QPoint point)
{
    // Comes before the checks, so the image also disappears when the drop is refused. A reorder
    // drag keeps its own.
    if (m_bDragImageActive && !m_bDragging)
        EndDragImage();
    // The list takes copies of the paths: a source that allows no copy
    // (only a move) is refused rather than told its files were moved.
    if (!m_bDropEnabled || !(allowed & Qt::CopyAction))
        return Qt::IgnoreAction;
    const QStringList paths = LocalFilePathsOf(pData);
    if (paths.isEmpty())
        return Qt::IgnoreAction;
    // Delivered later, with its own point, as the message it stands for was
    // posted: the owner never handles it inside the drop.
    const QPoint dropPoint = ClientFromWindow(pWindow, point);
    // The paths and the point are captured by value, as the drop's data need not outlive this
    // call; with the list as context object, the queued call is discarded if the list is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, paths, dropPoint] { emit FilesDropped(paths, dropPoint); },
                              Qt::QueuedConnection);
    return Qt::CopyAction;
}
