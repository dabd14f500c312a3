#pragma once

#include "app/shell/ShellPorts.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtQml/QQmlEngine>

#include <vector>

namespace pellum::app {

//! \brief The children of the sidebar's collections group: one row per collection of the
//! current workspace, with its unreviewed badge and whether it is the open location.
//!
//! The shell state fills it; rows keep their place when only a badge or the selection
//! changes, so the sidebar's items are not rebuilt for a route change.
class SidebarCollectionList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell state owns the sidebar's collections")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { UidRole = Qt::UserRole + 1, NameRole, BadgeRole, SelectedRole };

    explicit SidebarCollectionList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! Takes the collections in their order, the unreviewed counts by uid (absent is 0)
    //! and the router's current path (a record opened inside a collection keeps it
    //! selected, its query being no part of the path).
    void update(std::vector<SidebarCollection> collections, const QHash<QString, int>& unreviewed, const QString& path);

    //! The details path of the collection \a uid.
    static QString detailsPath(const QString& uid);

    // For tests and the shell: the rows as they stand.
    const std::vector<SidebarCollection>& collections() const { return m_collections; }
    int badgeAt(int row) const;
    bool selectedAt(int row) const;

signals:
    void countChanged();

private:
    std::vector<SidebarCollection> m_collections;
    std::vector<int> m_badges;
    std::vector<bool> m_selected;
};

} // namespace pellum::app
