/*
 * Serves the transcript rows to a view as a flat list and turns each new full list into the
 * smallest tail change plus updates of single rows. The rows are compared by position, not by item
 * id, so a row put in at the front makes the rows after it compare against their former
 * neighbours.
 */
#include "features/assistant/AssistantTranscriptModel.h"

namespace pellum::assistant {

AssistantTranscriptModel::AssistantTranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

int AssistantTranscriptModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AssistantTranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const AssistantRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return row.kind;
    case TextRole: return row.text;
    case ItemIdRole: return row.itemId;
    case LinesRole: return row.lines;
    case ChatsRole: return QVariant::fromValue(row.chats);
    case CardsRole: return QVariant::fromValue(row.cards);
    case AnswerRole: return row.answer;
    case ExpandedRole: return row.expanded;
    case RunningRole: return row.running;
    case DetailsRole: return row.details;
    case StateRole: return row.state;
    case BlocksRole: return row.blocks;
    case ArrivalRole:
        // Without an owner the role yields an invalid variant, so a delegate can tell a row with
        // no arrival from one whose key is merely empty.
        return row.arrivalOwner ? QVariant::fromValue(VarnelArrivalSubject{row.arrivalOwner, row.arrivalKey}) : QVariant();
    case ArrivesRole: return row.arrives;
    case ApartRole: return row.apart;
    default: return {};
    }
}

QHash<int, QByteArray> AssistantTranscriptModel::roleNames() const
{
    return {{KindRole, "kind"},   {TextRole, "text"},     {ItemIdRole, "itemId"},     {LinesRole, "lines"},
            {ChatsRole, "chats"}, {AnswerRole, "answer"}, {ExpandedRole, "expanded"}, {RunningRole, "running"},
            {DetailsRole, "details"}, {StateRole, "state"}, {CardsRole, "cards"}, {BlocksRole, "blocks"},
            {ArrivalRole, "arrival"}, {ArrivesRole, "arrives"}, {ApartRole, "apart"}};
}

void AssistantTranscriptModel::setRows(std::vector<AssistantRow> rows)
{
    const std::size_t before = m_rows.size();
    const std::size_t common = std::min(rows.size(), m_rows.size());
    // The surplus tail goes first, which leaves both lists at least `common` long for the
    // comparison below. Going from 5 rows to 3 removes rows 3 to 4, as the last index is
    // inclusive.
    if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, static_cast<int>(common), static_cast<int>(m_rows.size()) - 1);
        m_rows.resize(common);
        endRemoveRows();
    }
    for (std::size_t i = 0; i < common; ++i) {
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = rows[i];
            // No roles are named, which tells the view that any of them may have changed.
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(rows.size()) - 1);
        // The start index is read once, before the vector grows. From 3 rows to 5, rows 3 and 4
        // are moved in.
        for (std::size_t i = m_rows.size(); i < rows.size(); ++i)
            m_rows.push_back(std::move(rows[i]));
        endInsertRows();
    }
    if (m_rows.size() != before)
        emit countChanged();
}

} // namespace pellum::assistant
