/*
 * Turns three reads of a conversation (drafts, reviewed records, pending changes) into groups by
 * collection, and those into a flat list of tables for a view. An input change or a followed
 * notification goes to reread, which runs readLoop; readOnce gathers and groups the items, and
 * apply orders the groups, then updates the rows or asks to close. The counts and maps handed to
 * the view come from the groups last applied, the model rows from the tables built out of them.
 * The actions class at the end only passes accept and decline requests to the host's review
 * actions.
 */
#include "features/assistant/state/VarnelDraftsState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/collection/state/CollectionFeatureHost.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>

#include <algorithm>
#include <utility>

namespace pellum::assistant {

namespace {

// These values are half of a table's key, so the kind given to showAll has to match them exactly.
const QString kRows = QStringLiteral("rows");
const QString kAdded = QStringLiteral("added");

} // namespace

VarnelDraftsState::VarnelDraftsState(Ports ports, QObject* parent) : QAbstractListModel(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelDraftsState", {{"unreviewed", bool(m_ports.unreviewed)},
                                       {"reviewed", bool(m_ports.reviewed)},
                                       {"pendingChanges", bool(m_ports.pendingChanges)},
                                       {"collection", bool(m_ports.collection)},
                                       {"looking", bool(m_ports.looking)}});
    // The callback holds a bare `this`, which is why the destructor has to call m_unfollow. A
    // notification before a conversation is set does nothing, as reread returns on an empty id.
    if (m_ports.follow)
        m_unfollow = m_ports.follow([this] { reread(); });
}

VarnelDraftsState::~VarnelDraftsState()
{
    if (m_unfollow)
        m_unfollow();
}

std::vector<VarnelDraftsState::Group> VarnelDraftsState::groupsOf(std::vector<Item> items)
{
    // Newest first, so a group's place follows its newest item. The sort is stable: items of equal
    // time stay in the order they were given.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at > b.at; });
    std::vector<Group> groups;
    // Holds indexes into `groups`, not pointers, because push_back may move the groups already
    // stored.
    QHash<QString, std::size_t> at;
    for (const Item& item : items) {
        auto found = at.constFind(item.collection);
        if (found == at.constEnd()) {
            found = at.insert(item.collection, groups.size());
            groups.push_back(Group{item.collection, {}, {}, {}, {}, {}});
        }
        Group& group = groups[*found];
        if (item.isAdded) {
            if (!group.rows.contains(item.record) && !group.added.contains(item.record))
                group.added << item.record;
            continue;
        }
        // A record still to decide is never among the added, whichever came first.
        if (!group.rows.contains(item.record))
            group.rows << item.record;
        // With the record added at 30 and its change made at 20, the added item comes first and
        // puts the record in `added`; the change then moves it to `rows`. In the opposite order
        // the check in the isAdded branch keeps it out.
        group.added.removeAll(item.record);
        if (item.change) {
            if (!group.changes.contains(*item.change))
                group.changes << *item.change;
            // A record that is a draft and also has a change stands once in `rows`, but its uid
            // goes to `records` and the change's to `changes`.
            group.changeOf.insert(item.record, *item.change);
        } else if (!group.records.contains(item.record)) {
            group.records << item.record;
        }
    }
    return groups;
}

void VarnelDraftsState::setConversationId(const QString& id)
{
    // Setting the same id again neither reads nor revives a closed pane; only a real change
    // reaches inputsMoved, which clears m_closed.
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    inputsMoved();
}

void VarnelDraftsState::setFocusCollection(const QString& uid)
{
    if (uid == m_focusCollection)
        return;
    m_focusCollection = uid;
    inputsMoved();
}

void VarnelDraftsState::setOpenedAsList(bool list)
{
    if (list == m_openedAsList)
        return;
    // No read is started: the flag is looked at when a read is applied, so it has to be set before
    // then to close an empty list.
    m_openedAsList = list;
    emit inputsChanged();
}

void VarnelDraftsState::inputsMoved()
{
    // Marks a read under way as overtaken. If the conversation is set and then the focus while the
    // first read still runs, that read holds 1, m_inputs is 2, and its result is dropped; the
    // second reread has raised m_again, so another read follows.
    ++m_inputs;
    m_scrolled = false;
    m_order.clear();
    m_closed = false;
    emit inputsChanged();
    reread();
}

