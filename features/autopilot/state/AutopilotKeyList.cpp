/*
 * Serves a list of string keys as a one-role model, where a changed list is swapped in by a full
 * reset and an equal one leaves the views untouched.
 */
#include "features/autopilot/state/AutopilotKeyList.h"

namespace pellum::autopilot {

AutopilotKeyList::AutopilotKeyList(QObject* parent) : QAbstractListModel(parent) {}

void AutopilotKeyList::setKeys(const QStringList& keys)
{
    if (m_keys == keys)
        return;
    beginResetModel();
    m_keys = keys;
    endResetModel();
    emit keysChanged();
}

int AutopilotKeyList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant AutopilotKeyList::data(const QModelIndex& index, int role) const
{
    // Qt::DisplayRole answers the same key as KeyRole; other roles get an empty variant.
    if (!index.isValid() || index.row() >= m_keys.size() || (role != KeyRole && role != Qt::DisplayRole))
        return {};
    return m_keys.at(index.row());
}

QHash<int, QByteArray> AutopilotKeyList::roleNames() const
{
    return {{KeyRole, "key"}};
}

} // namespace pellum::autopilot
