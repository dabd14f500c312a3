/*
 * Merges the local contact sources into one sorted list, filters it by the search text and asks
 * the bridge which phone numbers have a Matrix user. Construction starts load(), which fills
 * m_entries; runSearch() copies the matches into m_results, the rows that data() serves. Expanding
 * a contact and typing a long enough number both end in resolveLive(), whose records land in
 * m_resolvedByUid or m_newNumberResult. Opening a chat starts from those records and runs through
 * openDm(), openOrCreateDm() and createAndAwaitRoom(). Disposal sets m_disposed and moves the
 * search token on, which is how searches and requests still under way learn that their outcome is
 * no longer wanted.
 */
#include "features/chat/new_chat/ContactPickerController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/presentation/RoomTileFormat.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QVariantList>

#include <algorithm>

namespace pellum::chat {

namespace {

const QString kTel = QStringLiteral("tel");
const QString kWhatsAppNetwork = QStringLiteral("whatsapp");

// The words go out as the contact_source property of the chat events. Without a default label, a
// compiler that checks enum switches can point out a new ContactKind missing here.
std::string contactSource(ContactKind kind)
{
    switch (kind) {
    case ContactKind::phonebook: return "phonebook";
    case ContactKind::whatsApp: return "whatsapp";
    case ContactKind::workspace: return "workspace";
    }
    return "phonebook";
}

// A name of blanks counts as missing, so such a contact shows its first phone number, or its uid
// when it has none. Sorting and searching use the stored name, not this fallback.
QString pickerDisplayName(const Contact& contact)
{
    const QString name = contact.name.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    for (const auto& identifier : contact.identifiers)
        if (identifier.scheme == kTel)
            return identifier.value;
    return contact.uid;
}

// False for an empty list too, so a contact without any phone number counts as not reachable.
bool anyReachable(const std::vector<ResolvedIdentifier>& records)
{
    return std::any_of(records.begin(), records.end(), [](const ResolvedIdentifier& r) { return r.mxid.has_value(); });
}

// The value has to survive, because rows and markNotFound tell a contact's records apart by it.
ResolvedIdentifier notFoundRecord(const ResolvedIdentifier& record)
{
    return ResolvedIdentifier{std::nullopt, std::nullopt, record.network, record.value};
}

} // namespace

// m_flow takes the tracking function from m_ports, as the parameter has been moved from by then.
// This relies on m_ports being declared before m_flow in the class.
ContactPickerController::ContactPickerController(ContactPickerPorts ports, QString entryPoint, QObject* parent)
    : QAbstractListModel(parent),
      m_ports(std::move(ports)),
      m_flow(m_ports.track, "new_chat", entryPoint.toStdString())
{
    async::detach(load(), "CHAT: contact picker load");
}

ContactPickerController::~ContactPickerController()
{
    dispose();
}

// Compares with ASCII digits, so digits of other scripts are dropped. "+1 (555) 010-0123" gives
// "15550100123", the same as the number written without its plus sign; that is what lets two
// spellings match.
QString ContactPickerController::digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// Separators go first, then the whole rest must be a number: "+1 (555) 010-0123" becomes
// "+15550100123", while "555 ext 2" gives none because letters remain, and "()" gives none because
// nothing does.
std::optional<QString> ContactPickerController::bridgeNumber(const QString& value)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s\\-.()]"));
    static const QRegularExpression kNumber(QStringLiteral("^\\+?[0-9]+$"));
    QString cleaned = value;
    cleaned.remove(kSeparators);
    if (!kNumber.match(cleaned).hasMatch())
        return std::nullopt;
    return cleaned;
}

// Loading and searching.

