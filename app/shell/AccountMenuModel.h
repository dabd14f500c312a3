#pragma once

#include "app/shell/AppShellState.h"
#include "core/async/PendingAnswer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/QQmlEngine>

namespace pellum::app {



//! \brief The entries of the sidebar footer's account menu and what choosing one does.
//!
//! Each entry is a map with "kind" ("submenu", "item" or "divider"), "id", "labelKey"
//! (a text-table key) or "label" (a name), "icon", "badge"; the workspace submenu has
//! "children": one item per workspace, the current one with "current" set. It reads the
//! workspaces through the ports of its shell; without a shell it lists no workspaces.
class AccountMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* shell READ shellObject WRITE setShellObject NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    //! While a switch waits on the user: how many records and decisions of the workspace
    //! being left are still unsent; 0 otherwise.
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY unsentChanged)

public:
    explicit AccountMenuModel(QObject* parent = nullptr);

    AppShellState* shell() const { return m_shell; }
    QObject* shellObject() const { return m_shell; }
    void setShellObject(QObject* shell) { setShell(qobject_cast<AppShellState*>(shell)); }
    void setShell(AppShellState* shell);
    QVariantList entries() const;

    //! Runs the entry with \a id: opens the settings (at a section), or switches to the
    //! workspace "workspace:<uid>" and restarts at the splash. The current workspace and
    //! unknown ids do nothing. When the workspace being left still holds unsent records
    //! or decisions after its send, the switch waits for answerUnsent.
    Q_INVOKABLE void choose(const QString& id);

    int unsentCount() const { return m_unsent.count(); }
    //! The user's answer to the open question: \a leave switches anyway, else the
    //! workspace stays as it was.
    Q_INVOKABLE void answerUnsent(bool leave);
    //! Opens the question for \a unsent records and decisions; completes with the answer.
    Future<bool> askUnsent(int unsent);

signals:
    void changed();
    void unsentChanged();

private:
    QPointer<AppShellState> m_shell;
    //! Answered "stay" when the menu goes away first.
    async::CountedQuestion m_unsent;
};

} // namespace pellum::app
