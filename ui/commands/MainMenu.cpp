/*
 * Builds the menus once and keeps each command item in a map from identifier to action, through
 * which checks and greying are read and set. Choosing an item first puts its check back as it was,
 * then emits commandIssued; a receiver that wants the check changed calls SetChecked or
 * CheckRadio. Calls with an unknown identifier or position do nothing, or answer false or null.
 */
#include "ui/commands/MainMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "ui/commands/CommandIds.h"

CMainMenu::CMainMenu(QMenuBar& menuBar, QObject* parent) : QObject(parent), m_menuBar(menuBar)
{
    QMenu* file = m_menuBar.addMenu(QStringLiteral("&File"));
    AddItem(*file, ID_FILE_OPEN, QStringLiteral("&Open..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddItem(*file, ID_FILE_OPENAUDIOCD, QStringLiteral("Open audio &CD..."));
    file->addSeparator();
    AddItem(*file, ID_FILE_ADDFILE, QStringLiteral("&Add file..."));
    AddItem(*file, ID_FILE_REMOVEFILE, QStringLiteral("&Remove file"));
    file->addSeparator();
    AddItem(*file, ID_FILE_NEWPLAYLIST, QStringLiteral("&New playlist"));
    AddItem(*file, ID_FILE_LOADPLAYLIST, QStringLiteral("&Load playlist..."));
    AddItem(*file, ID_FILE_SAVEPLAYLIST, QStringLiteral("&Save playlist..."));
    file->addSeparator();
    AddItem(*file, ID_APP_EXIT, QStringLiteral("&Exit"));

    QMenu* playback = m_menuBar.addMenu(QStringLiteral("&Playback"));
    AddItem(*playback, ID_PLAYBACK_STOP, QStringLiteral("Stop"), true);
    AddItem(*playback, ID_PLAYBACK_PAUSE, QStringLiteral("Pause"), true);
    AddItem(*playback, ID_PLAYBACK_PLAY, QStringLiteral("Play"), true);
    AddItem(*playback, ID_PLAYBACK_PREVIOUS, QStringLiteral("Previous"));
    AddItem(*playback, ID_PLAYBACK_NEXT, QStringLiteral("Next"));
    AddItem(*playback, ID_PLAYBACK_SHUFFLE, QStringLiteral("Shuffle (playlist)"), true);
    playback->addSeparator();
    QMenu* order = playback->addMenu(QStringLiteral("Order"));
    m_orderGroup = new QActionGroup(this);
    m_orderGroup->setExclusive(true);
    // The handler connected in AddItem asks for the group when the item is chosen, so joining it
    // afterwards still counts.
    for (auto [id, text] : {std::pair{ID_ORDER_DEFAULT, "Default"}, std::pair{ID_ORDER_REPEATPLAYLIST, "Repeat (playlist)"},
                            std::pair{ID_ORDER_REPEATTITLE, "Repeat (title)"}})
        m_orderGroup->addAction(AddItem(*order, id, QString::fromLatin1(text), true));

    QMenu* configure = m_menuBar.addMenu(QStringLiteral("&Configure"));
    AddItem(*configure, ID_CONFIGURE_DEVICE, QStringLiteral("&Device"));

    QMenu* help = m_menuBar.addMenu(QStringLiteral("&Help"));
    AddItem(*help, ID_APP_ABOUT, QStringLiteral("&About"));
}

QAction* CMainMenu::AddItem(QMenu& menu, int id, const QString& text, bool bCheckable)
{
    QAction* action = menu.addAction(text);
    action->setCheckable(bCheckable);
    action->setData(id);
    // A checkable item would check itself when chosen; the handlers decide.
    connect(action, &QAction::triggered, this, [this, action, id] {
        // Qt has already moved the check when this runs. If Repeat (title) is chosen while Default
        // holds the check, checking 32799 again clears 32813 through the exclusive group;
        // unchecking 32813 instead would leave no order checked. While m_nCheckedOrder is still 0
        // there is nothing to restore.
        if (action->actionGroup() != nullptr) {
            if (QAction* previous = Item(m_nCheckedOrder))
                previous->setChecked(true);
        } else if (action->isCheckable()) {
            // Outside a group Qt flips the check before the signal, so a second flip restores it.
            action->setChecked(!action->isChecked());
        }
        emit commandIssued(id);
    });
    m_items[id] = action;
    return action;
}

QAction* CMainMenu::Item(int id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

QMenu* CMainMenu::Popup(int position) const
{
    // Positions follow the order in which menus were added: on a bar that starts empty, 0 is File,
    // 1 Playback, 2 Configure and 3 Help.
    const QList<QAction*> tops = m_menuBar.actions();
    if (position < 0 || position >= tops.size())
        return nullptr;
    return tops[position]->menu();
}

bool CMainMenu::IsChecked(int id) const
{
    const QAction* action = Item(id);
    return action != nullptr && action->isChecked();
}

void CMainMenu::SetChecked(int id, bool bChecked)
{
    if (QAction* action = Item(id))
        action->setChecked(bChecked);
}

void CMainMenu::CheckRadio(int id)
{
    if (QAction* action = Item(id); action != nullptr && action->actionGroup() == m_orderGroup) {
        action->setChecked(true);
        // The identifier is recorded only here, so order items need CheckRadio rather than
        // SetChecked; otherwise the next choice would restore the wrong item.
        m_nCheckedOrder = id;
    }
}

bool CMainMenu::IsEnabled(int id) const
{
    const QAction* action = Item(id);
    return action != nullptr && action->isEnabled();
}

void CMainMenu::SetEnabled(int id, bool bEnabled)
{
    if (QAction* action = Item(id))
        action->setEnabled(bEnabled);
}

void CMainMenu::SetPopupEnabled(int position, bool bEnabled)
{
    // Greying the top entry leaves the items' own flags alone, so IsEnabled does not reflect a
    // greyed pop-up.
    const QList<QAction*> tops = m_menuBar.actions();
    if (position >= 0 && position < tops.size())
        tops[position]->setEnabled(bEnabled);
}

bool CMainMenu::IsPopupEnabled(int position) const
{
    const QList<QAction*> tops = m_menuBar.actions();
    return position >= 0 && position < tops.size() && tops[position]->isEnabled();
}
