/*
 * Decides when each running history import ends, and reports it. Room updates, unlinked accounts,
 * a return to online and the timer each produce a new list for apply(), which drops ended imports,
 * announces and stores the rest and rearms the timer. ChatImport holds the timing rules as
 * functions of a given time, so loading, timer checks and updates share them. Coroutines may
 * overlap at each co_await, so they look at m_imports again after resuming.
 */
#include "services/chat/import/ChatImports.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/data/repository/Bridges.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>

namespace pellum::chat {

namespace {

const std::string kCallbackKey = "chat_imports";
constexpr std::int64_t kCheckDelayMs = 1000;

//! A stored time: the same instant whatever the local zone, held in local time.
std::optional<QDateTime> parseTime(const QJsonValue& value)
{
    // A missing key turns into an empty text here, which fails to parse and so gives nullopt.
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

// JSON numbers arrive as doubles, so only whole ones are accepted: 12.0 gives 12, while 12.5 is
// cut to 12, differs from the original and gives nullopt.
std::optional<std::int64_t> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != static_cast<double>(static_cast<std::int64_t>(d)))
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

} // namespace

QString chatImportEndText(ChatImportEnd end)
{
    switch (end) {
    case ChatImportEnd::limit: return QStringLiteral("limit");
    case ChatImportEnd::quiet: return QStringLiteral("quiet_period");
    case ChatImportEnd::nothingCame: return QStringLiteral("no_rooms");
    case ChatImportEnd::cap: return QStringLiteral("time_cap");
    case ChatImportEnd::unlinked: return QStringLiteral("unlinked");
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, which
    // lets compilers warn when a new enumerator lacks a case.
    return QStringLiteral("unlinked");
}

// Values are filled in by position, so the order must match the members of ChatImport. Both counts
// start at chats, which makes the number of new chats zero, and the quiet window starts at the
// moment of linking.
ChatImport ChatImport::linked(QString key, std::int64_t chats, QDateTime now)
{
    return {std::move(key), now, chats, chats, now, false};
}

// The two times and two counts are required, and one bad value rejects the entire entry.
std::optional<ChatImport> ChatImport::fromJson(const QString& key, const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto linkedAt = parseTime(o.value(QLatin1String("linked_at")));
    const auto quietFrom = parseTime(o.value(QLatin1String("quiet_from")));
    const auto chatsAtLink = integerOf(o.value(QLatin1String("chats_at_link")));
    const auto highestChats = integerOf(o.value(QLatin1String("highest_chats")));
    if (!linkedAt || !quietFrom || !chatsAtLink || !highestChats)
        return std::nullopt;
    // Optional, unlike the others: a missing or non-boolean value reads as false.
    const QJsonValue saw = o.value(QLatin1String("saw_new_chat"));
    return ChatImport{key, *linkedAt, *chatsAtLink, *highestChats, *quietFrom, saw.isBool() && saw.toBool()};
}

// The key is left out because apply() uses it as the name of the entry. Milliseconds are kept so
// that linkedAt reads back as the same instant, as onRoomsChanged() tells imports of one account
// apart by it.
QJsonObject ChatImport::toJson() const
{
    return {{QStringLiteral("linked_at"), linkedAt.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("chats_at_link"), static_cast<qint64>(chatsAtLink)},
            {QStringLiteral("highest_chats"), static_cast<qint64>(highestChats)},
            {QStringLiteral("quiet_from"), quietFrom.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("saw_new_chat"), sawNewChat}};
}

// The first chat also shortens the window. An account linked at 12:00 with no chats would end at
// 12:15, but if its first chat comes at 12:02 the import ends at 12:07 unless more follow.
std::int64_t ChatImport::quietWindowSeconds() const
{
    return sawNewChat || chatsAtLink > 0 ? 300 : 900;
}

// The order of the tests sets which reason is reported when several apply: limit, then cap, then
// quiet. With 12 chats at linking the limit is reached at 112, and the cap applies from exactly
// 1800 s on.
std::optional<ChatImportEnd> ChatImport::endAt(const QDateTime& now) const
{
    if (highestChats - chatsAtLink >= kChatLimit)
        return ChatImportEnd::limit;
    if (now >= linkedAt.addSecs(kTimeCapSeconds))
        return ChatImportEnd::cap;
    if (now < quietFrom.addSecs(quietWindowSeconds()))
        return std::nullopt;
    // Same condition as in quietWindowSeconds(), so nothingCame is only given after the long
    // window. Change both together.
    return sawNewChat || chatsAtLink > 0 ? ChatImportEnd::quiet : ChatImportEnd::nothingCame;
}

// The earliest moment at which time alone can end the import. With the link at 12:00 and the last
// new chat at 12:28, the quiet window would run to 12:33, so the cap at 12:30 is returned. The
// chat limit needs no time here, since it is reached only through a new count.
QDateTime ChatImport::nextCheck(bool quietCounts) const
{
    const QDateTime cap = linkedAt.addSecs(kTimeCapSeconds);
    if (!quietCounts)
        return cap;
    const QDateTime quietEnd = quietFrom.addSecs(quietWindowSeconds());
    return quietEnd < cap ? quietEnd : cap;
}

ChatImports::ChatImports(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ChatImports::~ChatImports()
{
    stop();
}

QDateTime ChatImports::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

bool ChatImports::isImporting(const QString& accountId) const
{
    return std::any_of(m_imports.begin(), m_imports.end(), [&](const ChatImport& i) { return i.key == accountId; });
}

std::vector<ChatBridge> ChatImports::importing(const Bridges& bridges) const
{
    std::vector<ChatBridge> out;
    for (const auto& account : bridges.linked())
        if (isImporting(account.id))
            out.push_back(account);
    return out;
}

// No stored text, unreadable JSON or a document that is not an object all give an empty list,
// while a malformed entry is skipped on its own.
std::vector<ChatImport> ChatImports::readStored()
{
    const auto text = m_deps.readStored ? m_deps.readStored() : std::nullopt;
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCCritical(lcChatImport).noquote()
            << logging::text("CHAT IMPORTS: reading saved imports failed", error.errorString().toStdString());
        return {};
    }
    if (!doc.isObject())
        return {};
    std::vector<ChatImport> out;
    const QJsonObject all = doc.object();
    const QDateTime at = now();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const auto entry = ChatImport::fromJson(it.key(), it.value());
        // Imports that ended while the program was closed go without an event.
        if (entry && !entry->endAt(at))
            out.push_back(*entry);
    }
    return out;
}

void ChatImports::start()
{
    if (m_started)
        return;
    m_started = true;
    auto kept = readStored();
    // The offline state must be known before apply() runs below, because it decides whether an
    // elapsed quiet window ends an import.
    m_offlineSince.reset();
    if (m_deps.network && !m_deps.network->isConnected())
        m_offlineSince = now();
    // The two callbacks below are held outside this object and may outlive it, so they check a
    // QPointer. The network connection has this as its context object, and Qt drops it on
    // destruction.
    const QPointer<ChatImports> self(this);
    // The ids passed in are ignored: every update recounts all running imports.
    if (m_deps.setRoomsCallback)
        m_deps.setRoomsCallback(kCallbackKey, [self](const QStringList&) {
            if (!self)
                return;
            async::detach(self->onRoomsChanged(), "CHAT IMPORTS: rooms update");
        });
    if (Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr)
        m_bridgesListener = bridges->addListener([self] {
            if (self)
                self->onBridgesChanged();
        });
    if (m_deps.network)
        m_networkSubscription = QObject::connect(m_deps.network, &network::NetworkUtils::connectionChanged, this,
                                                 [this](bool online) { onNetwork(online); });
    // Also writes the list back, which removes stored entries that readStored() left out.
    apply(std::move(kept));
}

// The stored text is not touched, so a later start() can take the imports up again. May be called
// repeatedly, and the destructor relies on that.
void ChatImports::stop()
{
    // Scheduled callbacks are not cancelled. Without a matching id in m_timer they return without
    // doing anything.
    m_timer.reset();
    if (m_networkSubscription) {
        QObject::disconnect(*m_networkSubscription);
        m_networkSubscription.reset();
    }
    // The callback key is a shared constant, so an object that was never started must not dispose
    // of a registration it did not make.
    if (m_started) {
        if (m_deps.disposeRoomsCallback)
            m_deps.disposeRoomsCallback(kCallbackKey);
        if (m_bridgesListener) {
            if (Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr)
                bridges->removeListener(*m_bridgesListener);
        }
    }
    m_bridgesListener.reset();
    m_started = false;
    if (!m_imports.empty()) {
        m_imports.clear();
        emit importsChanged();
    }
}

// The account is taken by value because the coroutine suspends, and a reference could dangle by
// the time it resumes.
Future<void> ChatImports::begin(ChatBridge account)
{
    Future<std::int64_t> counted = m_deps.countChats(account.id);
    const std::int64_t chats = co_await guarded(this, counted);
    // Copied after the wait, so that changes made to m_imports during counting are kept. If
    // counting throws, nothing has changed yet.
    auto list = m_imports;
    std::erase_if(list, [&](const ChatImport& i) { return i.key == account.id; });
    list.push_back(ChatImport::linked(account.id, chats, now()));
    apply(std::move(list));
}

// Takes the full new list, not a change to the present one: an import left out of it disappears
// without an end event.
void ChatImports::apply(std::vector<ChatImport> list)
{
    const QDateTime at = now();
    std::vector<ChatImport> kept;
    for (const auto& import : list) {
        const auto reason = import.endAt(at);
        // While offline, silence says nothing about the import, so both quiet reasons are held
        // back. The limit and the cap still end it.
        const bool suspended =
            m_offlineSince && reason && (*reason == ChatImportEnd::quiet || *reason == ChatImportEnd::nothingCame);
        if (!reason || suspended)
            kept.push_back(import);
        else
            end(import, *reason);
    }
    m_imports = std::move(kept);
    emit importsChanged();
    // The whole object is rewritten each time, and an empty list is stored as {}.
    QJsonObject stored;
    for (const auto& import : m_imports)
        stored.insert(import.key, import.toJson());
    if (m_deps.writeStored)
        m_deps.writeStored(QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    schedule();
}

// One timer serves all imports, set for the earliest due moment. Each call replaces the previous
// timer.
void ChatImports::schedule()
{
    m_timer.reset();
    if (m_imports.empty())
        return;
    // Must agree with the suspension in apply(). If quiet windows counted while offline, an
    // elapsed one would be kept there and scheduled again with no delay, over and over.
    const bool quietCounts = !m_offlineSince.has_value();
    QDateTime earliest = m_imports.front().nextCheck(quietCounts);
    for (const auto& import : m_imports)
        earliest = std::min(earliest, import.nextCheck(quietCounts));
    const std::int64_t untilDue = now().msecsTo(earliest);
    // The extra second lets the check run past the due moment: 5000 ms left gives a delay of 6000
    // ms, and a moment already past gives 0.
    const std::int64_t delay = untilDue <= 0 ? 0 : untilDue + kCheckDelayMs;
    // A fresh id per timer lets the callback recognise that a later schedule() or stop() has
    // replaced it.
    const auto id = ++m_nextTimer;
    m_timer = id;
    async::Clock::schedule(async::Clock::Duration(delay), [self = QPointer<ChatImports>(this), id] {
        if (!self || self->m_timer != id)
            return;
        self->m_timer.reset();
        self->apply(self->m_imports);
    });
}

void ChatImports::track(analytics::AnalyticsEvent event, const ChatImport& import,
                        const analytics::AnalyticsProperties& properties)
{
    if (!m_deps.track)
        return;
    analytics::AnalyticsProperties sent;
    // Searches all accounts, not just linked ones, since an import may end because its account is
    // no longer linked. If none matches, the event goes without a network.
    if (Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr) {
        for (const auto& account : bridges->all())
            if (account.id == import.key) {
                sent.set("network", account.network);
                break;
            }
    }
    sent.set("is_relink", import.chatsAtLink > 0);
    sent.merge(properties);
    m_deps.track(event, sent);
}

// Only logs and reports. Taking the import out of the list is up to the caller.
void ChatImports::end(const ChatImport& import, ChatImportEnd reason)
{
    const std::int64_t fresh = import.highestChats - import.chatsAtLink;
    qCInfo(lcChatImport).noquote() << logging::text("CHAT IMPORTS: " + import.key.toStdString() + " done ("
                                                    + chatImportEndText(reason).toStdString() + ", "
                                                    + std::to_string(fresh) + " new chats)");
    track(analytics::AnalyticsEvent::chatNetworkSyncCompleted, import,
          {{"duration_ms", static_cast<long long>(import.linkedAt.msecsTo(now()))},
           {"room_count", static_cast<long long>(import.highestChats)},
           {"new_room_count", static_cast<long long>(fresh)},
           {"completed_by", chatImportEndText(reason)}});
}

Future<void> ChatImports::onRoomsChanged()
{
    if (m_imports.empty())
        co_return;
    // Taken before counting, so the quiet window restarts at the update itself and not when a slow
    // count returns.
    const QDateTime at = now();
    // Loops over a copy, because m_imports may be replaced during the wait and its iterators would
    // become invalid.
    const auto counting = m_imports;
    std::vector<ChatImport> updated;
    for (const auto& import : counting) {
        // Caught per import, so one failed count does not keep the others from being updated.
        try {
            Future<std::int64_t> counted = m_deps.countChats(import.key);
            const std::int64_t chats = co_await guarded(this, counted);
            // Counts of several updates run at once: compare with the import as it is now,
            // so that the first chat is reported once and a count never goes back.
            const auto live = std::find_if(m_imports.begin(), m_imports.end(), [&](const ChatImport& i) {
                // The key alone is not enough: begin() may have replaced the import under the same
                // key, and linkedAt tells the two apart.
                return i.key == import.key && i.linkedAt == import.linkedAt;
            });
            // Only a new maximum counts as progress. With 15 as the highest, a count of 15 or 14
            // leaves the quiet window running, while 16 restarts it.
            if (live == m_imports.end() || chats <= live->highestChats)
                continue;
            ChatImport copy = *live;
            copy.highestChats = chats;
            copy.quietFrom = at;
            copy.sawNewChat = true;
            // Reads the flag of the live entry, so this must come before that entry is overwritten
            // below.
            if (!live->sawNewChat)
                track(analytics::AnalyticsEvent::chatNetworkFirstRoomReceived, *live,
                      {{"since_connected_ms", static_cast<long long>(live->linkedAt.msecsTo(at))}});
            updated.push_back(copy);
            // Later counts of this pass and of the others see this one at once.
            *live = std::move(copy);
        } catch (...) {
            qCInfo(lcChatImport).noquote()
                << logging::text("CHAT IMPORTS: counting chats failed - " + errorText(std::current_exception()));
        }
    }
    // Imports may have begun, ended or moved meanwhile: counts apply to the same ones only.
    auto list = m_imports;
    for (auto& import : list)
        for (const auto& copy : updated)
            if (copy.key == import.key && copy.linkedAt == import.linkedAt && copy.highestChats >= import.highestChats)
                import = copy;
    apply(std::move(list));
}

void ChatImports::onBridgesChanged()
{
    Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr;
    if (!bridges)
        return;
    QSet<QString> linked;
    for (const auto& account : bridges->linked())
        linked.insert(account.id);
    // Avoids a needless signal and write when no import is affected. It also returns when there
    // are no imports, as all_of is true for an empty range.
    if (std::all_of(m_imports.begin(), m_imports.end(), [&](const ChatImport& i) { return linked.contains(i.key); }))
        return;
    // endAt() knows nothing of linking, so this reason is reported here and the import is left out
    // of the list given to apply(). This holds offline too.
    std::vector<ChatImport> kept;
    for (const auto& import : m_imports) {
        if (linked.contains(import.key))
            kept.push_back(import);
        else
            end(import, ChatImportEnd::unlinked);
    }
    apply(std::move(kept));
}

void ChatImports::onNetwork(bool online)
{
    if (online && m_offlineSince) {
        // Shifts the window by the time offline. With quietFrom 12:00, a 300 s window and no
        // network from 12:02 to 12:12, quietFrom becomes 12:10 and the window ends at 12:15. The
        // cap does not move, as linkedAt stays.
        const std::int64_t offlineMs = m_offlineSince->msecsTo(now());
        // Must be cleared before apply(), which would otherwise still hold back quiet ends.
        m_offlineSince.reset();
        auto moved = m_imports;
        for (auto& import : moved)
            import.quietFrom = import.quietFrom.addMSecs(offlineMs);
        apply(std::move(moved));
    } else if (online) {
        schedule();
    } else {
        // A repeated offline signal keeps the first moment, so the whole gap is measured.
        if (!m_offlineSince)
            m_offlineSince = now();
        schedule();
    }
}

} // namespace pellum::chat
