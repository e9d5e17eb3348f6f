#pragma once

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

#include "ui/playlist/IOleDropTargetAdapterEventListener.h"

class COleDropTargetAdapter;

// The report list of the play list (and of the About box's plug-in list):
// rows of texts under a column header, painted by the list itself with white
// and light grey rows, the highlight colours for selected and drop-highlighted
// rows, the playing mark in column 0 of rows whose image is above 0, and
// texts shortened with "..." to fit their columns. Every column keeps at least
// m_nMinColumnWidth pixels and the last one fills the rest of the width.
//
// Rows can be reordered by dragging (EnableDragReorder): a 2-pixel bar shows
// where the rows would go and the list scrolls while the cursor rests on the
// first or last visible row. Local files can be dropped on it from outside
// (EnableFileDrop).
//
// Client coordinates: the origin is the top-left corner of the column header,
// so row 0 starts below the header; HitTest, GetItemRect, the drop point and
// the positions of the drag all use them.
//
// The two signals that end a drag stand for messages that are posted to the
// owner: the list sends them later, from the event loop, after it has
// finished the mouse or drop event, as a posted message would arrive:
//   RowsMoveRequested(p): an internal drag ended; move the selected rows
//     before row p, counted before the move (p = GetItemCount() means after
//     the last row). The owner reads the selection itself when it handles it.
//   FilesDropped(paths, point): local files were dropped at the client point
//     (each drop carries its own point).
// The other signals stand for notifications and may be connected directly.
class CExListCtrl : public QAbstractScrollArea, public IOleDropTargetAdapterEventListener {
    Q_OBJECT

public:
    explicit CExListCtrl(QWidget* pParent = nullptr);
    ~CExListCtrl() override;

    // Minimum column width in pixels, written by the owner (0: none); takes
    // effect at the next paint.
    int m_nMinColumnWidth = 0;

    void EnableDragReorder(bool bEnable);
    void EnableFileDrop(bool bEnable);
    bool IsDragReorderEnabled() const { return m_bReorderEnabled; }
    bool IsFileDropEnabled() const { return m_bDropEnabled; }

    // The images, injected by the owner; a null image is not drawn.
    void SetPlayingMarkImage(const QImage& image);  // 16 x 16, blended
    void SetDragImage(const QImage& image);         // hangs 16 pixels below the cursor

    // Selected rows are highlighted also while the list has no focus (on by default).
    void SetShowSelectionAlways(bool bShow);

    // Columns. The alignment (Qt::AlignLeft, Qt::AlignRight or
    // Qt::AlignHCenter) places a text that fits its column.
    int InsertColumn(int nColumn, const QString& heading, int nWidth, Qt::Alignment alignment = Qt::AlignLeft);
    int GetColumnCount() const;
    int GetColumnWidth(int nColumn) const;
    void SetColumnWidth(int nColumn, int nWidth);
    QHeaderView* GetHeaderCtrl() { return &m_header; }

    // Rows. A row is nRowHeight pixels high, its bottom pixel row being the grid line.
    void SetRowHeight(int nRowHeight);
    int GetRowHeight() const { return m_nRowHeight; }
    int GetItemCount() const { return int(m_rows.size()); }
    int InsertItem(int nRow, const QString& text, int nImage = 0);  // returns the new row's index
    bool DeleteItem(int nRow);
    void DeleteAllItems();
    bool SetItemText(int nRow, int nColumn, const QString& text);
    QString GetItemText(int nRow, int nColumn) const;
    // The image of column 0: 0 none, above 0 the playing mark (1 playing, 2 paused).
    bool SetItemImage(int nRow, int nImage);
    int GetItemImage(int nRow) const;

    bool SetItemSelected(int nRow, bool bSelected);
    bool IsItemSelected(int nRow) const;
    int GetSelectedCount() const;
    std::vector<int> GetSelectedRows() const;  // ascending
    bool SetItemDropHilited(int nRow, bool bHilited);
    bool IsItemDropHilited(int nRow) const;
    void SetFocusedItem(int nRow);  // -1: none
    int GetFocusedItem() const { return m_nFocusedItem; }

    int GetTopIndex() const;
    int GetCountPerPage() const;  // rows that fit whole
    void EnsureVisible(int nRow);
    int HitTest(QPoint clientPoint) const;  // -1: no row
    QRect GetItemRect(int nRow) const;       // the whole row, client coordinates
    void RedrawItems(int nFirst, int nLast);

