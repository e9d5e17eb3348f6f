#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class IOleDropTargetAdapterEventListener;

// The drop target of one window: while registered it makes the window accept
// drops and hands each of the window's drag events to the listener, accepting
// the event with the action the listener answers or refusing it (event not
// accepted) when the listener answers Qt::IgnoreAction.
class COleDropTargetAdapter : public QObject {
public:
    explicit COleDropTargetAdapter(IOleDropTargetAdapterEventListener* pListener);
    ~COleDropTargetAdapter() override;

    COleDropTargetAdapter(const COleDropTargetAdapter&) = delete;
    COleDropTargetAdapter& operator=(const COleDropTargetAdapter&) = delete;

    // Registers on pWindow (revoking an earlier registration first).
    void Register(QWidget* pWindow);
    void Revoke();
    bool IsRegistered() const { return !m_pWindow.isNull(); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    IOleDropTargetAdapterEventListener* m_pListener;  // not owned
    QPointer<QWidget> m_pWindow;
};
