#pragma once

#include <QPoint>
#include <Qt>

class QMimeData;
class QWidget;

// Receives the drag-and-drop calls of a drop target (COleDropTargetAdapter)
// without being a drop target itself. Points are in the coordinates of the
// window the target is registered on. A result of Qt::IgnoreAction refuses.
class IOleDropTargetAdapterEventListener {
public:
    virtual ~IOleDropTargetAdapterEventListener() = default;

    virtual Qt::DropAction OnDragEnter(QWidget* pWindow, const QMimeData* pData, QPoint point) = 0;
    virtual Qt::DropAction OnDragOver(QWidget* pWindow, const QMimeData* pData, QPoint point) = 0;
    virtual bool OnDrop(QWidget* pWindow, const QMimeData* pData, Qt::DropAction dropEffect, QPoint point) = 0;
    virtual Qt::DropAction OnDropEx(QWidget* pWindow, const QMimeData* pData, Qt::DropAction defaultEffect,
                                    Qt::DropActions allowedEffects, QPoint point) = 0;
    virtual void OnDragLeave(QWidget* pWindow) = 0;
    // Called before every OnDragOver; a result other than Qt::IgnoreAction
    // stands for the drag-over result and OnDragOver is not called.
    virtual Qt::DropAction OnDragScroll(QWidget* pWindow, QPoint point) = 0;
};
