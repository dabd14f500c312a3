#include "features/collection/models/SelectionSplit.h"

#include <algorithm>

namespace pellum::collection {

namespace selection_split_local {

bool sameMembers(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    // The same selection split again usually keeps its order: no sets needed then.
    if (a == b)
        return true;
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end());
}

std::size_t unorderedHash(const QStringList& set)
{
    std::size_t h = 0;
    for (const QString& s : set)
        h += qHash(s) * 0x9e3779b97f4a7c15ULL; // a sum ignores the order
    return h;
}

QString setText(const QStringList& set)
{
    return QLatin1Char('{') + set.join(QStringLiteral(", ")) + QLatin1Char('}');
}

//! The uids of one set, taken from \a selected in order. While every uid taken is the next
//! of the selection the set stays a count, and ends as a shared slice of the selection: a
//! select-all of records that all go one way copies no uid.
class OrderedSubset
{
public:
    explicit OrderedSubset(const QStringList& selected) : m_selected(selected) {}

    void take(qsizetype index)
    {
        if (!m_copied && index == m_prefix) {
            ++m_prefix;
            return;
        }
        if (!m_copied) {
            m_list = m_selected.mid(0, m_prefix);
            m_copied = true;
        }
        m_list << m_selected[index];
    }

    QStringList finish() { return m_copied ? std::move(m_list) : m_selected.mid(0, m_prefix); }

private:
    const QStringList& m_selected;
    QStringList m_list;
    qsizetype m_prefix = 0;
    bool m_copied = false;
};

} // namespace selection_split_local

SelectionSplit::SelectionSplit(QStringList unreviewed, QStringList reviewed, QStringList changes)
    : m_unreviewed(std::move(unreviewed)), m_reviewed(std::move(reviewed)), m_changes(std::move(changes))
{
}

const SelectionSplit& SelectionSplit::empty()
{
    static const SelectionSplit none;
    return none;
}

SelectionSplit SelectionSplit::from(const QStringList& selected, QHash<QString, RecordReviewState> states,
                                    const QSet<QString>& declining, const std::optional<QString>& me,
                                    const QHash<QString, QString>& pendingChangeUids)
{
    OrderedStates ordered;
    ordered.reserve(static_cast<std::size_t>(selected.size()));
    takeInOrder(std::span<const QString>(selected.constData(), static_cast<std::size_t>(selected.size())),
                std::move(states), ordered);
    return fromOrdered(selected, ordered, declining, me, pendingChangeUids);
}

void SelectionSplit::takeInOrder(std::span<const QString> uids, QHash<QString, RecordReviewState> states,
                                 OrderedStates& into)
{
    for (const QString& uid : uids) {
        const auto found = states.find(uid);
        if (found == states.end() || found->softDeleted) {
            into.emplace_back();
            continue;
        }
        // Each state is taken once: left behind as deleted, it skips a uid given again.
        // Leaving the node in place spares the hash an erase, which would move and hash its
        // neighbours again.
        into.emplace_back(std::move(*found));
        found->softDeleted = true;
    }
}

SelectionSplit SelectionSplit::fromOrdered(const QStringList& selected, const OrderedStates& states,
                                           const QSet<QString>& declining, const std::optional<QString>& me,
                                           const QHash<QString, QString>& pendingChangeUids)
{
    using selection_split_local::OrderedSubset;
    OrderedSubset unreviewed(selected);
    OrderedSubset reviewed(selected);
    QStringList changes;
    QSet<QString> changeSeen;
    const qsizetype count = std::min(selected.size(), static_cast<qsizetype>(states.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const QString& uid = selected[i];
        const std::optional<RecordReviewState>& state = states[static_cast<std::size_t>(i)];
        if (!state || state->softDeleted || state->declining || declining.contains(uid))
            continue;
        if (state->reviewed) {
            reviewed.take(i);
            const auto change = pendingChangeUids.constFind(uid);
            if (change != pendingChangeUids.constEnd() && !declining.contains(*change) && !changeSeen.contains(*change)) {
                changeSeen.insert(*change);
                changes << *change;
            }
        } else if (me && state->createdBy == *me) {
            unreviewed.take(i);
        }
    }
    return SelectionSplit(unreviewed.finish(), reviewed.finish(), std::move(changes));
}

QStringList SelectionSplit::records() const
{
    return m_unreviewed + m_reviewed;
}

bool SelectionSplit::operator==(const SelectionSplit& other) const
{
    using namespace selection_split_local;
    return sameMembers(m_unreviewed, other.m_unreviewed) && sameMembers(m_reviewed, other.m_reviewed) &&
           sameMembers(m_changes, other.m_changes);
}

std::size_t SelectionSplit::hash() const
{
    using namespace selection_split_local;
    return unorderedHash(m_unreviewed) ^ (unorderedHash(m_reviewed) * 31) ^ (unorderedHash(m_changes) * 131);
}

QString SelectionSplit::toString() const
{
    using namespace selection_split_local;
    return QStringLiteral("SelectionSplit(unreviewed: ") + setText(m_unreviewed) + QStringLiteral(", reviewed: ") +
           setText(m_reviewed) + QStringLiteral(", changes: ") + setText(m_changes) + QLatin1Char(')');
}

} // namespace pellum::collection
