#pragma once

#include <QApplication>
#include <QWidget>

// While a long play-list operation runs: the wait cursor, and the window
// takes no input. Scopes may nest.
class CWaitScope {
public:
    explicit CWaitScope(QWidget* window) : m_window(window), m_bWasEnabled(window->isEnabled())
    {
        m_window->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitScope()
    {
        QApplication::restoreOverrideCursor();
        m_window->setEnabled(m_bWasEnabled);
    }
    CWaitScope(const CWaitScope&) = delete;
    CWaitScope& operator=(const CWaitScope&) = delete;

private:
    QWidget* m_window;
    bool m_bWasEnabled;
};
