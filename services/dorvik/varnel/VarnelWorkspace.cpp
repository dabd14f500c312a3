/*
 * Renders the organisation, its user and its collections as text and adds it to the conversation
 * as a system event. refreshFacts gathers the part that needs waiting, such as counts of new
 * messages, and loadFacts stores it in m_facts and m_names. text() then renders without waiting,
 * from those two and from ports it reads on the spot. announceIfChanged compares that text with
 * the last one it added, so an unchanged workspace is not repeated. To announce current counts,
 * await refreshFacts first; the text still renders without it, but from older or empty facts.
 */
#include "services/dorvik/varnel/VarnelWorkspace.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik::varnel {

namespace varnel_workspace_local {

//! The names of \a collection's fields whose uids \a uids holds, in schema order.
QStringList fieldNames(const collection::Collection& collection, const QStringList& uids)
{
    QStringList names;
    // Walking the schema instead of \a uids gives the schema order and silently drops uids of
    // fields that no longer exist.
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field && uids.contains(field->uid()))
            names << field->name();
    }
    return names;
}

QStringList offeredOf(const std::map<QString, QStringList>& offered, const QString& uid)
{
    const auto found = offered.find(uid);
    return found == offered.end() ? QStringList{} : found->second;
}

//! \a text as it may stand inside the event: markup characters as entities.
QString escaped(const QString& text)
{
    return QString::fromStdString(varnelEscapeText(text.toStdString()));
}

//! The business note on one line, without its own closing full stop.
QString noteLine(QString note)
{
    // The two-character break goes first so that it leaves one space, not two. "Bakery.\r\n"
    // becomes "Bakery. " and then "Bakery", to which text() adds its own full stop.
    note.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    note.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QString trimmed = note;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    if (trimmed.endsWith(QLatin1Char('.')))
        return trimmed.chopped(1);
    return note;
}

QString firstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return end < 0 ? trimmed : trimmed.left(end).trimmed();
}

