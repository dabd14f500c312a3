// What a proposed collection setup of the design would read: the chats of a choice, the
// setup report check_setup answers and the plan's note of files left unread inside.
#include "services/dorvik/varnel/VarnelResearch.h"

#include <algorithm>
#include <cmath>

namespace pellum::dorvik::varnel {

namespace setup_report_local {

//! Chats with messages this recently count as active for a picked set-up.
constexpr qint64 kActiveSeconds = 30LL * 24 * 60 * 60;
//! The unread chats with the most files that the report names.
constexpr int kUnreadNamed = 8;

} // namespace setup_report_local

using namespace setup_report_local;

// Turns a chat choice into room ids. "picked" returns the given list in its own order; the other
// choices walk the rooms port in its order, and an unset port gives an empty list. A choice that
// matches none of the tested words keeps all rooms, which is how "all" works.
QStringList VarnelResearch::roomsFor(const QString& chats, const QStringList& picked) const
{
    QStringList out;
    if (chats == QLatin1String("picked")) {
        out = picked;
    } else {
        for (const VarnelResearchRoom& room : m_ports.rooms ? m_ports.rooms() : std::vector<VarnelResearchRoom>{}) {
            // `picked` changes meaning here: for "all_except" it lists the rooms to leave out. For
            // "one_to_one", "groups" and "all" it is ignored.
            if (chats == QLatin1String("all_except") && picked.contains(room.id))
                continue;
            if ((chats == QLatin1String("one_to_one") && room.group) || (chats == QLatin1String("groups") && !room.group))
                continue;
            out << room.id;
        }
    }
    // The design's limit comes last so that it also cuts a picked list; an empty `m_allowed` means
    // no limit, not that nothing is allowed. With rooms a and b allowed, picking b and c gives
    // just b.
    if (!m_allowed.empty())
        out.removeIf([this](const QString& id) { return !m_allowed.count(id); });
    return out;
}

// Looks up what is known of the given rooms, keyed by room id. An id may be absent from the
// answer, so callers must handle a failed find. `ids` is taken by value because the coroutine can
// outlast the caller's variable.
Future<std::map<QString, VarnelListedChat>> VarnelResearch::chatsOf(QSet<QString> ids) const
{
    if (m_ports.chats) {
        Future<std::map<QString, VarnelListedChat>> loading = m_ports.chats(std::move(ids));
        std::map<QString, VarnelListedChat> loaded = co_await loading;
        co_return loaded;
    }
    std::map<QString, VarnelListedChat> out;
    for (const VarnelResearchRoom& room : m_ports.rooms ? m_ports.rooms() : std::vector<VarnelResearchRoom>{}) {
        // The room list carries no last activity, so chats from this fallback never count as
        // active in the setup report.
        if (ids.contains(room.id))
            out[room.id] = VarnelListedChat{room.name, room.group, 0, std::nullopt};
    }
    co_return out;
}

// Estimates the photos, documents and voice notes, in that order, that a first read of
// `howFarBack` messages per chat would meet. The sums stay fractional and callers round them, so
// small shares from many chats still add up: three chats with 0.4 photos each give 1.2, shown as
// 1.
Future<std::tuple<double, double, double>> VarnelResearch::inReach(QStringList rooms, int howFarBack) const
{
    // The set drops repeated rooms, so a chat listed twice adds its files once.
    const QSet<QString> ids(rooms.begin(), rooms.end());
    std::map<QString, VarnelChatFiles> files;
    if (m_ports.fileCounts && !ids.isEmpty()) {
        Future<std::map<QString, VarnelChatFiles>> counting = m_ports.fileCounts(ids);
        files = co_await counting;
    }
    std::map<QString, qint64> messages;
    // Message counts matter just as divisors for the file counts, so they are not fetched when no
    // chat has files.
    if (m_ports.messageCounts && !files.empty()) {
        Future<std::map<QString, qint64>> sizing = m_ports.messageCounts(ids);
        messages = co_await sizing;
    }
    // Each chat adds its files in proportion to the share of its messages the first read
    // goes through.
    double photos = 0, documents = 0, voiceNotes = 0;
    for (const auto& [room, counts] : files) {
        const auto size = messages.find(room);
        // An unknown or zero size becomes 1, which avoids a division by zero and, for a reach of
        // at least one message, counts all the chat's files.
        const double total = size == messages.end() || size->second <= 0 ? 1.0 : double(size->second);
        // With a reach of 200, a chat of 800 messages has a share of 0.25, so its 40 photos add
        // 10. The cap at 1 keeps a chat of 50 messages from counting its files four times.
        const double share = std::min(1.0, double(howFarBack) / total);
        photos += double(counts.photos) * share;
        documents += double(counts.documents) * share;
        voiceNotes += double(counts.voiceNotes) * share;
    }
    co_return std::tuple<double, double, double>{photos, documents, voiceNotes};
}

// Builds the report line by line: size of the choice, chats already read, recent activity for
// "picked", unread chats with files, chats from `seenIn` that are left out, then the file
// estimate. The object must outlive the returned future, since members are read again after each
// wait.
Future<QString> VarnelResearch::setupReport(QString chats, int catchUp, QStringList rooms, QStringList look, QString name,
                                            QStringList readFor, QStringList seenIn) const
{
    const QStringList now = roomsFor(chats, rooms);
    const QSet<QString> reading(now.begin(), now.end());
    // Gathers the rooms of all later lines first, so that a single lookup serves the names, the
    // group flags and the activity times.
    QSet<QString> wanted = reading;
    for (const QString& room : seenIn)
        wanted.insert(room);
    const bool picked = chats == QLatin1String("picked");
    QStringList active;
    if (picked) {
        // Recent activity is measured against all chats the design may use, not just the picked
        // ones, so the model sees what its choice leaves out.
        active = roomsFor(QStringLiteral("all"), {});
        for (const QString& room : active)
            wanted.insert(room);
    }
    Future<std::map<QString, VarnelListedChat>> loading = chatsOf(wanted);
    const std::map<QString, VarnelListedChat> known = co_await loading;
    // A chat missing from the lookup counts as a group. The one-to-one figure is the total minus
    // the groups, so the two always add up to the total.
    const auto isGroup = [&known](const QString& room) {
        const auto chat = known.find(room);
        return chat == known.end() || chat->second.group;
    };
    const auto handleText = [this](const QString& room) {
        const auto handle = m_handles.find(room);
        return handle == m_handles.end() ? room : handle->second;
    };
    const auto nameOf = [&known](const QString& room) {
        const auto chat = known.find(room);
        return chat == known.end() ? room : nameOnOneLine(chat->second.name);
    };

    const qsizetype groups = std::count_if(now.begin(), now.end(), isGroup);
    QStringList unread;
    for (const QString& room : now) {
        if (!m_read.count(room))
            unread << room;
    }
    QStringList lines;
    lines << name + QStringLiteral(": \"") + chats + QLatin1Char('"');
    lines << QStringLiteral("- Reads ") + QString::number(now.size()) + QStringLiteral(" chats now (")
                 + QString::number(now.size() - groups) + QStringLiteral(" one-to-one, ") + QString::number(groups)
                 + QStringLiteral(" groups). ")
                 + (picked ? QStringLiteral("No chat that starts later is added.")
                           : QStringLiteral("Chats that start later are read too")
                                 + (chats == QLatin1String("all_except") ? QStringLiteral(", except the ones listed")
                                                                         : QString())
                                 + QLatin1Char('.'));
    lines << QStringLiteral("- You and your readers read ") + QString::number(now.size() - unread.size())
                 + QStringLiteral(" of them; ") + QString::number(unread.size()) + QStringLiteral(" you have not.");
    if (picked) {
        const QDateTime since = (m_ports.now ? m_ports.now() : QDateTime::currentDateTime()).addSecs(-kActiveSeconds);
        int oneToOne = 0, groupsActive = 0, readHere = 0;
        for (const QString& room : active) {
            const auto chat = known.find(room);
            // Chats without a known last activity are skipped, and one exactly at the 30-day mark
            // is too old. `readHere` is counted after this test, so it cannot exceed the sum of
            // the two active counts.
            if (chat == known.end() || !chat->second.lastActivity || !(*chat->second.lastActivity > since))
                continue;
            ++(chat->second.group ? groupsActive : oneToOne);
            if (reading.contains(room))
                ++readHere;
        }
        lines << QStringLiteral("- In the last 30 days, ") + QString::number(oneToOne) + QStringLiteral(" one-to-one chats and ")
                     + QString::number(groupsActive) + QStringLiteral(" groups had messages. This reads ")
                     + QString::number(readHere) + QStringLiteral(" of them, and never a chat that starts later.");
    }
    std::map<QString, VarnelChatFiles> files;
    // Without counts `files` stays empty, each lookup below fails, and the line about unread chats
    // with files is left out.
    if (m_ports.fileCounts && !reading.isEmpty()) {
        Future<std::map<QString, VarnelChatFiles>> counting = m_ports.fileCounts(reading);
        files = co_await counting;
    }
    if (!unread.isEmpty()) {
        std::vector<std::pair<qint64, QString>> withFiles;
        for (const QString& room : unread) {
            const auto counts = files.find(room);
            if (counts == files.end())
                continue;
            const qint64 sum = counts->second.photos + counts->second.documents + counts->second.voiceNotes;
            if (sum >= 1)
                withFiles.emplace_back(sum, room);
        }
        // Most files first; the stable sort keeps chats with equal sums in the order of the
        // choice. Sums of 3, 9 and 3 become 9, then the two 3s as they stood.
        std::stable_sort(withFiles.begin(), withFiles.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (!withFiles.empty()) {
            QStringList named;
            for (std::size_t i = 0; i < withFiles.size() && i < static_cast<std::size_t>(kUnreadNamed); ++i)
                named << handleText(withFiles[i].second) + QLatin1Char(' ') + nameOf(withFiles[i].second) + QStringLiteral(" (")
                             + QString::number(withFiles[i].first) + QLatin1Char(')');
            lines << QStringLiteral("  Unread with the most files: ") + named.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
    }
    QStringList missed;
    for (const QString& room : seenIn) {
        if (!reading.contains(room))
            missed << handleText(room) + QLatin1Char(' ') + nameOf(room)
                          + (isGroup(room) ? QStringLiteral(" (a group)") : QStringLiteral(" (one-to-one)"));
    }
    // An empty `seenIn` must be tested first: it also leaves `missed` empty and would otherwise be
    // reported as fully covered.
    if (seenIn.isEmpty())
        lines << QStringLiteral("- `seen_in` lists no chats.");
    else if (missed.isEmpty())
        lines << QStringLiteral("- Every chat in `seen_in` is read.");
    else
        lines << QStringLiteral("- Not read by this choice, though you saw these there: ") + missed.join(QStringLiteral(", "))
                     + QLatin1Char('.');
    if (look.isEmpty()) {
        lines << QStringLiteral("- No files are read inside; they go on the records unread.");
    } else {
        Future<std::tuple<double, double, double>> estimating = inReach(now, catchUp);
        const std::tuple<double, double, double> estimate = co_await estimating;
        const double photos = std::get<0>(estimate), documents = std::get<1>(estimate), voiceNotes = std::get<2>(estimate);
        QStringList kinds;
        // Works on a copy, because `replace` edits in place and the raw kind, such as
        // "voice_notes", is still compared below.
        for (const QString& kind : look)
            kinds << QString(kind).replace(QLatin1Char('_'), QLatin1Char(' '));
        QStringList estimates;
        // Estimates follow this fixed order while `kinds` follows the order of `look`. A kind
        // outside these three is named in the line but gets no estimate. A requested kind is shown
        // even when it rounds to 0.
        const std::tuple<const char*, double, const char*> all[] = {
            {"photos", photos, " photos (about 5 messages each)"},
            {"documents", documents, " documents (about 5 messages a page)"},
            {"voice_notes", voiceNotes, " voice notes (about 10 messages a minute)"}};
        for (const auto& [kind, estimate, words] : all) {
            if (look.contains(QString::fromLatin1(kind)))
                estimates << QString::number(std::llround(estimate)) + QString::fromLatin1(words);
        }
        int lookedHere = 0;
        for (const QString& room : now) {
            // Having an entry is enough here, whichever kinds of file were opened in that chat.
            if (const auto kindsThere = m_lookedAt.find(room); kindsThere != m_lookedAt.end())
                ++lookedHere;
        }
        lines << QStringLiteral("- Reading inside ") + kinds.join(QStringLiteral(", "))
                     + (readFor.isEmpty() ? QStringLiteral(", filling no column")
                                          : QStringLiteral(" for ") + readFor.join(QStringLiteral(", ")))
                     + QStringLiteral(": about ") + estimates.join(QStringLiteral(", "))
                     + QStringLiteral(" in the first read, estimated from each chat's share of its messages.");
        lines << QStringLiteral("  You looked inside files in ") + QString::number(lookedHere) + QStringLiteral(" of these chats.");
    }
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    co_return text;
}

// Names the kinds of file the first read would meet that are neither set to be read inside nor
// already opened in these chats. Gives nothing when the choice has no rooms, file counts are
// unavailable or no kind is left to name.
Future<std::optional<QString>> VarnelResearch::unopenedFiles(QString chats, int howFarBack, QStringList listed,
                                                             QSet<QString> lookInside, QString label) const
{
    const QStringList rooms = roomsFor(chats, listed);
    if (rooms.isEmpty() || !m_ports.fileCounts)
        co_return std::nullopt;
    QSet<QString> lookedAt;
    for (const QString& room : rooms) {
        // Kinds are pooled over the chats, so a document opened in one of them drops documents
        // from the note for all. The closing words "opened none of" depend on this.
        if (const auto kinds = m_lookedAt.find(room); kinds != m_lookedAt.end())
            lookedAt.unite(kinds->second);
    }
    Future<std::tuple<double, double, double>> estimating = inReach(rooms, howFarBack);
    const std::tuple<double, double, double> estimate = co_await estimating;
    const double photos = std::get<0>(estimate), documents = std::get<1>(estimate), voiceNotes = std::get<2>(estimate);
    const std::tuple<const char*, double, const char*> kinds[] = {
        {"voice_notes", voiceNotes, " voice notes"}, {"documents", documents, " documents"}, {"photos", photos, " photos"}};
    QStringList parts;
    for (const auto& [kind, estimate, words] : kinds) {
        const QString name = QString::fromLatin1(kind);
        const long long rounded = std::llround(estimate);
        // The rounded figure is tested so that the note never says "0 photos": 0.3 photos is
        // dropped, while 12.6 documents becomes "13 documents". If that is the one part left, the
        // sentence ends with "that kind".
        if (!lookInside.contains(name) && !lookedAt.contains(name) && rounded > 0)
            parts << QString::number(rounded) + QString::fromLatin1(words);
    }
    if (parts.isEmpty())
        co_return std::nullopt;
    co_return label + QStringLiteral(": the chats it reads hold about ") + parts.join(QStringLiteral(", "))
        + QStringLiteral(" within the first read, left unread inside, and you have opened none of ")
        + (parts.size() == 1 ? QStringLiteral("that kind") : QStringLiteral("those kinds")) + QStringLiteral(" in those chats.");
}

} // namespace pellum::dorvik::varnel
