/*
 * Turns the arguments of a read_chats call into one fill and words the outcome for the model.
 * `requestOf` checks the raw JSON and throws on bad input; `run` then resolves the collections,
 * checks the chats against the visible ones and passes the fill to `ports.begin`, or returns a
 * refusal before that point. `toToolText` renders whichever result came out. No state is kept
 * between calls. The visible chats are read once per run, so the checks, the notes and the watch
 * rules of one request work on the same lists.
 */
#include "services/extraction/runner/ReadChatsRun.h"

#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace read_chats {

// Both sides of a name comparison have to go through this: " Leads " and "leads" both give
// "leads". Spaces inside a name still count.
QString key(const QString& name)
{
    return name.trimmed().toLower();
}

// Only a count of 1 takes the first form, so 0 gives "0 messages". Both texts are decoded as
// Latin-1, so other characters would come out garbled.
QString plural(qsizetype count, const char* one, const char* more)
{
    return QString::fromLatin1(count == 1 ? one : more);
}

// Groups come before direct chats. The order carries through to a request for "all" chats and to
// the watch rules `all` and `except`.
std::vector<QString> allVisible(const ReadChatsVisible& visible)
{
    std::vector<QString> out = visible.groups;
    out.insert(out.end(), visible.direct.begin(), visible.direct.end());
    return out;
}

