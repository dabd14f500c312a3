/*
 * Serves the sidebar's rows from three parallel vectors, which update changes together so that one
 * row index fits them all. It works out badges and selection for the incoming list first, then
 * either resets the model or reports only the changed roles, row by row.
 */
#include "app/shell/SidebarCollectionList.h"

#include "app/router/RoutePath.h"

namespace pellum::app {

SidebarCollectionList::SidebarCollectionList(QObject* parent) : QAbstractListModel(parent) {}

int SidebarCollectionList::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_collections.size());
}

QVariant SidebarCollectionList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = std::size_t(index.row());
    switch (role) {
    case UidRole: return m_collections[row].uid;
    case NameRole: return m_collections[row].name;
    case BadgeRole: return m_badges[row];
    case SelectedRole: return bool(m_selected[row]);
    default: return {};
    }
}

QHash<int, QByteArray> SidebarCollectionList::roleNames() const
{
    return {{UidRole, "uid"}, {NameRole, "name"}, {BadgeRole, "badgeCount"}, {SelectedRole, "selected"}};
}

QString SidebarCollectionList::detailsPath(const QString& uid)
{
    return RoutePaths::build(RoutePath::collectionDetails, {uid});
}

int SidebarCollectionList::badgeAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_badges[std::size_t(row)] : 0;
}

bool SidebarCollectionList::selectedAt(int row) const
{
    return row >= 0 && row < rowCount() && m_selected[std::size_t(row)];
}

void SidebarCollectionList::update(std::vector<SidebarCollection> collections, const QHash<QString, int>& unreviewed,
                                   const QString& path)
{
    std::vector<int> badges;
    std::vector<bool> selected;
    badges.reserve(collections.size());
    selected.reserve(collections.size());
    for (const auto& c : collections) {
        badges.push_back(unreviewed.value(c.uid, 0));
        // The whole path must match; a longer path below the collection does not select it.
        selected.push_back(path == detailsPath(c.uid));
    }
    // Uid, name and order all count, so a rename or a reordering also resets the model.
    if (collections != m_collections) {
        // Compared before the move below empties the incoming list.
        const bool countChanges = collections.size() != m_collections.size();
        beginResetModel();
        m_collections = std::move(collections);
        m_badges = std::move(badges);
        m_selected = std::move(selected);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    // The collections are equal here, so old and new vectors have the same length. Moving the
    // selection from row 0 to row 2 signals just those two rows, with SelectedRole.
    for (std::size_t i = 0; i < m_collections.size(); ++i) {
        QList<int> roles;
        if (badges[i] != m_badges[i])
            roles << BadgeRole;
        if (selected[i] != m_selected[i])
            roles << SelectedRole;
        // Stored before the signal, because views answer it by reading data.
        m_badges[i] = badges[i];
        m_selected[i] = selected[i];
        if (!roles.isEmpty())
            emit dataChanged(index(int(i)), index(int(i)), roles);
    }
}

} // namespace pellum::app