Future<void> ContactPickerController::load()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    // The sources are read one after another into locals, and the members are set only when all
    // are in, so a disposal in between leaves them as they were. A source whose port is absent
    // stays empty.
    std::vector<Contact> phonebook;
    std::vector<Contact> whatsApp;
    std::vector<Contact> workspaceContacts;
    if (m_ports.phonebookContacts) {
        Future<std::vector<Contact>> read = m_ports.phonebookContacts();
        phonebook = co_await guarded(this, read);
        if (m_disposed)
            co_return;
    }
    if (m_ports.whatsAppContacts) {
        Future<std::vector<Contact>> read = m_ports.whatsAppContacts();
        whatsApp = co_await guarded(this, read);
        if (m_disposed)
            co_return;
    }
    if (!workspace.isEmpty() && m_ports.workspaceContacts) {
        Future<std::vector<Contact>> read = m_ports.workspaceContacts(workspace);
        workspaceContacts = co_await guarded(this, read);
        if (m_disposed)
            co_return;
    }

    // The WhatsApp contacts by the digits of their numbers; a later one wins. A number
    // without digits names nobody, so it joins nothing.
    QHash<QString, const Contact*> byDigits;
    // The map points into whatsApp, so that vector must not change or move while shadowFor is in
    // use.
    for (const auto& contact : whatsApp)
        for (const auto& identifier : contact.identifiers)
            if (identifier.scheme == kTel) {
                const QString digits = digitsOf(identifier.value);
                if (!digits.isEmpty())
                    byDigits.insert(digits, &contact);
            }
    // The first phone number with a match decides. A number without digits looks up the empty key,
    // which was never inserted. The contact is returned as a copy, since the entries outlive the
    // vector it comes from.
    const auto shadowFor = [&byDigits](const Contact& contact) -> std::optional<Contact> {
        for (const auto& identifier : contact.identifiers) {
            if (identifier.scheme != kTel)
                continue;
            const auto found = byDigits.constFind(digitsOf(identifier.value));
            if (found != byDigits.cend())
                return **found;
        }
        return std::nullopt;
    };

    std::vector<ContactEntry> entries;
    // Holds the uids of WhatsApp contacts that became the shadow of a phone-book contact, so they
    // don't get a row of their own as well. One of them may shadow several phone-book contacts.
    QSet<QString> absorbed;
    for (const auto& contact : phonebook) {
        auto shadow = shadowFor(contact);
        if (shadow)
            absorbed.insert(shadow->uid);
        entries.push_back({contact, std::move(shadow)});
    }
    for (const auto& contact : whatsApp)
        if (!absorbed.contains(contact.uid))
            entries.push_back({contact, std::nullopt});
    // Workspace contacts get a shadow too but absorb nothing: the WhatsApp contact they match
    // keeps the row it was given above.
    for (const auto& contact : workspaceContacts)
        entries.push_back({contact, shadowFor(contact)});
    // Being stable, the sort leaves equal names in source order: phone book, WhatsApp, workspace.
    // Contacts without a name compare as empty and come first.
    std::stable_sort(entries.begin(), entries.end(), [](const ContactEntry& a, const ContactEntry& b) {
        return a.contact.name.value_or(QString()).toLower() < b.contact.name.value_or(QString()).toLower();
    });

    m_entries = std::move(entries);
    // Cleared before the search, so the changed signal at the end of runSearch announces the rows
    // and the end of loading together. The search also takes in whatever was typed while loading.
    m_isLoading = false;
    runSearch();
    async::detach(loadAvatarRooms(), "CHAT: contact picker avatars");
}

Future<void> ContactPickerController::loadAvatarRooms()
{
    QSet<QString> ids;
    for (const auto& entry : m_entries) {
        // The WhatsApp side of an entry is the contact itself or else its shadow. avatarRoomFor
        // makes the same choice and must keep doing so, or it would look up rooms that were not
        // read here.
        const Contact* side = entry.contact.kind == ContactKind::whatsApp ? &entry.contact
                                                                           : (entry.shadow ? &*entry.shadow : nullptr);
        if (side && side->dmRoomId)
            ids.insert(*side->dmRoomId);
    }
    if (ids.isEmpty() || !m_ports.fetchRoomsByIds)
        co_return;
    Future<std::map<QString, ChatRoom>> read = m_ports.fetchRoomsByIds(std::move(ids));
    std::map<QString, ChatRoom> rooms = co_await guarded(this, read);
    if (m_disposed)
        co_return;
    m_avatarRooms = std::move(rooms);
    // The rows are those of the current search, which may have changed during the read. With none,
    // the last index would be row -1, hence the check.
    if (!m_results.empty())
        emit dataChanged(index(0), index(resultCount() - 1), {AvatarUrlRole, AvatarHeadersRole});
    emit changed();
}

