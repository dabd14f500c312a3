/*
 * Holds the one detail shown beside or over the assistant chat, a variant of a collection, a
 * record or a list of search matches, or nothing. The open and show methods build a new value and
 * hand it to set(), which replaces the old one and emits changed(); the getters then read the
 * variant and answer empty for a kind that lacks the field. Methods that open a search result or a
 * collection card report it first. leave() closes the detail before it asks the port for the
 * collection page.
 */
#include "features/assistant/state/VarnelDetailState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/RecordSearchMatchesState.h"

#include <QtCore/QDebug>

namespace pellum::assistant {

namespace {

// Joins several lambdas into one visitor. The visits below name each detail type, so a type added
// to the variant does not compile until they handle it.
template <class... Fs>
struct Overloaded : Fs...
{
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

const QString kCollectionId = QStringLiteral("collection_id");

} // namespace

VarnelDetailState::VarnelDetailState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // Drafts of a turn are followed only when both ports are given, which is why runningChanged()
    // tests m_turnDrafts. The callbacks read this object's state when called, so they see the
    // current conversation and placement.
    if (m_ports.drafts && m_ports.pendingChanges) {
        VarnelTurnDrafts::Ports turns;
        turns.drafts = m_ports.drafts;
        turns.pendingChanges = m_ports.pendingChanges;
        turns.conversationId = [this] { return optionalText(m_conversationId); };
        turns.beside = [this] { return detailsInPane(); };
        // Opened by itself: the input keeps its focus.
        turns.open = [this](const QString& collectionId) {
            set(VarnelCollectionDetail{collectionId, true, std::nullopt, std::nullopt, false}, false);
        };
        m_turnDrafts = new VarnelTurnDrafts(std::move(turns), this);
    }
}

VarnelDetailState::~VarnelDetailState() = default;

// Strings that may be empty stand for an absent value at the public methods; inside, absence is a
// nullopt, so fallbacks such as the trace in openRecord() can test for it.
std::optional<QString> VarnelDetailState::optionalText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString VarnelDetailState::kind() const
{
    if (!m_detail)
        return {};
    return std::visit(Overloaded{[](const VarnelCollectionDetail& d) {
                                     // A draft uid counts only while drafts are shown; a
                                     // collection opened by openAdded() is "collection" whatever
                                     // its uids.
                                     return !d.showDrafts ? QStringLiteral("collection")
                                            : d.draftUid  ? QStringLiteral("draft")
                                                          : QStringLiteral("drafts");
                                 },
                                 [](const VarnelRecordDetail&) { return QStringLiteral("record"); },
                                 [](const VarnelMatchesDetail&) { return QStringLiteral("matches"); }},
                      *m_detail);
}

// A collection's key holds the serial, so opening the same collection again gives a new key.
// Record and matches keys leave it out: going back from a record to its matches yields the key
// they had before.
QString VarnelDetailState::key() const
{
    if (!m_detail)
        return {};
    const QString serial = QString::number(m_serial);
    return std::visit(
        Overloaded{[&](const VarnelCollectionDetail& d) { return d.collectionId + QLatin1Char(':') + serial; },
                   [](const VarnelRecordDetail& d) { return QStringLiteral("record:") + d.recordUid; },
                   [](const VarnelMatchesDetail& d) {
                       return QStringLiteral("matches:") + QString::fromStdString(d.matches->search().id())
                           + QLatin1Char(':') + d.matches->collectionUid();
                   }},
        *m_detail);
}

QString VarnelDetailState::collectionId() const
{
    if (!m_detail)
        return {};
    return std::visit(Overloaded{[](const VarnelCollectionDetail& d) { return d.collectionId; },
                                 [](const VarnelRecordDetail& d) { return d.collectionId; },
                                 [](const VarnelMatchesDetail& d) { return d.matches->collectionUid(); }},
                      *m_detail);
}

QString VarnelDetailState::draftUid() const
{
    const auto* d = m_detail ? std::get_if<VarnelCollectionDetail>(&*m_detail) : nullptr;
    return d && d->draftUid ? *d->draftUid : QString();
}

QStringList VarnelDetailState::uids() const
{
    const auto* d = m_detail ? std::get_if<VarnelCollectionDetail>(&*m_detail) : nullptr;
    return d && d->uids ? *d->uids : QStringList();
}

// Tells an empty list from no list, since uids() returns an empty list for both.
bool VarnelDetailState::hasUids() const
{
    const auto* d = m_detail ? std::get_if<VarnelCollectionDetail>(&*m_detail) : nullptr;
    return d && d->uids;
}

bool VarnelDetailState::backToList() const
{
    const auto* d = m_detail ? std::get_if<VarnelCollectionDetail>(&*m_detail) : nullptr;
    return d && d->backToList;
}

QString VarnelDetailState::recordUid() const
{
    const auto* d = m_detail ? std::get_if<VarnelRecordDetail>(&*m_detail) : nullptr;
    return d ? d->recordUid : QString();
}

bool VarnelDetailState::hasFrom() const
{
    const auto* d = m_detail ? std::get_if<VarnelRecordDetail>(&*m_detail) : nullptr;
    return d && d->from;
}

// The detail keeps ownership. The pointer holds only as long as the matches detail, or a record
// opened from it, is kept.
RecordSearchMatchesState* VarnelDetailState::matches() const
{
    const auto* d = m_detail ? std::get_if<VarnelMatchesDetail>(&*m_detail) : nullptr;
    return d ? d->matches.get() : nullptr;
}

void VarnelDetailState::setMode(const QString& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit placementChanged();
}

void VarnelDetailState::setNarrowShell(bool narrow)
{
    if (narrow == m_narrowShell)
        return;
    m_narrowShell = narrow;
    emit placementChanged();
}

// The narrow shell matters in fullscreen only; each other mode places the detail over the chat.
QString VarnelDetailState::placement() const
{
    if (m_mode == QLatin1String("fullscreen"))
        return m_narrowShell ? QStringLiteral("sheet") : QStringLiteral("pane");
    return QStringLiteral("over");
}

void VarnelDetailState::set(std::optional<VarnelDetail> detail, bool unfocus)
{
    // Closing when nothing is open does nothing, so closeDetail() can be called at any time
    // without a signal. An equal detail set again still counts as a change.
    if (!detail && !m_detail)
        return;
    // Sent before the detail changes, so a directly connected handler still sees the old one.
    if (unfocus)
        emit unfocusRequested();
    m_detail = std::move(detail);
    // Raised before changed(), so handlers that read key() get the new serial.
    ++m_serial;
    emit changed();
}

void VarnelDetailState::showDrafts(const QString& collectionId)
{
    set(VarnelCollectionDetail{collectionId, true, std::nullopt, std::nullopt, false}, true);
}

void VarnelDetailState::showDraft(const QString& collectionId, const QString& draftUid, const QStringList& uids)
{
    set(VarnelCollectionDetail{collectionId, true, draftUid, uids, false}, false);
}

// Marks the list as reached by going back, the same value that back() builds from a single draft.
void VarnelDetailState::showDraftList(const QString& collectionId)
{
    set(VarnelCollectionDetail{collectionId, true, std::nullopt, std::nullopt, true}, false);
}

void VarnelDetailState::openAdded(const QString& collectionId, const QStringList& uids)
{
    set(VarnelCollectionDetail{collectionId, false, std::nullopt, uids, false}, true);
}

void VarnelDetailState::openRecord(const QString& collectionId, const QString& recordUid, bool fromMatches,
                                   const QString& traceId)
{
    // A copy, taken before set() replaces the detail it comes from. It shares the matches state,
    // so back() returns to the same list.
    std::optional<VarnelMatchesDetail> from;
    if (fromMatches && m_detail)
        if (const auto* matches = std::get_if<VarnelMatchesDetail>(&*m_detail))
            from = *matches;
    std::optional<QString> trace = optionalText(traceId);
    // A record opened from matches without a trace of its own is reported under the trace of those
    // matches.
    if (!trace && from)
        trace = from->traceId;
    // Must come before the set() below, which moves from away.
    report(QStringLiteral("search_record"), trace,
           {{kCollectionId, collectionId}, {QStringLiteral("from_matches"), from.has_value()}});
    set(VarnelRecordDetail{recordUid, collectionId, std::move(from)}, true);
}

void VarnelDetailState::openMatches(const dorvik::RecordSearch& search, const std::optional<QString>& traceId)
{
    report(QStringLiteral("search_more"), traceId, {{kCollectionId, search.collection().uid()}});
    // The page is shared by the pane and a record opened from it, and goes with the last.
    auto matches = std::shared_ptr<RecordSearchMatchesState>(new RecordSearchMatchesState(search, m_ports.environment),
                                                              [](RecordSearchMatchesState* state) { state->deleteLater(); });
    set(VarnelMatchesDetail{std::move(matches), traceId}, true);
}

void VarnelDetailState::openCardMatches(QObject* card, const QString& traceId)
{
    // A null object or one of another type is ignored, with no report and no change.
    if (const auto* results = qobject_cast<RecordSearchCardState*>(card))
        openMatches(results->search(), optionalText(traceId));
}

void VarnelDetailState::openReview(const QString& collectionId, const QString& traceId, bool unreviewedOnly)
{
    // The flag for unreviewed drafts goes into the report only; the list opens the same way with
    // or without it.
    report(QStringLiteral("collection_card"), optionalText(traceId),
           {{kCollectionId, collectionId}, {QStringLiteral("unreviewed_only"), unreviewedOnly}});
    // Told before the drafts appear, while the previous detail is still in place.
    if (m_ports.openingCollection)
        m_ports.openingCollection();
    showDrafts(collectionId);
}

void VarnelDetailState::openSearchCollection(const dorvik::RecordSearch& search, const std::optional<QString>& traceId)
{
    report(QStringLiteral("search_collection"), traceId, {{kCollectionId, search.collection().uid()}});
    leave(search.collection().uid(), search);
}

void VarnelDetailState::openSearchCollectionOf(QObject* card, const QString& traceId)
{
    if (const auto* results = qobject_cast<RecordSearchCardState*>(card))
        openSearchCollection(results->search(), optionalText(traceId));
}

void VarnelDetailState::openMatchesCollection()
{
    const auto* d = m_detail ? std::get_if<VarnelMatchesDetail>(&*m_detail) : nullptr;
    if (!d)
        return;
    // The copy keeps the search and trace alive: leave() clears m_detail before it passes the
    // search on, and both are handed over by reference.
    const VarnelMatchesDetail held = *d;
    openSearchCollection(held.matches->search(), held.traceId);
}

void VarnelDetailState::openCollectionPage(const QString& collectionId)
{
    // Opens the page without a search and without a report.
    leave(collectionId, std::nullopt);
}

void VarnelDetailState::openShownSearch(const dorvik::RecordSearch& search)
{
    leave(search.collection().uid(), search);
}

// The detail closes even when the port is missing or the id is empty; only the page change is left
// out then. The port's last argument is true when the assistant itself is a sheet.
void VarnelDetailState::leave(const QString& collectionId, const std::optional<dorvik::RecordSearch>& search)
{
    set(std::nullopt, false);
    if (m_ports.openCollectionPage && !collectionId.isEmpty())
        m_ports.openCollectionPage(collectionId, search, m_mode == QLatin1String("sheet"));
}

// Steps back one level: a record to the matches it came from, a single draft to its collection's
// list. Anything else closes. Returns true whenever a detail was open, closed or replaced, so
// false means there was nothing to go back from.
bool VarnelDetailState::back()
{
    if (!m_detail)
        return false;
    // The previous detail is built as a value of its own before set() overwrites the one being
    // visited.
    std::optional<VarnelDetail> previous = std::visit(
        Overloaded{[](const VarnelRecordDetail& d) -> std::optional<VarnelDetail> {
                       if (d.from)
                           return VarnelDetail(*d.from);
                       return std::nullopt;
                   },
                   [](const VarnelCollectionDetail& d) -> std::optional<VarnelDetail> {
                       if (d.showDrafts && d.draftUid)
                           return VarnelDetail(VarnelCollectionDetail{d.collectionId, true, std::nullopt, std::nullopt, true});
                       return std::nullopt;
                   },
                   [](const VarnelMatchesDetail&) -> std::optional<VarnelDetail> { return std::nullopt; }},
        *m_detail);
    set(std::move(previous), false);
    return true;
}

void VarnelDetailState::closeDetail()
{
    set(std::nullopt, false);
}

void VarnelDetailState::conversationChanged(const QString& conversationId)
{
    if (conversationId == m_conversationId)
        return;
    // Stored before closing, so handlers of changed() already see the new conversation. A repeat
    // of the same id leaves the detail open.
    m_conversationId = conversationId;
    closeDetail();
}

void VarnelDetailState::runningChanged(bool running)
{
    if (m_turnDrafts)
        m_turnDrafts->runningChanged(running);
}

void VarnelDetailState::fillStarted(const QString& conversationId, const QString& collectionId)
{
    // Opens the drafts by itself only in a pane and only for the conversation on screen; a fill
    // started elsewhere changes nothing. The input keeps its focus, as no unfocus is asked for.
    if (detailsInPane() && !conversationId.isEmpty() && conversationId == m_conversationId && !collectionId.isEmpty())
        set(VarnelCollectionDetail{collectionId, true, std::nullopt, std::nullopt, false}, false);
}

// The properties come by value, so the kind can be added to them without touching the caller's
// map. The conversation id comes from the port, not from m_conversationId, and is left out when
// that port is not set.
void VarnelDetailState::report(const QString& kind, const std::optional<QString>& traceId, QVariantMap properties)
{
    if (!m_ports.resultOpened)
        return;
    properties.insert(QStringLiteral("kind"), kind);
    m_ports.resultOpened({m_ports.conversationId ? m_ports.conversationId() : std::nullopt, traceId, kind,
                          std::move(properties)});
}

} // namespace pellum::assistant