void VarnelDraftsState::reread()
{
    if (m_conversationId.isEmpty() || m_closed)
        return;
    // However many requests come in during one read, they add up to a single further read.
    if (m_reading) {
        m_again = true;
        return;
    }
    async::detach(readLoop(), "VarnelDraftsView: reading");
}

Future<void> VarnelDraftsState::readLoop()
{
    m_reading = true;
    do {
        // Cleared before the read, not after it, or a request made while the read is suspended
        // would be lost.
        m_again = false;
        co_await async::guarded(this, readOnce());
    } while (m_again && !m_closed && !m_conversationId.isEmpty());
    m_reading = false;
}

Future<bool> VarnelDraftsState::readOnce()
{
    ++m_reads;
    const QString conversation = m_conversationId;
    const int inputs = m_inputs;
    std::vector<Entry> unreviewed;
    std::vector<Entry> reviewed;
    std::vector<Entry> pending;
    try {
        // The reads run one after another, so a record reviewed in between may come back both as a
        // draft and as reviewed. groupsOf then keeps it among the rows to decide.
        unreviewed = co_await async::guarded(this, m_ports.unreviewed(conversation));
        reviewed = co_await async::guarded(this, m_ports.reviewed(conversation));
        pending = co_await async::guarded(this, m_ports.pendingChanges(conversation));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("VarnelDraftsView: reading what conversation ") + conversation
                                    + QStringLiteral(" made failed: ") + QString::fromStdString(errorText(std::current_exception()));
        // One failed read drops the results of all three, and nothing retries by itself beyond a
        // request already waiting in m_again. If it was the first read, isRead stays false.
        co_return false;
    }
    // The inputs changed meanwhile; their own read follows.
    if (inputs != m_inputs)
        co_return false;
    // Only pending entries carry a change uid, which is how groupsOf tells them from drafts.
    std::vector<Item> items;
    items.reserve(unreviewed.size() + reviewed.size() + pending.size());
    for (const Entry& entry : unreviewed)
        items.push_back({entry.at, std::nullopt, entry.collection, false, entry.record});
    for (const Entry& entry : pending)
        items.push_back({entry.at, entry.uid, entry.collection, false, entry.record});
    for (const Entry& entry : reviewed)
        items.push_back({entry.at, std::nullopt, entry.collection, true, entry.record});
    std::vector<Group> groups = groupsOf(std::move(items));
    // What a deleted collection, or one the store does not hold, had is left out.
    std::erase_if(groups, [this](const Group& group) { return !m_ports.collection(group.collection); });
    apply(std::move(groups));
    co_return true;
}

void VarnelDraftsState::apply(std::vector<Group> groups)
{
    // An empty first read of a list not reopened from a draft passes by here and is stored, so the
    // view can say there is nothing yet. After closing, reread does nothing until the inputs move.
    if (groups.empty() && (m_hadGroups || m_openedAsList)) {
        // Nothing left of what showed, or a list reopened from one draft with nothing to
        // show: the pane goes.
        m_closed = true;
        emit closeRequested();
        return;
    }
    if (!groups.empty()) {
        m_hadGroups = true;
        // With A, B in m_order and a read giving C, B, A, the order becomes A, B, C. A collection
        // that drops out keeps its entry, so it returns to its old place.
        for (const Group& group : groups)
            if (!m_order.contains(group.collection))
                m_order << group.collection;
        std::stable_sort(groups.begin(), groups.end(), [this](const Group& a, const Group& b) {
            return m_order.indexOf(a.collection) < m_order.indexOf(b.collection);
        });
    }
    const bool same = m_groups && *m_groups == groups;
    m_groups = std::move(groups);
    if (!same) {
        rebuildTables();
        ++m_revision;
    }
    // Sent even when the groups are the same, because `looking` asks its port live and has no
    // other signal to tell the view that a fill started or ended.
    emit changed();
    if (!m_scrolled) {
        // Raised whether or not the focus group is there: only the first result applied for the
        // present inputs can scroll. The tables are rebuilt by now, so focusRow already gives the
        // new row.
        m_scrolled = true;
        if (find(m_focusCollection))
            emit scrollToFocus();
    }
}