//! Waits for \a loading while \a owner lives: false when it failed.
Future<bool> settled(QObject* owner, Future<void> loading)
{
    try {
        // Both arguments are taken by value or as a plain pointer, so they stay in the coroutine's
        // frame while it is suspended.
        co_await guarded(owner, loading);
    } catch (const async::OwnerGoneError&) {
        // A vanished owner must not pass for a failed load: the caller would go on and use its
        // members. The exception therefore travels on, and this handler has to stand before the
        // general one.
        throw;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace varnel_workspace_local

namespace vwl = varnel_workspace_local;

// Gives one clause for fields added later and one for changed options, joined by "; ", or an empty
// string when the offer has neither for this collection. A single blank field "Due" reads "Due was
// added after some of its records were made, and is empty on them"; two fields take "were" and
// "are".
QString varnelFillOfferLine(const collection::Collection& collection, const extraction::ExtractionFillOffered& offer)
{
    const QStringList blank = vwl::fieldNames(collection, vwl::offeredOf(offer.fields, collection.uid()));
    const QStringList changed = vwl::fieldNames(collection, vwl::offeredOf(offer.options, collection.uid()));
    QStringList parts;
    if (!blank.isEmpty())
        parts << blank.join(QStringLiteral(", ")) + (blank.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were"))
                     + QStringLiteral(" added after some of its records were made, and ")
                     + (blank.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" empty on them");
    if (!changed.isEmpty())
        parts << QStringLiteral("some of its records hold options ") + changed.join(QStringLiteral(", "))
                     + QStringLiteral(" no longer ") + (changed.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"));
    return parts.join(QStringLiteral("; "));
}

VarnelWorkspace::VarnelWorkspace(VarnelWorkspacePorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    const VarnelWorkspacePorts& p = m_ports;
    // The ports not tested here (prepare, loadFillOffer, offer and readingNow) are optional and
    // are checked where they are used.
    if (!p.agent || !p.collections || !p.visibleRoomIds || !p.roomNames || !p.lastReads || !p.watchChats
        || !p.messageCounts || !p.finishedRuns || !p.identity || !p.chatsLine || !p.setUpAs || !p.conversation)
        throw ArgumentError("VarnelWorkspace needs every required port");
}

Future<void> VarnelWorkspace::refreshFacts()
{
    if (m_loadedAt && async::Clock::now() - *m_loadedAt < kFresh)
        return Future<void>::ready();
    // Callers that arrive during a load share its future instead of starting another.
    if (m_inFlight)
        return *m_inFlight;
    QPointer<VarnelWorkspace> self(this);
    // The lambda captures nothing and takes its values as parameters, because the closure is gone
    // once refreshFacts returns while the coroutine may still be suspended.
    auto waiting = [](QPointer<VarnelWorkspace> self, Future<void> loading) -> Future<void> {
        Future<void> bounded = async::withTimeout(std::move(loading), std::chrono::duration_cast<std::chrono::milliseconds>(kWaitAtMost));
        try {
            co_await bounded;
        } catch (...) {
            // The failure ends here, so awaiting refreshFacts does not throw for it. m_loadedAt is
            // set by a completed load alone, so the next call tries again.
            qCWarning(lcVarnel).noquote() << "VARNEL: reading what is new in the chats failed";
        }
        if (self)
            self->m_inFlight.reset();
    };
    Future<void> shared = waiting(self, loadFacts());
    // A load that finished at once has already run its reset, so storing it now would leave a
    // finished future in m_inFlight and block later refreshes.
    if (!shared.isReady())
        m_inFlight = shared;
    return shared;
}

Future<void> VarnelWorkspace::loadFacts()
{
    // Numbers this load, so that after its waits it can tell whether a newer one has started.
    const unsigned generation = ++m_generation;
    // A country list that fails to load leaves the stored country code in the event.
    if (m_ports.prepare) {
        Future<bool> preparing = vwl::settled(this, m_ports.prepare());
        co_await preparing;
    }
    if (m_ports.loadFillOffer) {
        Future<bool> loadingOffer = vwl::settled(this, m_ports.loadFillOffer());
        if (!co_await loadingOffer)
            qCWarning(lcVarnel).noquote() << "VARNEL: reading the fill offer failed";
    }
    // The agent and the watched collections are held as local copies, so they stay the same across
    // the waits below.
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    std::vector<collection::Collection> watched;
    if (agent) {
        for (const collection::Collection& c : m_ports.collections()) {
            if (agent->watchFor(c.uid()))
                watched.push_back(c);
        }
    }
    std::map<QString, VarnelCollectionFacts> facts;
    std::map<QString, QString> names;
    if (!watched.empty()) {
        Future<std::vector<QString>> listingGroups = m_ports.visibleRoomIds(false);
        const std::vector<QString> groups = co_await guarded(this, listingGroups);
        Future<std::vector<QString>> listingDirect = m_ports.visibleRoomIds(true);
        const std::vector<QString> direct = co_await guarded(this, listingDirect);
        // Rooms named outright by any watch, gathered over the collections so that one request
        // fetches all their names.
        QSet<QString> named;
        for (const collection::Collection& c : watched) {
            for (const QString& id : agent->watchFor(c.uid())->roomIds())
                named.insert(id);
        }
        if (!named.isEmpty()) {
            Future<std::map<QString, QString>> naming = m_ports.roomNames(named);
            names = co_await guarded(this, naming);
        }
        std::map<QString, QDateTime> lastReads;
        Future<std::map<QString, QDateTime>> reading = m_ports.lastReads(watched);
        try {
            lastReads = co_await guarded(this, reading);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            lastReads.clear(); // read as never read
        }
        const std::vector<VarnelFinishedRun> runs = m_ports.finishedRuns();
        for (const collection::Collection& c : watched) {
            VarnelCollectionFacts fact;
            const std::vector<QString> rooms = m_ports.watchChats(*agent->watchFor(c.uid()), direct, groups);
            if (const auto read = lastReads.find(c.uid()); read != lastReads.end())
                fact.lastRead = read->second;
            std::vector<std::pair<qint64, QString>> counted;
            // Without a last read time there is no point to count from, so the collection gets no
            // new-message counts.
            if (fact.lastRead && !rooms.empty()) {
                Future<std::map<QString, qint64>> counting =
                    m_ports.messageCounts(QSet<QString>(rooms.begin(), rooms.end()), *fact.lastRead);
                const std::map<QString, qint64> counts = co_await guarded(this, counting);
                for (const auto& [room, count] : counts) {
                    if (count > 0)
                        counted.emplace_back(count, room);
                }
            }
            // Busiest chats first; on equal counts the order of the map, by room id, is kept.
            std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            QSet<QString> shown;
            // Names are fetched for the six busiest chats at most. The others still add to
            // newMessages and to newByChat, with an empty name: of eight chats with news, the last
            // two are nameless.
            for (std::size_t i = 0; i < counted.size() && i < 6; ++i)
                shown.insert(counted[i].second);
            std::map<QString, QString> shownNames;
            if (!shown.isEmpty()) {
                Future<std::map<QString, QString>> naming = m_ports.roomNames(shown);
                shownNames = co_await guarded(this, naming);
            }
            for (std::size_t i = 0; i < counted.size(); ++i) {
                fact.newMessages += static_cast<int>(counted[i].first);
                const auto name = shownNames.find(counted[i].second);
                fact.newByChat.push_back({static_cast<int>(counted[i].first),
                                          i < 6 && name != shownNames.end() ? name->second : QString()});
            }
            const auto run = std::find_if(runs.begin(), runs.end(),
                                          [&c](const VarnelFinishedRun& r) { return r.collections.contains(c.uid()); });
            if (run != runs.end()) {
                // A finished run leaves nothing over, whatever number it carries.
                fact.messagesLeft = run->done ? 0 : run->messagesLeft;
                fact.setAside = run->setAside;
            }
            facts.emplace(c.uid(), std::move(fact));
        }
    }
    // A load that a newer one overtook keeps its answer to itself.
    if (generation != m_generation)
        co_return;
    // The members change together with no wait in between, so text() cannot see facts of one load
    // beside names of another. A load that threw earlier leaves the previous ones in place.
    m_facts = std::move(facts);
    m_names = std::move(names);
    m_loadedAt = async::Clock::now();
}

QString VarnelWorkspace::readingLine(const collection::Collection& collection) const
{
    // A reading under way takes precedence over the stored counts, which it may be making stale.
    // Each result begins with a space because it follows a full stop in text().
    if (m_ports.readingNow && m_ports.readingNow(collection.uid()))
        return QStringLiteral(" Reading: organising is going through its chats now.");
    if (const auto found = m_facts.find(collection.uid()); found != m_facts.end())
        return QStringLiteral(" Reading: ") + varnelWhatsNew(found->second) + QLatin1Char('.');
    return {};
}

QString VarnelWorkspace::text() const
{
    const VarnelWorkspaceIdentity who = m_ports.identity();
    QStringList lines;
    lines << QStringLiteral("Organisation: ") + vwl::escaped(who.workspaceName) + QStringLiteral(", in ") + who.country
                 + QStringLiteral(". User: ") + vwl::escaped(who.userName)
                 + (who.owner ? QStringLiteral(", who owns it") : QString()) + QLatin1Char('.');
    lines << QStringLiteral("App: desktop.");
    lines << m_ports.chatsLine();
    lines << QStringLiteral("Business: ")
                 + (who.businessNote ? vwl::escaped(vwl::noteLine(*who.businessNote)) : QStringLiteral("not known yet"))
                 + QLatin1Char('.');
    const std::vector<collection::Collection> collections = m_ports.collections();
    if (collections.empty()) {
        lines << QStringLiteral("Collections: none yet.");
    } else {
        // The offer is narrowed to the collections listed here; without the port an empty offer
        // yields no "Could be filled" part.
        const extraction::ExtractionFillOffered offer =
            m_ports.offer ? m_ports.offer().within(collections) : extraction::ExtractionFillOffered{};
        const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
        lines << QStringLiteral("Collections, each with how it is set up for this user now:");
        for (const collection::Collection& c : collections) {
            QString line = QStringLiteral("- ") + vwl::escaped(c.name()) + QStringLiteral(": ")
                           + vwl::escaped(vwl::firstLine(c.description()))
                           + QStringLiteral(" Set up: ") + vwl::escaped(m_ports.setUpAs(c, agent, m_names))
                           + QLatin1Char('.') + vwl::escaped(readingLine(c));
            const QString offered = varnelFillOfferLine(c, offer);
            if (!offered.isEmpty())
                line += QStringLiteral(" Could be filled: ") + vwl::escaped(offered)
                        + QStringLiteral("; fill_records fills them from the messages each record came from.");
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void VarnelWorkspace::announceIfChanged()
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return;
    const QString now = text();
    // The same text is added again once the earlier message was compacted. The kept pointer is
    // what lets that flag be read here.
    if (m_lastText == now && m_lastMessage && !m_lastMessage->isCompacted)
        return;
    m_lastText = now;
    m_lastMessage = std::make_shared<VarnelSystemEventMessage>(
        (QStringLiteral("<workspace>\n") + now + QStringLiteral("\n</workspace>")).toStdString());
    conversation->addMessage(m_lastMessage);
}

void VarnelWorkspace::resetConversation()
{
    // With both cleared, the next announcement goes out even if the text is the same. The loaded
    // facts stay, so a new conversation can use them at once.
    m_lastText.reset();
    m_lastMessage.reset();
}

} // namespace pellum::dorvik::varnel