// Gives none until loadAvatarRooms has stored its rooms, and later for a chat whose room was not
// among them.
std::optional<ChatRoom> ContactPickerController::avatarRoomFor(const Contact& contact,
                                                               const std::optional<Contact>& shadow) const
{
    const Contact* side = contact.kind == ContactKind::whatsApp ? &contact : (shadow ? &*shadow : nullptr);
    if (!side || !side->dmRoomId)
        return std::nullopt;
    const auto found = m_avatarRooms.find(*side->dmRoomId);
    if (found == m_avatarRooms.end())
        return std::nullopt;
    return found->second;
}

// The text is stored and announced even after disposal; only the search is left out then.
void ContactPickerController::setQuery(const QString& text)
{
    if (text == m_query)
        return;
    m_query = text;
    emit queryChanged();
    if (m_disposed)
        return;
    // Each edit makes the earlier timers stale. With "an" typed at 0 ms and "ann" at 100 ms, the
    // timer at 250 ms finds a newer token and does nothing, and the one at 350 ms searches. The
    // QPointer covers a timer that fires after the controller is gone.
    const std::uint64_t token = ++m_searchToken;
    QPointer<ContactPickerController> self(this);
    async::delay(kSearchDelay).onComplete([self, token] {
        if (self && !self->m_disposed && token == self->m_searchToken)
            self->runSearch();
    });
    emit changed();
}

void ContactPickerController::clear()
{
    // Drops the timer of an earlier edit, as the search below already runs at once.
    ++m_searchToken;
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    if (!m_disposed)
        runSearch();
}

// An entry matches by its name or, failing that, by the digits of an identifier: "555-01" becomes
// "55501" and finds "+1 555 0100". The digit test needs at least one digit in the query, because
// every string contains the empty one and a search for letters would match any contact with an
// identifier.
void ContactPickerController::runSearch()
{
    const QString query = m_query.trimmed();
    const QString lower = query.toLower();
    const QString digits = digitsOf(query);
    std::vector<ContactEntry> results;
    for (const auto& entry : m_entries) {
        bool matches = query.isEmpty() || entry.contact.name.value_or(QString()).toLower().contains(lower);
        if (!matches && !digits.isEmpty())
            matches = std::any_of(entry.contact.identifiers.begin(), entry.contact.identifiers.end(),
                                  [&digits](const ContactIdentifier& id) { return digitsOf(id.value).contains(digits); });
        if (matches)
            results.push_back(entry);
    }
    setResults(std::move(results));
    // Counts digits, not characters: "555 010" has six and starts no check, "555 0100" has seven
    // and does. As the trimmed text is compared, a trailing blank asks nothing again. The old
    // result is dropped at once so that it is not shown for the new number.
    if (digits.size() >= kTypedNumberDigits) {
        if (m_typedNumber != query) {
            m_typedNumber = query;
            m_newNumberResult.reset();
            async::detach(checkNewNumber(query), "CHAT: typed number check");
        }
    } else {
        m_typedNumber.reset();
        m_newNumberResult.reset();
        // A check still running will find its number outdated and return without touching this
        // flag, so it has to be cleared here.
        m_isCheckingNumber = false;
    }
    emit changed();
}

// The rows may differ anywhere in the list, so the model is reset as a whole. m_results may change
// only between the two calls, or views would hold indexes that no longer fit.
void ContactPickerController::setResults(std::vector<ContactEntry> results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

// Looks in m_entries, not in the results, so a contact the search has filtered out is still found.
// The copy lets a coroutine keep the entry across its waits.
std::optional<ContactEntry> ContactPickerController::entryWithUid(const QString& uid) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&uid](const ContactEntry& entry) { return entry.contact.uid == uid; });
    if (found == m_entries.end())
        return std::nullopt;
    return *found;
}

// Asking the bridge.

Future<void> ContactPickerController::checkNewNumber(QString number)
{
    // The number is taken by value because the coroutine compares it after the wait, when the
    // caller's string may be gone.
    m_isCheckingNumber = true;
    emit changed();
    Future<ResolvedIdentifier> resolving = resolveLive(number);
    ResolvedIdentifier outcome = co_await guarded(this, resolving);
    // An outdated check also leaves m_isCheckingNumber alone: the flag belongs to the newer check
    // by then, or runSearch has cleared it.
    if (m_disposed || m_typedNumber != number)
        co_return;
    m_newNumberResult = std::move(outcome);
    m_isCheckingNumber = false;
    emit changed();
}

