/*
 * Runs a searchable chat list with ticks and hands the chosen rooms, or nothing on dismissal, to a
 * callback once. A search yields only ids; loadMore() then fetches their rooms page by page, and
 * publish() builds the rows from the loaded rooms and the ticks. A generation number shared by
 * searches, page loads and finish() lets late answers be recognised and dropped. The selection
 * holds whole rooms apart from the loaded ones, so ticks survive a new search.
 */
#include "features/assistant/state/VarnelRoomPickerState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/VarnelContextRow.h"

#include <QtCore/QPointer>
#include <QtCore/QtDebug>

#include <algorithm>

namespace pellum::assistant {

VarnelRoomPickerState::VarnelRoomPickerState(Ports ports, Options options,
                                             std::function<void(std::optional<std::vector<chat::ChatRoom>>)> done,
                                             QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_options(std::move(options)), m_done(std::move(done))
{
    // Checked ahead of search(), which already calls a port from within this constructor.
    requirePorts("VarnelRoomPickerState", {{"searchRoomIds", bool(m_ports.searchRoomIds)},
                                           {"fetchRoomsByIds", bool(m_ports.fetchRoomsByIds)}});
    // A room given twice is ticked once. toggle() leaves m_initialIds alone, so unticking an
    // initial room does not cost it its place at the head of later searches.
    for (const chat::ChatRoom& room : m_options.initial) {
        if (m_initialIds.contains(room.id()))
            continue;
        m_initialIds.insert(room.id());
        m_selection.push_back(room);
    }
    search();
}

VarnelRoomPickerState::~VarnelRoomPickerState() = default;

void VarnelRoomPickerState::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    search();
}

void VarnelRoomPickerState::search()
{
    // Answers asked for under an earlier number are dropped when they land. The rows shown so far
    // stay until the new ones are published; the signal below announces only the searching state.
    const int generation = ++m_generation;
    m_searching = true;
    emit rowsChanged();
    Future<std::vector<QString>> answer = m_ports.searchRoomIds(m_query.trimmed());
    // The answer can arrive after the picker is gone, so the callback checks a guarded pointer
    // before it touches any member.
    QPointer<VarnelRoomPickerState> self(this);
    answer.onComplete([self, answer, generation] {
        if (!self || generation != self->m_generation)
            return;
        if (answer.hasError()) {
            // The list keeps what it shows; the next change of the text searches again.
            qWarning().noquote() << "VARNEL: the chat picker's search failed:" << QString::fromStdString(errorText(answer.error()));
            return;
        }
        // Initially chosen rooms lead, and each group keeps the order of the answer: with b and d
        // initial, a b c d becomes b d a c.
        std::vector<QString> first;
        std::vector<QString> rest;
        for (const QString& id : answer.result())
            (self->m_initialIds.contains(id) ? first : rest).push_back(id);
        first.insert(first.end(), rest.begin(), rest.end());
        self->m_ids = std::move(first);
        self->m_offset = 0;
        self->m_loaded.clear();
        self->m_counts.clear();
        // A page of the previous search returns early when it lands and does not clear this flag.
        // Left set, it would make the loadMore() below return at once and the new list would never
        // fill.
        self->m_loading = false;
        self->loadMore();
    });
}

void VarnelRoomPickerState::loadMore()
{
    if (m_loading)
        return;
    // A search that found nothing has no page whose landing could end the searching state, so it
    // ends here and the emptied list is published.
    if (!hasMore()) {
        if (m_searching) {
            m_searching = false;
            publish();
        }
        return;
    }
    const int generation = m_generation;
    m_loading = true;
    const int end = std::min(static_cast<int>(m_ids.size()), m_offset + kPage);
    std::vector<QString> page(m_ids.begin() + m_offset, m_ids.begin() + end);
    const QSet<QString> ids(page.begin(), page.end());
    Future<std::map<QString, chat::ChatRoom>> rooms = m_ports.fetchRoomsByIds(ids);
    // Without counts, a ready empty answer stands in, so `landed` still runs twice and the page
    // completes.
    Future<QHash<QString, std::int64_t>> counts = m_options.showCounts && m_ports.fetchMessageCounts
                                                      ? m_ports.fetchMessageCounts(ids)
                                                      : Future<QHash<QString, std::int64_t>>::ready({});
    QPointer<VarnelRoomPickerState> self(this);
    // Runs when the second of the two answers is in.
    auto pending = std::make_shared<int>(2);
    const auto landed = [self, rooms, counts, page, generation, pending] {
        // The countdown comes first in the condition, so each landing is counted whatever the
        // other checks say.
        if (--*pending > 0 || !self || generation != self->m_generation)
            return;
        if (rooms.hasError() || counts.hasError()) {
            // No further page loads until the text changes.
            qWarning().noquote() << "VARNEL: a page of the chat picker failed:"
                                 << QString::fromStdString(errorText(rooms.hasError() ? rooms.error() : counts.error()));
            return;
        }
        // Advances by the ids asked for, not by the rooms found; ids without a room are passed
        // over and not requested again.
        self->m_offset += static_cast<int>(page.size());
        const QHash<QString, std::int64_t> more = counts.result();
        for (auto it = more.begin(); it != more.end(); ++it)
            self->m_counts.insert(it.key(), it.value());
        const std::map<QString, chat::ChatRoom> found = rooms.result();
        // The map is sorted by id, so walking the page instead restores the search order.
        for (const QString& id : page)
            if (const auto room = found.find(id); room != found.end())
                self->m_loaded.push_back(room->second);
        self->m_searching = false;
        self->m_loading = false;
        self->publish();
    };
    rooms.onComplete(landed);
    counts.onComplete(landed);
}

void VarnelRoomPickerState::scrolled(double position, double extent)
{
    // Loads ahead of the end: with an extent of 1000, from position 944 on.
    if (position >= extent - 56)
        loadMore();
}

void VarnelRoomPickerState::toggle(const QString& roomId)
{
    // Looks in the selection first, so a room can be unticked even when the current search has not
    // loaded it. Ticking needs the loaded room, because the selection stores the room itself; an
    // id that is not loaded changes nothing.
    const auto ticked = std::find_if(m_selection.begin(), m_selection.end(),
                                     [&](const chat::ChatRoom& room) { return room.id() == roomId; });
    if (ticked != m_selection.end()) {
        m_selection.erase(ticked);
    } else {
        const auto loaded = std::find_if(m_loaded.begin(), m_loaded.end(),
                                         [&](const chat::ChatRoom& room) { return room.id() == roomId; });
        if (loaded == m_loaded.end())
            return;
        m_selection.push_back(*loaded);
    }
    emit selectionChanged();
    // Each row carries its own tick, so the rows are rebuilt as well.
    publish();
}

std::vector<chat::ChatRoom> VarnelRoomPickerState::selection() const
{
    return m_selection;
}

QString VarnelRoomPickerState::confirmLabel() const
{
    const int count = static_cast<int>(m_selection.size());
    if (m_options.confirmLabel)
        return m_options.confirmLabel(count);
    return m_ports.texts.p(QStringLiteral("varnel.chat_scope.picker_confirm"), count);
}

void VarnelRoomPickerState::confirm()
{
    if (canConfirm())
        finish(m_selection);
}

void VarnelRoomPickerState::dismiss()
{
    finish(std::nullopt);
}

// Shared end of confirm() and dismiss(): no value means dismissed, which differs from a confirmed
// list. Calls after the first do nothing.
void VarnelRoomPickerState::finish(std::optional<std::vector<chat::ChatRoom>> result)
{
    if (!m_done)
        return;
    // Any answer still on its way lands on nothing.
    ++m_generation;
    // Emptied before the call, so a callback that confirms or dismisses again finds nothing to
    // run. The picker must outlive the callback, as closed() is emitted after it.
    const auto done = std::exchange(m_done, nullptr);
    done(std::move(result));
    emit closed();
}

double VarnelRoomPickerState::leftFor(double anchorLeft, double anchorRight, double overlayWidth, bool rightToLeft)
{
    const double left = rightToLeft ? anchorRight - kWidth : anchorLeft;
    // On an overlay narrower than kWidth + 16 both limits are 8, so the picker stays at 8 and the
    // bounds remain valid for std::clamp.
    return std::clamp(left, 8.0, std::max(8.0, overlayWidth - kWidth - 8));
}

void VarnelRoomPickerState::publish()
{
    // The port is optional, so the session may be null. Holding the shared pointer here keeps the
    // raw one valid throughout the loop.
    const std::shared_ptr<const chat::ChatModelContext> session = m_ports.modelContext ? m_ports.modelContext() : nullptr;
    QSet<QString> ticked;
    for (const chat::ChatRoom& room : m_selection)
        ticked.insert(room.id());
    QList<VarnelPickerRow> rows;
    for (const chat::ChatRoom& room : m_loaded) {
        const VarnelChatChip chip = varnelChatChipOf(room, false, m_ports.texts, session.get());
        VarnelPickerRow row{room.id(), chip.text, chip.avatarSeed, chip.avatarUrl, chip.avatarHeaders,
                            ticked.contains(room.id()), {}};
        if (m_options.showCounts) {
            // A loaded room with no entry in the counts shows zero rather than an empty line.
            const std::int64_t count = m_counts.value(room.id(), 0);
            row.secondLine = m_ports.texts.p(QStringLiteral("varnel.chat_scope.message_count"), count,
                                             {m_ports.locale.toString(qlonglong(count))});
        }
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    emit rowsChanged();
}

} // namespace pellum::assistant
