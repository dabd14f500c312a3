// The chat list of the design research: the brief's first page, list_chats and the list
// every reader is given.
#include "services/dorvik/varnel/VarnelResearch.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::dorvik::varnel {

namespace chat_list_local {

//! The longest digest of what extraction read in a chat, in UTF-16 units.
constexpr int kDigestLimit = 100;

// Only exactly 1 takes the singular, so 0 gives "0 photos". The words are read as Latin-1, so
// other characters in them would be garbled.
QString counted(qint64 n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace chat_list_local

using namespace chat_list_local;

QString VarnelResearch::nameOnOneLine(const QString& name)
{
    // Each run of line breaks, with the blanks around it, becomes one space.
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\x{2028}\\x{2029}]+\\s*"));
    // The replacement runs on a copy because QString::replace changes the string it is called on.
    // "Book \r\n club" becomes "Book club", which keeps each chat on a single line of the list.
    return QString(name).replace(breaks, QStringLiteral(" ")).trimmed();
}

// The result brings its own leading separator, so the caller can append it straight to a line: 2
// documents and 1 photo give " · 2 documents, 1 photo". With no files it is empty and no separator
// is left dangling.
QString VarnelResearch::fileCountsText(const VarnelChatFiles& files)
{
    QStringList parts;
    const std::tuple<qint64, const char*, const char*> kinds[] = {
        {files.documents, "document", "documents"},         {files.photos, "photo", "photos"},
        {files.voiceNotes, "voice note", "voice notes"},    {files.videos, "video", "videos"},
        {files.locations, "shared location", "shared locations"}, {files.contacts, "contact card", "contact cards"},
    };
    for (const auto& [n, one, many] : kinds) {
        if (n > 0)
            parts << counted(n, one, many);
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" · ") + parts.join(QStringLiteral(", "));
}

// Gives each room one text on what was read in it. Rooms without a read have no entry, and a
// missing port or a failed load gives an empty map, so callers must look rooms up with find().
Future<std::map<QString, QString>> VarnelResearch::readFor(QStringList rooms) const
{
    std::map<QString, QString> out;
    if (!m_ports.readsIn || rooms.isEmpty())
        co_return out;
    std::vector<VarnelChatRead> reads;
    try {
        Future<std::vector<VarnelChatRead>> loading = m_ports.readsIn(std::move(rooms));
        reads = co_await loading;
    } catch (const std::exception&) {
        // Without the extraction tables the list only leaves out what was read.
        co_return out;
    }
    for (const VarnelChatRead& read : reads) {
        QString part = QStringLiteral("read for ") + nameOnOneLine(read.collection);
        if (read.coveredTo)
            part += QStringLiteral(" to ") + day(*read.coveredTo);
        // Line breaks are folded before the cut, so the limit applies to the text in its one-line
        // form.
        if (read.digest && !read.digest->trimmed().isEmpty())
            part += QStringLiteral(": \"") + cut(nameOnOneLine(read.digest->trimmed()), kDigestLimit) + QLatin1Char('"');
        // Indexing creates an empty text on a room's first read, and later reads are added after
        // "; ". Two collections give "read for Orders; read for Leads".
        QString& text = out[read.room];
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + part;
    }
    co_return out;
}

// Collects candidate ids, narrows them by permission and message count, splits off one-to-one
// chats the user never wrote in, then describes a single page. The parameters are taken by value
// because the coroutine suspends, and references to a caller's temporaries could dangle.
Future<QString> VarnelResearch::chatList(QString kind, int page, std::optional<QString> query)
{
    // A blank query counts as no query; the checks below then only have to ask whether one is set.
    if (query && query->trimmed().isEmpty())
        query.reset();
    // An empty m_allowed means no limit, not that nothing is allowed.
    const bool restricted = !m_allowed.empty();
    const std::vector<VarnelResearchRoom> visible = m_ports.rooms ? m_ports.rooms() : std::vector<VarnelResearchRoom>{};
    std::vector<QString> candidates;
    if (query) {
        if (m_ports.searchRooms) {
            Future<std::vector<QString>> searching = m_ports.searchRooms(*query);
            candidates = co_await searching;
        }
    } else {
        for (const VarnelResearchRoom& room : visible) {
            // "all" takes everything, "one_to_one" takes the rooms that are not groups, and any
            // other kind takes the groups.
            if (kind == QLatin1String("all") || (kind == QLatin1String("one_to_one")) == !room.group)
                candidates.push_back(room.id);
        }
    }
    // Runs after both branches, so search hits are limited to the allowed chats as well.
    if (restricted)
        std::erase_if(candidates, [this](const QString& id) { return !m_allowed.count(id); });
    const QSet<QString> ids(candidates.begin(), candidates.end());

    // One set-based read each: the counts of the candidates, then the chats that have one.
    std::map<QString, qint64> messages;
    if (m_ports.messageCounts) {
        Future<std::map<QString, qint64>> counting = m_ports.messageCounts(ids);
        messages = co_await counting;
    } else {
        for (const QString& id : candidates)
            messages[id] = 1;
    }
    // Tests for an entry, not for its value. It also guarantees that messages.at(id) finds one
    // when the lines are written. erase_if keeps the order of the candidates, which the page
    // heading relies on.
    std::erase_if(candidates, [&messages](const QString& id) { return !messages.count(id); });
    const QSet<QString> countedIds(candidates.begin(), candidates.end());
    // Stays empty when there is no port, which differs from a loaded map without an entry for a
    // chat.
    std::optional<std::map<QString, qint64>> own;
    if (m_ports.ownMessageCounts) {
        Future<std::map<QString, qint64>> counting = m_ports.ownMessageCounts(countedIds);
        own = co_await counting;
    }
    std::map<QString, VarnelListedChat> chats;
    if (m_ports.chats) {
        Future<std::map<QString, VarnelListedChat>> loading = m_ports.chats(countedIds);
        chats = co_await loading;
    } else {
        for (const VarnelResearchRoom& room : visible)
            chats[room.id] = VarnelListedChat{room.name, room.group, 0, std::nullopt};
    }

    std::vector<QString> listed;
    std::vector<QString> neverWritten;
    for (const QString& id : candidates) {
        const auto chat = chats.find(id);
        if (chat == chats.end())
            continue;
        // A search returns only ids, so the kind can be applied only now that the chat details are
        // loaded.
        if (query && kind != QLatin1String("all") && (!chat->second.group) != (kind == QLatin1String("one_to_one")))
            continue;
        // A loaded map without this chat means 0 messages by the user. With no map at all, 1 is
        // assumed, so no chat is called never written in on missing data.
        const qint64 mine = own ? (own->count(id) ? own->at(id) : 0) : 1;
        // Chats are set aside only in a plain listing. Someone who searched, or who is limited to
        // certain chats, gets every match in the main list.
        if (!query && !restricted && !chat->second.group && mine == 0)
            neverWritten.push_back(id);
        else
            listed.push_back(id);
    }

    QStringList lines;
    // Rounds up: with a page size of 10, 21 chats give (21 + 9) / 10 = 3 pages.
    const qsizetype pages = (qsizetype(listed.size()) + kChatListPage - 1) / kChatListPage;
    // A page out of range moves to the nearest real one. The inner max keeps the upper bound at 1
    // when nothing is listed, because std::clamp needs bounds in order.
    const qsizetype shown = std::clamp<qsizetype>(page, 1, std::max<qsizetype>(pages, 1));
    if (listed.empty() && neverWritten.empty()) {
        co_return query ? QStringLiteral("No chat matches \"") + *query + QStringLiteral("\".")
                        : QStringLiteral("There are no chats to list.");
    }
    if (!listed.empty()) {
        const auto from = listed.begin() + (shown - 1) * kChatListPage;
        // The last page may be short, so the length is limited to what remains after the page's
        // start.
        const std::vector<QString> onPage(from, from + std::min<qsizetype>(kChatListPage, listed.end() - from));
        const QStringList pageIds(onPage.begin(), onPage.end());
        // What was read and the file counts are loaded for this page's chats only, not for the
        // whole list.
        Future<std::map<QString, QString>> reading = readFor(pageIds);
        const std::map<QString, QString> reads = co_await reading;
        std::map<QString, VarnelChatFiles> files;
        if (m_ports.fileCounts) {
            Future<std::map<QString, VarnelChatFiles>> counting = m_ports.fileCounts(QSet<QString>(onPage.begin(), onPage.end()));
            files = co_await counting;
        }
        lines << QString::number(listed.size()) + QStringLiteral(" chats, most recently active first (page ")
                     + QString::number(shown) + QStringLiteral(" of ") + QString::number(pages) + QStringLiteral("):");
        for (const QString& id : onPage) {
            const VarnelListedChat& chat = chats.at(id);
            QString line = handleOf(id) + QStringLiteral("  ") + nameOnOneLine(chat.name) + QStringLiteral(" · ")
                           + (chat.group ? QStringLiteral("group of ") + QString::number(chat.members) : QStringLiteral("one-to-one"))
                           + QStringLiteral(" · ") + QString::number(messages.at(id)) + QStringLiteral(" messages, ")
                           + QString::number(own && own->count(id) ? own->at(id) : 0) + QStringLiteral(" yours");
            if (const auto counts = files.find(id); counts != files.end())
                line += fileCountsText(counts->second);
            if (chat.lastActivity)
                line += QStringLiteral(" · last ") + day(*chat.lastActivity);
            if (const auto read = reads.find(id); read != reads.end())
                line += QStringLiteral(" · ") + read->second;
            lines << line;
        }
    }
    // This block does not depend on the page, so it appears on each one, and also when the main
    // list is empty.
    if (!neverWritten.empty()) {
        QStringList named;
        for (std::size_t i = 0; i < neverWritten.size() && i < static_cast<std::size_t>(kNeverWrittenNamed); ++i)
            named << handleOf(neverWritten[i]) + QLatin1Char(' ') + nameOnOneLine(chats.at(neverWritten[i]).name);
        QString line = QStringLiteral("One-to-one chats you never wrote in, mostly alerts and shops, though an enquiry nobody "
                                      "answered looks the same: ")
                       + named.join(QStringLiteral(", "));
        // The names stop at the limit but the total is still told: with a limit of 5 and 8 chats,
        // the line ends in ", and 3 more".
        if (neverWritten.size() > static_cast<std::size_t>(kNeverWrittenNamed))
            line += QStringLiteral(", and ") + QString::number(neverWritten.size() - kNeverWrittenNamed) + QStringLiteral(" more");
        lines << line + QLatin1Char('.');
    }
    // With nothing in the main list pages is 0 and shown is 1, so no further page is offered.
    if (shown < pages)
        lines << QStringLiteral("More: list_chats(page: ") + QString::number(shown + 1) + QStringLiteral(").");
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    co_return text;
}

} // namespace pellum::dorvik::varnel
