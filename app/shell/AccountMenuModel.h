#pragma once

#include "app/shell/AppShellState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/QQmlEngine>

namespace pellum::app {



//! \brief The entries of the sidebar footer's account menu and what choosing one does.
//!
//! Each entry is a map with "kind" ("submenu", "item" or "divider"), "id", "labelKey"
//! (a text-table key) or "label" (a name), "icon", "badge"; the workspace submenu has
//! "children": one item per workspace, the current one with "current" set.
class AccountMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* shell READ shellObject WRITE setShellObject NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)

public:
    explicit AccountMenuModel(QObject* parent = nullptr);

    AppShellState* shell() const { return m_shell; }
    QObject* shellObject() const { return m_shell; }
    void setShellObject(QObject* shell) { setShell(qobject_cast<AppShellState*>(shell)); }
    void setShell(AppShellState* shell);
    QVariantList entries() const;

    //! Runs the entry with \a id: opens the settings (at a section), or switches to the
    //! workspace "workspace:<uid>" and restarts at the splash. The current workspace and
    //! unknown ids do nothing.
    Q_INVOKABLE void choose(const QString& id);

signals:
    void changed();

private:
    QPointer<AppShellState> m_shell;
};

} // namespace pellum::app