std::vector<VarnelDraftsState::Table> VarnelDraftsState::tablesOf() const
{
    std::vector<Table> tables;
    for (const Group& group : groups()) {
        if (!group.rows.isEmpty())
            tables.push_back({group.collection, kRows, group.rows, group.rows, true});
        // The added table carries the group's rows to decide as well, since RowsRole means the
        // whole group's queue for both kinds.
        if (!group.added.isEmpty())
            tables.push_back({group.collection, kAdded, group.added, group.rows, !group.rows.isEmpty()});
    }
    return tables;
}

void VarnelDraftsState::rebuildTables()
{
    const std::vector<Table> next = tablesOf();
    QSet<QString> nextKeys;
    for (const Table& table : next)
        nextKeys.insert(table.key());
    // Goes backwards so that an erase does not shift the indexes still to be visited. Each change
    // stands between its begin and end calls, as Qt's model contract demands.
    for (int k = int(m_tables.size()) - 1; k >= 0; --k) {
        if (nextKeys.contains(m_tables[std::size_t(k)].key()))
            continue;
        beginRemoveRows({}, k, k);
        m_tables.erase(m_tables.begin() + k);
        endRemoveRows();
    }
    // What is left keeps its order (groups keep their places), so each table stays where it
    // stands, keeping its delegate, and the new ones go in between.
    for (int j = 0; j < int(next.size()); ++j) {
        const Table& table = next[std::size_t(j)];
        if (j < int(m_tables.size()) && m_tables[std::size_t(j)].key() == table.key()) {
            Table& shown = m_tables[std::size_t(j)];
            // Tables that are equal send no dataChanged, so their delegates are not refreshed for
            // nothing.
            if (shown.uids != table.uids || shown.rows != table.rows || shown.hasRows != table.hasRows) {
                shown = table;
                emit dataChanged(index(j), index(j));
            }
            continue;
        }
        beginInsertRows({}, j, j);
        m_tables.insert(m_tables.begin() + j, table);
        endInsertRows();
    }
    // Leftovers appear when the order itself changed, which can happen after inputsMoved cleared
    // m_order. From A, B to B, A the loop inserts B in front, giving B, A, B, and the last B is
    // cut here.
    if (m_tables.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_tables.size()) - 1);
        m_tables.resize(next.size());
        endRemoveRows();
    }
}

const std::vector<VarnelDraftsState::Group>& VarnelDraftsState::groups() const
{
    // Lets callers hold a reference before the first read has been applied, when m_groups is still
    // empty.
    static const std::vector<Group> none;
    return m_groups ? *m_groups : none;
}

const VarnelDraftsState::Group* VarnelDraftsState::find(const QString& collection) const
{
    for (const Group& group : groups())
        if (group.collection == collection)
            return &group;
    return nullptr;
}

bool VarnelDraftsState::looking() const
{
    return !m_conversationId.isEmpty() && m_ports.looking(m_conversationId);
}

int VarnelDraftsState::groupsToDecide() const
{
    return int(std::count_if(groups().begin(), groups().end(), [](const Group& group) { return !group.rows.isEmpty(); }));
}

int VarnelDraftsState::rowsToDecide() const
{
    int sum = 0;
    // Counts rows rather than records plus changes, which would count a draft with a pending
    // change twice.
    for (const Group& group : groups())
        sum += int(group.rows.size());
    return sum;
}

QString VarnelDraftsState::rowsToDecideText() const
{
    return m_ports.texts.p(QStringLiteral("settings.ai_autopilot.records_in_draft"), rowsToDecide());
}

int VarnelDraftsState::focusRow() const
{
    // The first match is the rows table when the group has one, else its added table. If A has
    // both tables and B only added records, focus on B gives 2.
    for (std::size_t k = 0; k < m_tables.size(); ++k)
        if (m_tables[k].collection == m_focusCollection)
            return int(k);
    return -1;
}

QVariantMap VarnelDraftsState::group(const QString& collection) const
{
    const Group* group = find(collection);
    if (!group)
        return {};
    // Asked again here, as the collection may have gone since the read; the name is then empty.
    const std::optional<collection::Collection> type = m_ports.collection(collection);
    QStringList counts;
    if (!group->rows.isEmpty())
        counts << m_ports.texts.p(QStringLiteral("settings.ai_autopilot.records_in_draft"), group->rows.size());
    if (!group->added.isEmpty())
        counts << m_ports.texts.p(QStringLiteral("varnel.review.added_count"), group->added.size());
    return {{QStringLiteral("collection"), collection},
            {QStringLiteral("name"), type ? type->name() : QString()},
            {QStringLiteral("counts"), counts.join(QStringLiteral(" · "))},
            {QStringLiteral("hasRows"), !group->rows.isEmpty()},
            {QStringLiteral("records"), group->records},
            {QStringLiteral("changes"), group->changes}};
}