// Tries the networks in order and returns the first answer that has a Matrix user id. The record
// carries the value as it was given, not the cleaned number, so callers can match it to their row.
Future<ResolvedIdentifier> ContactPickerController::resolveLive(QString value)
{
    ResolvedIdentifier notFound{std::nullopt, std::nullopt, kWhatsAppNetwork, value};
    const auto number = bridgeNumber(value);
    if (!number || !m_ports.networks)
        co_return notFound;
    // A copy: nothing of the controller is touched once a request is out.
    const std::vector<PickerNetwork> networks = m_ports.networks();
    for (const auto& network : networks) {
        if (!network.hasAccounts || !network.resolveIdentifier)
            continue;
        std::optional<PickerBridgeAnswer> answer;
        // The try sits inside the loop so that a failing network leaves the answer empty and the
        // next one is still asked. To the caller, a failure everywhere looks the same as not
        // found.
        try {
            Future<PickerBridgeAnswer> asked = network.resolveIdentifier(*number);
            answer = co_await asked;
        } catch (...) {
            qCDebug(lcChatScreens).noquote()
                << logging::text("CHAT: CHAT: a number could not be resolved on " + network.id.toStdString());
        }
        if (answer && answer->mxid)
            co_return ResolvedIdentifier{answer->dmRoomId, answer->mxid, kWhatsAppNetwork, value};
    }
    co_return notFound;
}

// Returns one record per distinct number, the contact's own first, then those only its shadow has.
// With "+1 555 0100" and "+1 555 0199" in the phone book and a shadow holding "15550100", the
// first is answered from the shadow and just the second goes to resolveLive.
Future<std::vector<ResolvedIdentifier>> ContactPickerController::resolveContact(ContactEntry entry)
{
    const Contact* side = entry.contact.kind == ContactKind::whatsApp ? &entry.contact
                                                                       : (entry.shadow ? &*entry.shadow : nullptr);
    QSet<QString> known;
    if (side)
        for (const auto& identifier : side->identifiers)
            if (identifier.scheme == kTel)
                known.insert(digitsOf(identifier.value));
    std::vector<QString> numbers;
    QSet<QString> seen;
    const auto gather = [&numbers, &seen](const Contact& contact) {
        for (const auto& identifier : contact.identifiers) {
            if (identifier.scheme != kTel)
                continue;
            const QString digits = digitsOf(identifier.value);
            // Numbers with equal digits are listed once, in the spelling met first, which is the
            // contact's own rather than the shadow's.
            if (seen.contains(digits))
                continue;
            seen.insert(digits);
            numbers.push_back(identifier.value);
        }
    };
    gather(entry.contact);
    if (entry.shadow)
        gather(*entry.shadow);

    std::vector<ResolvedIdentifier> records;
    bool asked = false;
    for (const auto& number : numbers) {
        const QString digits = digitsOf(number);
        // Known numbers take their room and user id from the local WhatsApp contact, without a
        // request. side can't be null here, as known is filled only from it.
        if (!digits.isEmpty() && known.contains(digits)) {
            records.push_back({side->dmRoomId, side->mxid, kWhatsAppNetwork, number});
            continue;
        }
        // Only numbers fit for the bridge count towards the gap. With one known number followed by
        // two others, there is a single 400 ms wait, before the last.
        const bool willAsk = bridgeNumber(number).has_value();
        if (willAsk && asked) {
            Future<void> wait = async::delay(kBridgeGap);
            co_await guarded(this, wait);
            if (m_disposed)
                co_return records;
        }
        Future<ResolvedIdentifier> resolving = resolveLive(number);
        records.push_back(co_await guarded(this, resolving));
        // The shorter list goes no further, as toggleExpanded drops it once disposed.
        if (m_disposed)
            co_return records;
        asked = asked || willAsk;
    }
    co_return records;
}

// Returns a copy, so the caller can keep the network while it waits for the bridge, independent of
// the list it came from.
std::optional<PickerNetwork> ContactPickerController::networkNamed(const QString& id) const
{
    if (!m_ports.networks)
        return std::nullopt;
    for (auto& network : m_ports.networks())
        if (network.id == id)
            return network;
    return std::nullopt;
}

// Expanding.