    // The internal drag, for the owner and for checks.
    bool IsDragging() const { return m_bDragging; }
    int GetInsertMark() const { return m_nInsertMark; }
    bool IsAutoScrollRunning() const { return m_bScrollTimer; }
    // Insert position for the cursor at client y while it moves (the current
    // mark when no row is under it) and when the button is released there.
    int InsertPositionForMove(int nY) const;
    int InsertPositionForRelease(int nY) const;

signals:
    void RowsMoveRequested(int nInsertPosition);
    void FilesDropped(const QStringList& paths, const QPoint& dropPoint);
    void ItemDoubleClicked(int nRow);           // -1 when no row was hit
    void RightClicked(const QPoint& clientPoint);
    void KeyPressed(int nKey);

protected:
    // The drop target's calls (points in the viewport's coordinates).
    Qt::DropAction OnDragEnter(QWidget* pWindow, const QMimeData* pData, QPoint point) override;
    Qt::DropAction OnDragOver(QWidget* pWindow, const QMimeData* pData, QPoint point) override;
    bool OnDrop(QWidget* pWindow, const QMimeData* pData, Qt::DropAction dropEffect, QPoint point) override;
    Qt::DropAction OnDropEx(QWidget* pWindow, const QMimeData* pData, Qt::DropAction defaultEffect,
                            Qt::DropActions allowedEffects, QPoint point) override;
    void OnDragLeave(QWidget* pWindow) override;
    Qt::DropAction OnDragScroll(QWidget* pWindow, QPoint point) override;

    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int nDx, int nDy) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    struct Row {
        std::vector<QString> texts;  // one per column, missing ones empty
        int nImage = 0;
        bool bSelected = false;
        bool bDropHilited = false;
    };

    bool IsValidRow(int nRow) const { return nRow >= 0 && nRow < GetItemCount(); }
    int HeaderHeight() const { return m_nHeaderHeight; }
    QPoint ClientFromViewport(QPoint viewportPoint) const;
    QPoint ClientFromWindow(const QWidget* pWindow, QPoint point) const;
    int RowTopInViewport(int nRow) const;

    void UpdateGeometries();
    void UpdateScrollBars();
    void ApplyColumnWidths();
    void PaintRow(QPainter& painter, int nRow, int nTop);

    // Selection by mouse and keyboard.
    void SelectOnly(int nRow);
    void SelectRange(int nFrom, int nTo, bool bKeepOthers);
    void MoveFocusByKey(int nRow, Qt::KeyboardModifiers modifiers);

    // The internal drag.
    void BeginInternalDrag(QPoint clientPoint);
    void DragMoveTo(QPoint clientPoint);
    void EndInternalDrag(int nClientY);
    void CancelInternalDrag();
    void CheckAutoScroll(int nClientY);
    void StartAutoScroll(int nDirection);
    void StopAutoScroll();
    void OnAutoScrollTimer();
    bool ScrollOneRow(int nDirection);

    // The drag image.
    QRect DragImageRectInViewport() const;
    void BeginDragImage(QPoint clientPoint);
    void MoveDragImage(QPoint clientPoint);
    void HideDragImage();
    void EndDragImage();

    QStandardItemModel m_headerModel;
    QHeaderView m_header;
    std::vector<Qt::Alignment> m_columnAlignments;
    std::vector<Row> m_rows;
    int m_nRowHeight = 21;
    int m_nHeaderHeight = 0;
    bool m_bShowSelectionAlways = true;
    bool m_bApplyingColumnWidths = false;
    int m_nFocusedItem = -1;
    int m_nSelectionAnchor = -1;

    QImage m_imgPlaying;
    QImage m_imgDrag;

    // Switches.
    bool m_bReorderEnabled = false;
    bool m_bDropEnabled = false;
    std::unique_ptr<COleDropTargetAdapter> m_pDropTarget;

    // Left button pressed, drag not yet begun.
    bool m_bPressPending = false;
    QPoint m_ptPress;          // viewport coordinates
    int m_nPressRow = -1;
    bool m_bSelectOnRelease = false;

    // Internal drag.
    bool m_bDragging = false;
    bool m_bMouseTrackingBeforeDrag = false;
    int m_nDragStartItem = -1;
    int m_nInsertMark = -1;    // 0..row count: bar before that row; -1 none

    // Drag image.
    bool m_bDragImageActive = false;
    bool m_bDragImageShown = false;
    QPoint m_ptDragImage;      // client coordinates of the cursor

    // Auto-scroll.
    QTimer m_scrollTimer;
    bool m_bScrollTimer = false;
    int m_nScrollDirection = 0;  // 1 up, 0 down
};
