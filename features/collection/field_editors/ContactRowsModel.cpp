/*
 * Compares each new list with the held one by "uid": the same uids in the same order lead to
 * change signals for single rows, anything else to a model reset. The roles are numbered from one
 * key table, which both data and roleNames index.
 */
#include "features/collection/field_editors/ContactRowsModel.h"

#include <QtCore/QVariantMap>

namespace pellum::collection {

namespace contact_rows {

// The position fixes the role number, counted from Qt::UserRole + 1: "phone", at position 2, is
// Qt::UserRole + 3.
const char* const kRoles[] = {"uid", "name", "phone", "aiAdded", "selected", "workspace"};

QString uidAt(const QVariantList& rows, qsizetype i)
{
    return rows.at(i).toMap().value(QStringLiteral("uid")).toString();
}

} // namespace contact_rows

ContactRowsModel::ContactRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int ContactRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const
{
    const int first = Qt::UserRole + 1;
    if (!index.isValid() || index.row() >= m_rows.size() || role < first
        || role >= first + int(std::size(contact_rows::kRoles)))
        return {};
    return m_rows.at(index.row()).toMap().value(QString::fromLatin1(contact_rows::kRoles[role - first]));
}

QHash<int, QByteArray> ContactRowsModel::roleNames() const
{
    QHash<int, QByteArray> roles;
    for (int i = 0; i < int(std::size(contact_rows::kRoles)); ++i)
        roles.insert(Qt::UserRole + 1 + i, contact_rows::kRoles[i]);
    return roles;
}

void ContactRowsModel::update(const QVariantList& rows)
{
    // The sizes are compared first, so the loop can read both lists at the same position without
    // running past an end.
    bool sameContacts = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameContacts && i < rows.size(); ++i)
        sameContacts = contact_rows::uidAt(rows, i) == contact_rows::uidAt(m_rows, i);
    if (!sameContacts) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Equal maps are skipped, so a list in which one map differs signals one row.
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

} // namespace pellum::collection