bool contains(const std::vector<QString>& list, const QString& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Anything finer than a millisecond is cut off. The result is in UTC, so it needs a conversion
// such as the one in `formatWhen` before a user sees it.
QDateTime timeOf(utils::Instant instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace read_chats

// Problems are collected and thrown together at the end, so the model can correct all of them in
// one go. Values set after a problem was noted never reach the caller.
ReadChatsRequest ReadChatsRun::requestOf(const Json& arguments, utils::Instant now)
{
    std::vector<std::string> problems;
    // Keeps "left out" apart from "empty": a missing or null key gives none, while `[]` gives an
    // empty list. `run` relies on this, since no `room_ids` means each collection's own chats and
    // an empty list is refused. The key is looked up with `contains` first because reading a
    // missing key of a const JSON object is undefined.
    const auto texts = [&](const char* key) -> std::optional<QStringList> {
        if (!arguments.contains(key) || arguments[key].is_null())
            return std::nullopt;
        QStringList out;
        if (!arguments[key].is_array()) {
            problems.push_back(std::string("`") + key + "` must be a list of texts");
            return out;
        }
        for (const Json& item : arguments[key]) {
            if (item.is_string())
                out << QString::fromStdString(item.get<std::string>());
            else
                problems.push_back(std::string("`") + key + "` holds something that is not a text");
        }
        return out;
    };
    ReadChatsRequest request;
    // A missing list becomes an empty one here without a problem being noted; `resolveCollections`
    // answers it with a refusal that lists the known names.
    request.collectionNames = texts("collections").value_or(QStringList{});
    request.roomIds = texts("room_ids");
    if (arguments.contains("from") && arguments["from"].is_string()) {
        request.from = utils::parseIsoTime(arguments["from"].get<std::string>());
        if (!request.from)
            problems.push_back("`from` must be an ISO-8601 time such as 2025-03-01T09:00:00Z");
    }
    if (arguments.contains("how_far_back") && !arguments["how_far_back"].is_null()) {
        // The type is tested before the value is read, as `get<int>` throws on a text. A fraction
        // such as 1.5 is refused too, and the check runs even when `from` is given.
        if (!arguments["how_far_back"].is_number_integer() || arguments["how_far_back"].get<int>() < 0)
            problems.push_back("`how_far_back` must be a whole number of days, 0 or more");
        else if (!request.from)
            request.from = now - std::chrono::hours(24) * arguments["how_far_back"].get<int>();
    }
    if (arguments.contains("chats") && !arguments["chats"].is_null()) {
        // A value that is not a text becomes an empty one, which matches none of the three words
        // and so ends in the same problem as a misspelt word.
        const std::string chats = arguments["chats"].is_string() ? arguments["chats"].get<std::string>() : std::string();
        if (chats == "all" || chats == "groups" || chats == "one_to_one")
            request.chats = QString::fromStdString(chats);
        else
            problems.push_back("`chats` must be \"all\", \"groups\" or \"one_to_one\"");
    }
    if (arguments.contains("again") && arguments["again"].is_boolean())
        request.again = arguments["again"].get<bool>();
    if (arguments.contains("instructions") && arguments["instructions"].is_string())
        request.instructions = QString::fromStdString(arguments["instructions"].get<std::string>());
    if (arguments.contains("collection_instructions") && arguments["collection_instructions"].is_array()) {
        for (const Json& item : arguments["collection_instructions"]) {
            if (item.is_object() && item.contains("collection") && item["collection"].is_string()
                && item.contains("instructions") && item["instructions"].is_string())
                request.collectionInstructions[QString::fromStdString(item["collection"].get<std::string>())] =
                    QString::fromStdString(item["instructions"].get<std::string>());
            else
                problems.push_back("each of `collection_instructions` needs a `collection` and its `instructions`");
        }
    }
    if (!problems.empty())
        throw dorvik::ToolValidationException(std::move(problems));
    return request;
}

// Both times are converted to local time before their dates are compared. In a zone two hours
// ahead of UTC, 23:30 UTC on 2 March is 01:30 on 3 March and counts as a time of the 3rd.
QString ReadChatsRun::formatWhen(const QDateTime& time, const QDateTime& now)
{
    const QDateTime local = time.toLocalTime();
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toLocalTime().date())
        return QStringLiteral("at ") + clock;
    return QStringLiteral("on ") + QLocale(QLocale::English).toString(local.date(), QStringLiteral("d MMM"))
           + QStringLiteral(" at ") + clock;
}

QString ReadChatsRun::possessive(const QString& name)
{
    return name.endsWith(QLatin1Char('s')) ? name + QStringLiteral("'") : name + QStringLiteral("'s");
}

// The result is keyed by the collection's own name, not by the model's spelling. Given keys that
// match none of `collections` are dropped without an error.
std::map<QString, QString> ReadChatsRun::instructionsByName(const std::map<QString, QString>& given,
                                                            const std::vector<collection::Collection>& collections)
{
    std::map<QString, QString> out;
    for (const collection::Collection& c : collections) {
        // The map is walked in key order, so of "Leads" and "leads" the capitalised key is tried
        // first. A blank text does not end the search, which lets a later spelling with real text
        // still count.
        for (const auto& [name, text] : given) {
            if (read_chats::key(name) == read_chats::key(c.name()) && !text.trimmed().isEmpty()) {
                out[c.name()] = text.trimmed();
                break;
            }
        }
    }
    return out;
}

// All or nothing: a single unknown name refuses the request even if the others were found, so no
// read starts for only a part of what was named. Found collections keep the order of `names`.
std::variant<std::vector<collection::Collection>, ReadChatsResult>
ReadChatsRun::resolveCollections(const QStringList& names, const std::vector<collection::Collection>& all)
{
    std::vector<collection::Collection> found;
    QStringList unknown;
    for (const QString& name : names) {
        // The first match in `all` is taken, so of two collections whose names differ only in
        // letter case the later one cannot be reached by name.
        const auto match = std::find_if(all.begin(), all.end(), [&](const collection::Collection& c) {
            return read_chats::key(c.name()) == read_chats::key(name);
        });
        if (match == all.end()) {
            unknown << name;
            continue;
        }
        // Duplicates are told by uid, as two spellings can mean one collection: "Leads" and "
        // leads " give a single entry.
        if (std::none_of(found.begin(), found.end(), [&](const collection::Collection& c) { return c.uid() == match->uid(); }))
            found.push_back(*match);
    }
    if (!names.isEmpty() && unknown.isEmpty())
        return found;
    const QStringList known = collection::namesOf(all);
    const QString list = known.isEmpty() ? QStringLiteral("none") : known.join(QStringLiteral(", "));
    // `kind` is left at its default, which is `refused`.
    ReadChatsResult refused;
    refused.unknownNames = unknown;
    refused.knownNames = known;
    // With no names given, `unknown` is empty as well, so this case needs its own text before the
    // one that lists unknown names.
    if (names.isEmpty()) {
        refused.message = QStringLiteral("Name at least one collection to read into. Collections: ") + list + QStringLiteral(".");
        return refused;
    }
    QStringList quoted;
    for (const QString& name : unknown)
        quoted << QStringLiteral("`") + name + QStringLiteral("`");
    refused.message = quoted.join(QStringLiteral(", ")) + QStringLiteral(" ")
                      + read_chats::plural(unknown.size(), "is not a collection", "are not collections")
                      + QStringLiteral(". The collections are: ") + list
                      + QStringLiteral(". Use one of those names exactly, then call read_chats again.");
    return refused;
}

// Works only from the visible chats passed in, so a room that the watch names but the user no
// longer sees is dropped. An empty result is possible, and `run` treats it like having no watch
// when it looks for a collection's own chats.
std::vector<QString> ReadChatsRun::watchChats(const ExtractionWatch& watch, const ReadChatsVisible& visible)
{
    const std::vector<QString> all = read_chats::allVisible(visible);
    std::vector<QString> out;
    switch (watch.rule()) {
    case ExtractionWatchRule::all:
        return all;
    case ExtractionWatchRule::groups:
        return visible.groups;
    case ExtractionWatchRule::individuals:
        return visible.direct;
    case ExtractionWatchRule::selected:
        // This case follows the order of the watch's ids; the other cases follow the order of the
        // visible chats.
        for (const QString& room : watch.roomIds())
            if (read_chats::contains(all, room))
                out.push_back(room);
        return out;
    case ExtractionWatchRule::except:
        for (const QString& room : all)
            if (!watch.roomIds().contains(room))
                out.push_back(room);
        return out;
    }
    // Each rule listed above returns by itself, so this is reached only for a value outside them
    // and then covers no chats.
    return out;
}

// Gives one fact per pair of collection and chat, collection by collection: 2 collections and 3
// chats make 6 facts. The parameters are taken by value because the coroutine can suspend while
// names are read, and references to a caller's temporaries could dangle by then.
Future<std::vector<ReadChatsFact>> ReadChatsRun::chatFacts(Ports ports, ExtractionAgent agent,
                                                           std::vector<collection::Collection> collections,
                                                           QStringList roomIds, ReadChatsVisible visible)
{
    std::map<QString, QString> names;
    try {
        Future<std::map<QString, QString>> reading = ports.roomNames(roomIds);
        names = co_await reading;
    } catch (...) {
        // Without names the ids stand in.
    }
    std::vector<ReadChatsFact> facts;
    for (const collection::Collection& c : collections) {
        const ExtractionWatch* watch = agent.watchFor(c.uid());
        // No watch and a watch that covers no visible chat both give an empty list.
        // `collectionHasChats` is false in either case, which picks the "no chats of its own" note
        // in `describeFacts`.
        const std::vector<QString> covered = watch ? watchChats(*watch, visible) : std::vector<QString>{};
        for (const QString& room : roomIds) {
            const auto name = names.find(room);
            // The values are matched to the fields of `ReadChatsFact` by position. The two bools
            // sit side by side, so swapping them would still compile and turn the notes around.
            facts.push_back({c, !covered.empty(), read_chats::contains(covered, room), room,
                             name == names.end() ? room : name->second});
        }
    }
    co_return facts;
}

// A collection whose requested chats are all its own gets no note. With chats A, B and C and only
// A its own, the note names B and C.
QStringList ReadChatsRun::describeFacts(const std::vector<ReadChatsFact>& facts)
{
    // The map sorts by uid, so this list keeps the order in which the collections first appear,
    // and the notes follow it.
    QStringList order;
    // The pointers refer into `facts`, which has to stay unchanged and alive until the notes are
    // built.
    std::map<QString, std::vector<const ReadChatsFact*>> groups;
    for (const ReadChatsFact& fact : facts) {
        if (!groups.contains(fact.collection.uid()))
            order << fact.collection.uid();
        groups[fact.collection.uid()].push_back(&fact);
    }
    QStringList notes;
    for (const QString& uid : order) {
        const std::vector<const ReadChatsFact*>& group = groups[uid];
        QStringList outside;
        for (const ReadChatsFact* fact : group)
            if (!fact->inCollectionsChats)
                outside << fact->roomName;
        if (outside.isEmpty())
            continue;
        const QString names = outside.join(QStringLiteral(", "));
        // `collectionHasChats` is the same for every fact of one collection, so the first one can
        // speak for the group.
        const ReadChatsFact& first = *group.front();
        if (first.collectionHasChats) {
            notes << names + QStringLiteral(" ") + read_chats::plural(outside.size(), "isn't", "aren't")
                         + QStringLiteral(" one of ") + possessive(first.collection.name()) + QStringLiteral(" chats; ")
                         + read_chats::plural(outside.size(), "it is", "they are")
                         + QStringLiteral(" read into it for this request only. If it is not clear the user wants "
                                          "that, check with them before the next read, or offer a new collection.");
        } else {
            notes << first.collection.name() + QStringLiteral(" has no chats of its own set up, so ") + names
                         + QStringLiteral(" ") + read_chats::plural(outside.size(), "is", "are")
                         + QStringLiteral(" read into it for this request only.");
        }
    }
    return notes;
}

// Each refusal returns before `ports.begin` is called, so nothing has been started when one comes
// back. `onFinished` is only handed on with the fill and is not called here.
Future<ReadChatsResult> ReadChatsRun::run(Ports ports, ExtractionAgent agent, std::vector<collection::Collection> all,
                                          QString conversationId, std::function<void(const ExtractionFillPtr&)> onFinished,
                                          ReadChatsRequest request)
{
    auto resolved = resolveCollections(request.collectionNames, all);
    if (auto* refused = std::get_if<ReadChatsResult>(&resolved))
        co_return *refused;
    std::vector<collection::Collection> collections = std::get<std::vector<collection::Collection>>(std::move(resolved));

    Future<ReadChatsVisible> visibleRead = ports.visibleChats();
    const ReadChatsVisible visible = co_await visibleRead;
    const std::vector<QString> seen = read_chats::allVisible(visible);
    const auto refuse = [](QString message) {
        ReadChatsResult out;
        out.message = std::move(message);
        return out;
    };

    // A kind of chats stands for the visible chats of that kind.
    if (!request.roomIds && request.chats) {
        // An explicit `room_ids` makes `chats` have no effect. Once filled in, the ids take the
        // same path as ids given by the model, including the need for a start.
        const std::vector<QString>& kind = *request.chats == QLatin1String("groups")       ? visible.groups
                                           : *request.chats == QLatin1String("one_to_one") ? visible.direct
                                                                                            : seen;
        request.roomIds = QStringList(kind.begin(), kind.end());
    }

    QStringList notes;
    std::optional<QStringList> rooms;
    if (request.roomIds) {
        // Repeats are dropped in order, so a, a, b becomes a, b. Otherwise a repeated id would
        // appear twice in the refusals and notes.
        QStringList unique;
        for (const QString& id : *request.roomIds)
            if (!unique.contains(id))
                unique << id;
        QStringList unseen;
        for (const QString& id : unique)
            if (!read_chats::contains(seen, id))
                unseen << id;
        // One id outside the visible chats refuses the whole read, so the rest is not read without
        // the model knowing that a chat was missing.
        if (!unseen.isEmpty()) {
            co_return refuse(QStringLiteral("Chat ") + read_chats::plural(unseen.size(), "id", "ids") + QStringLiteral(" ")
                             + unseen.join(QStringLiteral(", ")) + QStringLiteral(" ")
                             + read_chats::plural(unseen.size(), "is", "are")
                             + QStringLiteral(" not among the chats this user can see, so nothing was read. Use ids from "
                                              "the chat list or from pick_chats, then call read_chats again."));
        }
        if (unique.isEmpty()) {
            co_return refuse(QStringLiteral("`room_ids` is empty, so there is nothing to read. Leave it out to read each "
                                            "collection's own chats, or give the chats to read."));
        }
        // Without a given start, every collection needs a watch. One collection without it refuses
        // the read for the others too. Only the presence of a watch is checked, not whether it
        // covers the requested chats.
        if (!request.from) {
            std::vector<collection::Collection> unwatched;
            for (const collection::Collection& c : collections)
                if (!agent.watchFor(c.uid()))
                    unwatched.push_back(c);
            if (!unwatched.empty()) {
                std::map<QString, QString> names;
                // The names serve only the wording of the refusal, so a failure to read them must
                // not replace it with an exception.
                try {
                    Future<std::map<QString, QString>> reading = ports.roomNames(unique);
                    names = co_await reading;
                } catch (...) {
                    // The ids stand in for names that cannot be read.
                }
                QStringList chatNames;
                // The lookup is guarded because `names[id]` would insert an empty name for an
                // unknown id, and the text would then show a gap.
                for (const QString& id : unique)
                    chatNames << (names.contains(id) ? names[id] : id);
                co_return refuse(collection::joinedNamesOf(unwatched) + QStringLiteral(" ")
                                 + read_chats::plural(static_cast<qsizetype>(unwatched.size()), "has", "have")
                                 + QStringLiteral(" no saved start or plan for these chats, and no start was given, so "
                                                  "nothing was read. Pass `from` or `how_far_back` for ")
                                 + chatNames.join(QStringLiteral(", ")) + QStringLiteral(" and call read_chats again."));
            }
        }
        // Set only in this branch. When no chats were asked for, the fill gets no rooms at all,
        // which is different from an empty list.
        rooms = unique;
        Future<std::vector<ReadChatsFact>> factsRead = chatFacts(ports, agent, collections, unique, visible);
        notes = describeFacts(co_await factsRead);
    } else {
        // Here a part can go ahead: collections with visible chats of their own are read, and the
        // rest are mentioned in a note. The read is refused only when none is readable.
        std::vector<collection::Collection> readable;
        std::vector<collection::Collection> left;
        for (const collection::Collection& c : collections) {
            const ExtractionWatch* watch = agent.watchFor(c.uid());
            if (watch && !watchChats(*watch, visible).empty())
                readable.push_back(c);
            else
                left.push_back(c);
        }
        const auto count = static_cast<qsizetype>(left.size());
        if (readable.empty()) {
            co_return refuse(collection::joinedNamesOf(left) + QStringLiteral(" ") + read_chats::plural(count, "has", "have")
                             + QStringLiteral(" no chats to read from: ")
                             + read_chats::plural(count, "it was", "they were")
                             + QStringLiteral(" never set up with any. Nothing was read. Ask the user which chats to read "
                                              "(pick_chats), then call read_chats again with `room_ids`."));
        }
        if (!left.empty()) {
            notes << collection::joinedNamesOf(left) + QStringLiteral(" ") + read_chats::plural(count, "was", "were")
                         + QStringLiteral(" left out: no chats to read from. Give `room_ids` to read chats into ")
                         + read_chats::plural(count, "it", "them") + QStringLiteral(".");
        }
        // Narrowed before the fill is built, so the fill, its instructions and the result's text
        // name only collections that are really read. The note above has to use `left` for the
        // others.
        collections = std::move(readable);
    }

    ExtractionFillRequest fill{.agent = agent};
    // Copied rather than moved, because the list is needed again for the instructions and for the
    // result.
    fill.collections = collections;
    fill.conversationId = conversationId;
    fill.onFinished = std::move(onFinished);
    fill.rooms = rooms;
    fill.from = request.from;
    fill.again = request.again;
    fill.kind = request.again ? ExtractionFillKind::again : ExtractionFillKind::read;
    // Blank instructions count as none given, so a text of spaces does not reach the fill as an
    // instruction.
    if (request.instructions && !request.instructions->trimmed().isEmpty())
        fill.runInstructions = request.instructions->trimmed();
    fill.collectionInstructions = instructionsByName(request.collectionInstructions, collections);
    Future<ExtractionFillStart> starting = ports.begin(std::move(fill));
    ExtractionFillStart start = co_await starting;

    ReadChatsResult out;
    out.collections = std::move(collections);
    out.again = request.again;
    out.notes = std::move(notes);
    // A start with neither a fill nor a place in the queue means there was nothing to read. A
    // queued one counts as started, and `toToolText` tells the two apart.
    if (!start.fill && !start.queued()) {
        out.kind = ReadChatsResult::Kind::nothingNew;
        // Has to be copied before `start` is moved into the result below.
        out.lastRead = start.lastRead;
    } else {
        out.kind = ReadChatsResult::Kind::started;
    }
    out.start = std::move(start);
    co_return out;
}

// A refusal is its message alone. The other kinds give one main text, and any notes follow on
// lines of their own.
QString ReadChatsResult::toToolText(const QDateTime& now) const
{
    QStringList lines;
    switch (kind) {
    case Kind::refused:
        return message;
    case Kind::started:
        if (start.queued()) {
            // The number is written only from 2 on: position 3 adds " (3 ahead)", while 1 adds
            // nothing, as "waits behind it" already says that.
            lines << QStringLiteral("Another read is already running on this device. This one waits behind it")
                         + (start.position >= 2 ? QStringLiteral(" (") + QString::number(start.position)
                                                      + QStringLiteral(" ahead)")
                                                : QString())
                         + QStringLiteral(" and starts by itself when that one is done. The user sees both. Tell them, "
                                          "and do not call read_chats again.");
        } else {
            QString amount;
            // The amount is left out when both counts are 0. Otherwise it ends in a space so that
            // "into" can follow: 120 messages and 1 chat give "about 120 messages in 1 chat into
            // Leads".
            if (start.messages != 0 || start.chats != 0) {
                amount = QStringLiteral("about ") + QString::number(start.messages) + QStringLiteral(" ")
                         + read_chats::plural(start.messages, "message", "messages") + QStringLiteral(" in ")
                         + QString::number(start.chats) + QStringLiteral(" ")
                         + read_chats::plural(start.chats, "chat", "chats") + QStringLiteral(" ");
            }
            lines << QStringLiteral("Reading started in the background: ") + amount + QStringLiteral("into ")
                         + collection::joinedNamesOf(collections) + QStringLiteral(", oldest message first.")
                         + (again ? QStringLiteral(" This goes through messages that were already read, and updates "
                                                   "what exists.")
                                  : QString())
                         + QStringLiteral(" The user sees how far it has got. A note tells you when it is done, so do "
                                          "not check on it or call read_chats again.");
        }
        break;
    case Kind::nothingNew: {
        QStringList parts;
        for (const collection::Collection& c : collections) {
            // `lastRead` is keyed by uid, and a collection without an entry is written as never
            // read. Two collections could give "Leads: last read at 14:05; Jobs: never read".
            const auto read = lastRead.find(c.uid());
            parts << c.name() + QStringLiteral(": ")
                         + (read == lastRead.end()
                                ? QStringLiteral("never read")
                                : QStringLiteral("last read ")
                                      + ReadChatsRun::formatWhen(read_chats::timeOf(read->second), now));
        }
        const QString times = parts.join(QStringLiteral("; "));
        // The two cases need different advice: a repeated read found no messages in the range at
        // all, while a normal one found none that are new and can offer to go through the old
        // ones.
        if (again) {
            lines << QStringLiteral("Nothing to read again: there are no messages in that stretch of those chats. No run "
                                    "was started. (")
                         + times + QStringLiteral(")");
        } else {
            lines << QStringLiteral("Nothing new since the last read, so no run was started. (") + times
                         + QStringLiteral(")");
            lines << QStringLiteral("Tell the user their chats are up to date, with when each collection was last read, "
                                    "and offer to go through them again, which reads messages already read.");
        }
        break;
    }
    }
    lines << notes;
    return lines.join(QStringLiteral("\n"));
}

} // namespace pellum::extraction