Future<void> ContactPickerController::toggleExpanded(QString uid)
{
    if (m_disposed)
        co_return;
    if (m_expandedUid == uid) {
        m_expandedUid.reset();
        notifyRowsOf(uid, {ExpandedRole});
        emit changed();
        co_return;
    }
    // Kept so that the row just collapsed can be announced as well. Both notices follow the change
    // of m_expandedUid, because views answer them by reading it through data().
    const std::optional<QString> previous = m_expandedUid;
    m_expandedUid = uid;
    if (previous)
        notifyRowsOf(*previous, {ExpandedRole});
    notifyRowsOf(uid, {ExpandedRole});
    emit changed();
    // Numbers resolved earlier are shown again without asking the bridge.
    if (m_resolvedByUid.contains(uid))
        co_return;
    const auto entry = entryWithUid(uid);
    if (!entry)
        co_return;
    m_isResolving = true;
    emit changed();
    Future<std::vector<ResolvedIdentifier>> resolving = resolveContact(*entry);
    std::vector<ResolvedIdentifier> records = co_await guarded(this, resolving);
    if (m_disposed)
        co_return;
    if (!anyReachable(records))
        ++m_notOnWhatsappCount;
    // Stored under the uid even when another contact has been expanded meanwhile, so the answer is
    // there when this one is opened again.
    m_resolvedByUid[uid] = std::move(records);
    ++m_contactsExpanded;
    m_isResolving = false;
    notifyRowsOf(uid, {IdentifiersRole, ResolvedRole});
    emit changed();
}

void ContactPickerController::toggle(const QString& uid)
{
    async::detach(toggleExpanded(uid), "CHAT: contact expansion");
}

// None means not resolved yet; an empty list means resolved, but without any phone number.
std::optional<std::vector<ResolvedIdentifier>> ContactPickerController::identifiersFor(const QString& uid) const
{
    const auto found = m_resolvedByUid.find(uid);
    if (found == m_resolvedByUid.end())
        return std::nullopt;
    return found->second;
}

// Stopping at the first match is enough, since resolveContact lists no number twice. Without a
// user id the row turns unreachable, and openIdentifier ignores it from then on.
void ContactPickerController::markNotFound(const QString& uid, const QString& value)
{
    const auto found = m_resolvedByUid.find(uid);
    if (found == m_resolvedByUid.end())
        return;
    for (auto& record : found->second)
        if (record.value == value) {
            record = notFoundRecord(record);
            break;
        }
    notifyRowsOf(uid, {IdentifiersRole});
    emit changed();
}

void ContactPickerController::markNewNumberNotFound()
{
    if (!m_newNumberResult)
        return;
    m_newNumberResult = notFoundRecord(*m_newNumberResult);
    emit changed();
}

// Opening a chat.

Future<std::optional<ChatRoom>> ContactPickerController::openOrCreateDm(ResolvedIdentifier identifier,
                                                                         std::optional<ContactEntry> entry)
{
    // An unreachable number ends here, before any event is tracked or any row shown as busy.
    if (!identifier.mxid)
        co_return std::nullopt;
    Properties properties{{"method", entry ? "contact" : "typed_number"}};
    if (entry)
        properties.set("contact_source", contactSource(entry->contact.kind));
    properties.merge({{"network", identifier.network}, {"is_existing", identifier.dmRoomId.has_value()}});
    const auto trackEvent = m_ports.track;
    // Marks the matching row as busy and makes openIdentifier and openTypedNumber ignore a second
    // request for the same value.
    m_openingValue = identifier.value;
    notifyIdentifierRows();
    emit changed();

    std::optional<ChatRoom> room;
    std::exception_ptr failure;
    try {
        Future<std::optional<ChatRoom>> opening = createAndAwaitRoom(identifier, properties);
        room = co_await guarded(this, opening);
    } catch (...) {
        // The exception is held back so that the busy mark is cleared and announced before it goes
        // on to the caller.
        failure = std::current_exception();
    }
    // Only exceptions are tracked here; createAndAwaitRoom tracks "not_created" and "timeout"
    // itself, so those are not reported twice.
    if (failure && trackEvent) {
        Properties failed = properties;
        failed.set("reason", "error");
        trackEvent(analytics::AnalyticsEvent::chatStartFailed, failed);
    }
    m_openingValue.reset();
    notifyIdentifierRows();
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return room;
}