void VarnelDraftsState::showAll(const QString& collection, const QString& kind)
{
    const QString key = collection + QLatin1Char('/') + kind;
    if (m_showAll.contains(key))
        return;
    // Kept by key and not by row, so the choice holds when tables move, or leave and come back.
    m_showAll.insert(key);
    for (std::size_t k = 0; k < m_tables.size(); ++k)
        if (m_tables[k].key() == key)
            emit dataChanged(index(int(k)), index(int(k)), {ShowAllRole});
}

QVariantMap VarnelDraftsState::decideAll() const
{
    QString first;
    QStringList records;
    QStringList changes;
    for (const Group& group : groups()) {
        if (group.rows.isEmpty())
            continue;
        // The first collection stands for the whole request, while the two lists span all groups.
        // With nothing to decide it stays empty, and the actions below ignore an empty collection.
        if (first.isEmpty())
            first = group.collection;
        records << group.records;
        changes << group.changes;
    }
    return {{QStringLiteral("collection"), first}, {QStringLiteral("records"), records}, {QStringLiteral("changes"), changes}};
}

QVariantMap VarnelDraftsState::rowItems(const QString& collection, const QString& record) const
{
    const Group* group = find(collection);
    if (group && group->changeOf.contains(record))
        return {{QStringLiteral("records"), QStringList{}}, {QStringLiteral("changes"), QStringList{group->changeOf.value(record)}}};
    // Also the answer for an unknown group or record: the uid is passed on as a plain record.
    return {{QStringLiteral("records"), QStringList{record}}, {QStringLiteral("changes"), QStringList{}}};
}

int VarnelDraftsState::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tables.size());
}

QVariant VarnelDraftsState::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_tables.size()))
        return {};
    const Table& table = m_tables[std::size_t(index.row())];
    switch (role) {
    case CollectionRole:
        return table.collection;
    case KindRole:
        return table.kind;
    case UidsRole:
        return table.uids;
    case RowsRole:
        return table.rows;
    case HasRowsRole:
        return table.hasRows;
    case ShowAllRole:
        return m_showAll.contains(table.key());
    default:
        return {};
    }
}

QHash<int, QByteArray> VarnelDraftsState::roleNames() const
{
    return {{CollectionRole, "collection"}, {KindRole, "kind"}, {UidsRole, "uids"},
            {RowsRole, "rows"},             {HasRowsRole, "hasRows"}, {ShowAllRole, "showAll"}};
}

VarnelDraftsActions::VarnelDraftsActions(QObject* parent) : QObject(parent) {}

namespace {

autopilot::ReviewActions::Ask askOf(const QString& collection, const QString& method, const QStringList& records,
                                    const QStringList& changes)
{
    autopilot::ReviewActions::Ask ask;
    ask.collectionUid = collection;
    ask.method = method;
    ask.recordUids = records;
    ask.changeUids = changes;
    return ask;
}

} // namespace

void VarnelDraftsActions::acceptAll(const QString& collection, const QString& method, const QStringList& records,
                                    const QStringList& changes)
{
    // m_host is a QPointer and turns null when the host is destroyed, so a late press does
    // nothing.
    if (!m_host || !m_host->barsPorts().review || collection.isEmpty())
        return;
    async::detach(m_host->barsPorts().review->acceptAll(askOf(collection, method, records, changes)), "accepting drafts");
}

void VarnelDraftsActions::decline(const QString& collection, const QString& method, const QStringList& records,
                                  const QStringList& changes, const QRectF& anchor)
{
    if (!m_host || !m_host->barsPorts().review || collection.isEmpty())
        return;
    autopilot::ReviewActions::Ask ask = askOf(collection, method, records, changes);
    // Only declining sets the anchor; accepting leaves it at its default.
    ask.anchor = anchor;
    async::detach(m_host->barsPorts().review->decline(std::move(ask)), "declining drafts");
}

} // namespace pellum::assistant
