#pragma once

#include <QObject>

#include <map>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

// The main window's menu: File, Playback, Configure and Help with their
// items under their command identifiers. Choosing an item emits
// commandIssued with its identifier. The program greys and checks the
// items itself: a checkable item keeps the check it had when it is chosen,
// and the handler decides.
class CMainMenu : public QObject {
    Q_OBJECT
public:
    // Fills the menu bar, which outlives this object.
    explicit CMainMenu(QMenuBar& menuBar, QObject* parent = nullptr);

    // The item of a command; null for an identifier the menu does not hold.
    QAction* Item(int id) const;
    // The pop-up at a position of the bar (MENU_POS_...).
    QMenu* Popup(int position) const;

    bool IsChecked(int id) const;
    void SetChecked(int id, bool bChecked);
    // Checks one of the order items and clears the others.
    void CheckRadio(int id);
    bool IsEnabled(int id) const;
    void SetEnabled(int id, bool bEnabled);
    // Greys or enables a whole pop-up of the bar.
    void SetPopupEnabled(int position, bool bEnabled);
    bool IsPopupEnabled(int position) const;

signals:
    void commandIssued(int id);

private:
    QAction* AddItem(QMenu& menu, int id, const QString& text, bool bCheckable = false);

    QMenuBar& m_menuBar;
    std::map<int, QAction*> m_items;
    QActionGroup* m_orderGroup = nullptr;
    int m_nCheckedOrder = 0;  // the order item that holds the check
};