Future<std::optional<ChatRoom>> ContactPickerController::createAndAwaitRoom(ResolvedIdentifier identifier,
                                                                             Properties properties)
{
    // A known room skips the bridge and goes straight to the wait for the local store.
    std::optional<QString> roomId = identifier.dmRoomId;
    if (!roomId) {
        const auto network = networkNamed(identifier.network);
        const auto number = bridgeNumber(identifier.value);
        if (!network || !network->createDirectMessage || !number)
            co_return std::nullopt;
        Future<PickerBridgeAnswer> creating = network->createDirectMessage(*number);
        const PickerBridgeAnswer answer = co_await guarded(this, creating);
        if (m_disposed)
            co_return std::nullopt;
        roomId = answer.dmRoomId;
    }
    if (!roomId || roomId->isEmpty()) {
        properties.set("reason", "not_created");
        track(analytics::AnalyticsEvent::chatStartFailed, properties);
        co_return std::nullopt;
    }
    // The room of a chat the bridge just made reaches the local store through sync.
    for (int poll = 0; poll < kRoomPolls; ++poll) {
        std::map<QString, ChatRoom> rooms;
        if (m_ports.fetchRoomsByIds) {
            Future<std::map<QString, ChatRoom>> read = m_ports.fetchRoomsByIds(QSet<QString>{*roomId});
            rooms = co_await guarded(this, read);
            if (m_disposed)
                co_return std::nullopt;
        }
        const auto found = rooms.find(*roomId);
        if (found != rooms.end()) {
            // The flow is completed as soon as the room is found, ahead of the roomOpened signal
            // that openDm emits.
            m_flow.complete();
            track(analytics::AnalyticsEvent::chatStarted, properties);
            if (m_ports.openingChat)
                m_ports.openingChat(QStringLiteral("new_chat"));
            co_return found->second;
        }
        Future<void> wait = async::delay(kRoomPollGap);
        co_await guarded(this, wait);
        if (m_disposed)
            co_return std::nullopt;
    }
    properties.set("reason", "timeout");
    track(analytics::AnalyticsEvent::chatStartFailed, properties);
    co_return std::nullopt;
}

Future<void> ContactPickerController::openDm(ResolvedIdentifier identifier, std::optional<ContactEntry> entry)
{
    // These are taken before the first wait and before the arguments are moved away. The failure
    // branch below uses only such locals, so it can report an error after disposal without reading
    // a member.
    const auto reportError = m_ports.reportError;
    const QString uid = entry ? entry->contact.uid : QString();
    const QString value = identifier.value;
    std::optional<ChatRoom> room;
    std::exception_ptr failure;
    try {
        Future<std::optional<ChatRoom>> opening = openOrCreateDm(std::move(identifier), std::move(entry));
        room = co_await guarded(this, opening);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is the program's to report, shown or not; it never ends the program.
    if (failure) {
        if (reportError)
            reportError(failure);
        else
            qCCritical(lcChatScreens).noquote() << logging::text("CHAT: the chat could not be opened", failure);
        co_return;
    }
    if (m_disposed)
        co_return;
    // Having no room includes the timeout, so such a number is also shown as not found. An empty
    // uid stands for the typed number, which has no contact row.
    if (room)
        emit roomOpened(room->id());
    else if (uid.isEmpty())
        markNewNumberNotFound();
    else
        markNotFound(uid, value);
}

void ContactPickerController::openIdentifier(const QString& uid, const QString& value)
{
    const auto records = identifiersFor(uid);
    // Ignores a number that is already being opened and a contact whose numbers are not resolved
    // yet.
    if (!records || m_disposed || m_openingValue == value)
        return;
    const auto record = std::find_if(records->begin(), records->end(),
                                     [&value](const ResolvedIdentifier& r) { return r.value == value; });
    if (record == records->end() || !record->mxid)
        return;
    async::detach(openDm(*record, entryWithUid(uid)), "CHAT: open a chat");
}

// Passing no entry is what makes the events say "typed_number" and sends a missing room to
// markNewNumberNotFound.
void ContactPickerController::openTypedNumber()
{
    if (m_disposed || !m_newNumberResult || !m_newNumberResult->mxid || m_openingValue == m_newNumberResult->value)
        return;
    async::detach(openDm(*m_newNumberResult, std::nullopt), "CHAT: open a chat");
}

void ContactPickerController::dispose()
{
    // The destructor calls this too, so an explicit call followed by destruction ends the flow
    // just once.
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_searchToken;
    // A typed number found unreachable adds one to the contacts counted so: two such contacts and
    // one such number report 3. A check that is still running has no result and adds nothing.
    const bool typedNotFound = m_newNumberResult && !m_newNumberResult->mxid;
    m_flow.cancel({{"contacts_expanded", m_contactsExpanded},
                   {"not_on_whatsapp_count", m_notOnWhatsappCount + (typedNotFound ? 1 : 0)},
                   {"has_typed_number", m_typedNumber.has_value()}});
}

void ContactPickerController::track(analytics::AnalyticsEvent event, const Properties& properties) const
{
    if (m_ports.track)
        m_ports.track(event, properties);
}

// The list model.

int ContactPickerController::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which would be one of its rows, has no children.
    return parent.isValid() ? 0 : resultCount();
}

