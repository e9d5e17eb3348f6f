/*
 * Turns the drag events of one widget into listener calls, and the listener's answers back into
 * the event's action and accepted state. Register installs the adapter as an event filter, so
 * eventFilter sees each event before the widget does, and Revoke undoes this. While a listener is
 * set, the drag events end here and the widget's own drag handlers do not run.
 */
#include "ui/playlist/OleDropTargetAdapter.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "ui/playlist/IOleDropTargetAdapterEventListener.h"

namespace {

// An effect the source does not allow is a refusal: Qt would otherwise
// answer with an allowed one (a copy taken as a move, say).
void AnswerDragEvent(QDropEvent* pEvent, Qt::DropAction effect)
{
    if (effect == Qt::IgnoreAction || !(pEvent->possibleActions() & effect)) {
        pEvent->ignore();
        return;
    }
    // Paired with accept(), because acceptProposedAction() would put the proposed action back in
    // place of the listener's.
    pEvent->setDropAction(effect);
    pEvent->accept();
}

}  // namespace

COleDropTargetAdapter::COleDropTargetAdapter(IOleDropTargetAdapterEventListener* pListener)
    : m_pListener(pListener)
{
}

COleDropTargetAdapter::~COleDropTargetAdapter()
{
    Revoke();
}

void COleDropTargetAdapter::Register(QWidget* pWindow)
{
    // Runs before the null check, so Register(nullptr) amounts to Revoke().
    Revoke();
    if (pWindow == nullptr)
        return;
    m_pWindow = pWindow;
    pWindow->setAcceptDrops(true);
    pWindow->installEventFilter(this);
}

void COleDropTargetAdapter::Revoke()
{
    // The QPointer turns null by itself when the window is destroyed, so a late Revoke touches no
    // dead widget.
    if (m_pWindow.isNull())
        return;
    m_pWindow->removeEventFilter(this);
    m_pWindow->setAcceptDrops(false);
    m_pWindow.clear();
}

bool COleDropTargetAdapter::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched != m_pWindow || m_pListener == nullptr)
        return QObject::eventFilter(pWatched, pEvent);

    QWidget* pWindow = m_pWindow.data();
    switch (pEvent->type()) {
    case QEvent::DragEnter: {
        auto* pDrag = static_cast<QDragEnterEvent*>(pEvent);
        AnswerDragEvent(pDrag, m_pListener->OnDragEnter(pWindow, pDrag->mimeData(), pDrag->position().toPoint()));
        return true;
    }
    case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
        const QPoint point = pDrag->position().toPoint();
        Qt::DropAction effect = m_pListener->OnDragScroll(pWindow, point);
        if (effect == Qt::IgnoreAction)
            effect = m_pListener->OnDragOver(pWindow, pDrag->mimeData(), point);
        AnswerDragEvent(pDrag, effect);
        return true;
    }
    case QEvent::DragLeave:
        m_pListener->OnDragLeave(pWindow);
        pEvent->accept();
        return true;
    case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        // A drop goes through OnDropEx alone, with the proposed action as its default effect;
        // OnDrop is not called here.
        AnswerDragEvent(pDrop, m_pListener->OnDropEx(pWindow, pDrop->mimeData(), pDrop->proposedAction(),
                                                     pDrop->possibleActions(), pDrop->position().toPoint()));
        return true;
    }
    default:
        return QObject::eventFilter(pWatched, pEvent);
    }
}