QVariant ContactPickerController::data(const QModelIndex& index, int role) const
{
    // Guards the vector access below: an index that is invalid, out of range or from another model
    // gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactEntry& entry = m_results[static_cast<std::size_t>(index.row())];
    const QString& uid = entry.contact.uid;
    switch (role) {
    case UidRole: return uid;
    case DisplayNameRole:
    case AvatarKeyRole: return pickerDisplayName(entry.contact);
    case AvatarUrlRole:
    case AvatarHeadersRole: {
        const auto room = avatarRoomFor(entry.contact, entry.shadow);
        // The context is asked for only when there is a room to draw the avatar from.
        const auto context = room && m_ports.modelContext ? m_ports.modelContext() : nullptr;
        const auto download = room ? room->displayAvatarUri(contextOrEmpty(context)) : std::nullopt;
        if (role == AvatarUrlRole)
            return RoomTileFormat::avatarUrl(download);
        return RoomTileFormat::avatarHeaders(download);
    }
    // An unset optional equals no string, so with nothing expanded this is false even for an empty
    // uid.
    case ExpandedRole: return m_expandedUid == uid;
    case ResolvedRole: return m_resolvedByUid.contains(uid);
    // Empty both before resolving and for a contact without numbers; ResolvedRole tells the two
    // apart.
    case IdentifiersRole: {
        QVariantList rows;
        if (const auto records = identifiersFor(uid))
            for (const auto& record : *records)
                rows.append(QVariantMap{{QStringLiteral("value"), record.value},
                                        {QStringLiteral("reachable"), record.mxid.has_value()},
                                        {QStringLiteral("busy"), m_openingValue == record.value}});
        return rows;
    }
    default: return {};
    }
}

// Delegates in QML bind to these names, so renaming one here needs the same change there.
QHash<int, QByteArray> ContactPickerController::roleNames() const
{
    return {{UidRole, "uid"},
            {DisplayNameRole, "displayName"},
            {AvatarKeyRole, "avatarKey"},
            {AvatarUrlRole, "avatarUrl"},
            {AvatarHeadersRole, "avatarHeaders"},
            {ExpandedRole, "expanded"},
            {IdentifiersRole, "identifiers"},
            {ResolvedRole, "resolved"}};
}

QVariantMap ContactPickerController::newNumberRow() const
{
    // The other fields depend on this flag, which keeps them from reading an absent result and
    // shows no record while a check is running.
    const bool hasRecord = !m_isCheckingNumber && m_newNumberResult.has_value();
    return {{QStringLiteral("hasRecord"), hasRecord},
            {QStringLiteral("value"), hasRecord ? m_newNumberResult->value : QString()},
            {QStringLiteral("reachable"), hasRecord && m_newNumberResult->mxid.has_value()},
            {QStringLiteral("busy"), hasRecord && m_openingValue == m_newNumberResult->value}};
}

// Goes through all rows instead of stopping at the first match. A contact outside the current
// results gets no signal and needs none, as data() reads the state afresh when its row returns.
void ContactPickerController::notifyRowsOf(const QString& uid, const QList<int>& roles)
{
    for (int row = 0; row < resultCount(); ++row)
        if (m_results[static_cast<std::size_t>(row)].contact.uid == uid)
            emit dataChanged(index(row), index(row), roles);
}

// The busy flag is part of each number's map inside IdentifiersRole, so a change of m_openingValue
// has to refresh that role for the expanded contact.
void ContactPickerController::notifyIdentifierRows()
{
    if (m_expandedUid)
        notifyRowsOf(*m_expandedUid, {IdentifiersRole});
}

} // namespace pellum::chat
