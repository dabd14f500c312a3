/*
 * Offers the model a tool that reads whole chats into collections, and carries out its calls.
 * readChatsTool describes the arguments, readChatsCall turns the JSON into typed options and
 * VarnelReadPath::readRooms settles which rooms are meant. readChats then checks connection,
 * running imports and collection names before startRead hands a request to the start port, once
 * for all collections or, through readOwnChats, once per collection. An unset room list means each
 * collection's own chats, a distinction carried all the way down. Bad arguments raise
 * ToolValidationException, while states such as missing chats or an unreachable server come back
 * as ordinary answer text.
 */
#include "services/dorvik/varnel/VarnelFillTools.h"

#include "core/utils/JsonSchema.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/extraction/models/ExtractionStartException.h"

#include <QtCore/QTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pellum::dorvik::varnel {

// Returned by readChats as a normal answer, not thrown, since the arguments may be fine and only
// the connection is lacking.
const char* const kVarnelNotConnectedToRead =
    "Not started: no chats are connected yet, so there is nothing to read. Tell the user in a line, with where to "
    "connect: [Open Chats](app:chats), \"Connect WhatsApp\", scan the QR code the way WhatsApp Web works. Once "
    "connected, the same request works.";

namespace varnel_fill_tools {

// Used both when the start port is unset and when starting raises ExtractionStartException, so the
// model is told the same in either case.
constexpr const char* kCannotStart = "Reading could not start: the app could not reach the server. Nothing was read. "
                                     "Tell the user, and that they can ask again in a moment.";

// Built from the same list varnelReadHowFar checks against, so the tool's description and the
// error text name the values that are accepted.
QString countsLine()
{
    QStringList counts;
    for (const int count : kVarnelReadCounts)
        counts << QString::number(count);
    return counts.join(QStringLiteral(", "));
}

// Other tools are mentioned only if they are offered, so the model is not sent to one it does not
// have. With offers unset, all of them count as offered.
std::string description(const std::function<bool(VarnelTool)>& offers)
{
    const auto offered = [&offers](VarnelTool tool) { return !offers || offers(tool); };
    return "Read whole chats into collections the user has, in the background and to the end, oldest message first: it "
           "makes records from them and updates the ones they already have. Use it when they ask to organise, update or "
           "add what is new from their chats (\"organise my chats\", \"update my Leads\", \"add what's new\"), to read "
           "one chat they point at into a collection, and to organise again with `again` true"
           + std::string(offered(VarnelTool::pickChats) ? ", after pick_chats has asked which chats and from when" : "")
           + ". With nothing else given it reads each collection's own chats from where "
           "it left off, and tells you when there is nothing new. `chats`, `room_ids` or `chat_names` read other chats "
           "into those collections for this request only, and `from` or `how_far_back` starts further back. "
           + std::string(offered(VarnelTool::draftRecords) ? "It is not for messages the user picked or details they "
                                                              "typed: that is draft_records. "
                                                            : "")
           + "The result gives facts and the next step; it does not end your turn, and a note arrives when the reading is done.";
}

//! The value as text: a string as it is, null or absent as empty, anything else as its JSON.
QString textOf(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The number 12 becomes "12" and a list becomes its JSON text, so a value of an unexpected
    // type goes on to the caller's own check instead of throwing here.
    return QString::fromStdString(value.dump());
}

// An absent key and arguments that are not an object both give the shared null, so callers need no
// checks of their own. Otherwise the reference points into arguments and is valid only as long as
// that object lives unchanged.
const Json& at(const Json& arguments, const char* key)
{
    static const Json none;
    if (!arguments.is_object())
        return none;
    const auto found = arguments.find(key);
    return found == arguments.end() ? none : *found;
}

//! The entries of a list as trimmed texts, blank ones dropped; a value that is no list gives none.
QStringList textsOf(const Json& value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const Json& item : value) {
        const QString text = textOf(item).trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// Keeps the place of the first occurrence, so the order in which chats were given survives.
void addOnce(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list << value;
}

//! "WhatsApp (+44 7700 900123)": the network's name and the first known of the account's
//! phone, user name, e-mail and name.
QString accountName(const chat::ChatBridge& account)
{
    QString out = account.networkName.value_or(account.network);
    for (const std::optional<QString>* known : {&account.phone, &account.username, &account.email, &account.name}) {
        // A known but blank entry is passed over in favour of the next one; when none is left, the
        // network's name is returned without brackets.
        if (*known && !(*known)->trimmed().isEmpty())
            return out + QStringLiteral(" (") + (*known)->trimmed() + QStringLiteral(")");
    }
    return out;
}

QString namesOf(const std::vector<chat::ChatBridge>& accounts)
{
    QStringList names;
    for (const chat::ChatBridge& account : accounts)
        names << accountName(account);
    return names.join(QStringLiteral(", "));
}

utils::Instant instantOf(const QDateTime& time)
{
    // Counts from the epoch, so the time zone carried by the QDateTime does not shift the moment.
    return utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QStringList uidsOf(const std::vector<collection::Collection>& collections)
{
    QStringList uids;
    for (const collection::Collection& c : collections)
        uids << c.uid();
    return uids;
}

// Compares only the type of the payload, which serves as a mark; an answer without a payload gives
// false.
bool nothingNew(const ToolAnswer& answer)
{
    return answer.payload.type() == typeid(VarnelNothingToFill);
}

} // namespace varnel_fill_tools

namespace vft = varnel_fill_tools;

// Case and the blanks around the wanted name are ignored, so " leads " finds "Leads"; the first
// match wins. namesLine is not searched, it only goes into the error so the model can pick an
// existing name.
collection::Collection varnelCollectionNamed(const QString& name, const std::vector<collection::Collection>& all,
                                             const QString& namesLine)
{
    const QString wanted = name.trimmed().toLower();
    for (const collection::Collection& c : all) {
        if (c.name().toLower() == wanted)
            return c;
    }
    throw ToolValidationException({("Collection `" + name + "` does not exist. Existing collections: " + namesLine
                                    + ". To make a new collection, call organise with `wants` \"new\" and its name "
                                      "in `request`.")
                                       .toStdString()});
}

// Gives local midnight at the start of the named day. Blank or null means no start was asked for,
// while text that is not a day, or a day still to come, throws. "YYYY-MM-DD 14:30" gives that
// day's midnight, as the time is checked but then dropped.
std::optional<QDateTime> varnelReadFrom(const Json& value, const QDateTime& now)
{
    const QString text = vft::textOf(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A day, or a day with a time whose time part is dropped.
    QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    // Writing a T at index 10 lets one ISO parse cover both separators, but it also hides what
    // stood there, so the original character is tested too. Without that test a day followed by
    // "x14:30" would pass.
    if (day.isValid() && text.size() > 10) {
        QString withTime = text;
        withTime[10] = QLatin1Char('T');
        if ((text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' '))
            || !QDateTime::fromString(withTime, Qt::ISODate).isValid())
            day = QDate();
    }
    if (!day.isValid())
        throw ToolValidationException({"`from` must be a day written YYYY-MM-DD, such as "
                                       + now.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()
                                       + ". Leave it out to read what is new."});
    // Today is accepted at any hour, because its midnight is not later than now; tomorrow's
    // midnight is.
    const QDateTime midnight(day, QTime(0, 0), Qt::LocalTime);
    if (midnight > now)
        throw ToolValidationException(
            {"`from` is in the future. Give a day that has passed, or leave it out to read what is new."});
    return midnight;
}

// Takes a number or a numeric string and returns it only if it is one of kVarnelReadCounts. A
// fraction is cut off first, so 50.9 is looked up as 50, and " 50 " as text is looked up the same
// way. Null means not given; booleans, lists and objects end in the exception.
std::optional<int> varnelReadHowFar(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    std::optional<long long> count;
    if (value.is_number()) {
        const double number = value.get<double>();
        // Casting a NaN, an infinity or a value beyond the range of long long would be undefined,
        // so such numbers leave count empty and are refused below.
        if (std::isfinite(number) && std::fabs(number) < 1e9)
            count = static_cast<long long>(std::trunc(number));
    } else if (value.is_string()) {
        bool ok = false;
        const long long parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            count = parsed;
    }
    if (count && *count > 0
        && std::find(kVarnelReadCounts.begin(), kVarnelReadCounts.end(), *count) != kVarnelReadCounts.end())
        return static_cast<int>(*count);
    throw ToolValidationException({"`how_far_back` is one of " + vft::countsLine().toStdString()
                                   + " messages per chat. Leave it out to read what is new."});
}

// Forgiving on purpose of shape: a value that is no list gives an empty map, and entries lacking a
// name or a text are skipped without an error. When a collection is named twice, the later
// instructions replace the earlier ones.
std::map<QString, QString> varnelReadCollectionInstructions(const Json& value)
{
    std::map<QString, QString> out;
    if (!value.is_array())
        return out;
    for (const Json& entry : value) {
        if (!entry.is_object())
            continue;
        const QString collection = vft::textOf(vft::at(entry, "collection")).trimmed();
        const QString instructions = vft::textOf(vft::at(entry, "instructions")).trimmed();
        if (collection.isEmpty() || instructions.isEmpty())
            continue;
        out[collection] = instructions;
    }
    return out;
}

VarnelReadPath::VarnelReadPath(VarnelReadPathPorts ports) : m_ports(std::move(ports)) {}

// The clock can be supplied through the ports; startRead and reachOf both ask here, so they follow
// the same source of time.
QDateTime VarnelReadPath::now() const
{
    return m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
}

// An account that is merely listed is not enough, at least one has to be linked. With the port
// unset the answer is false, which makes readChats stop before doing anything else.
bool VarnelReadPath::chatsConnected() const
{
    if (!m_ports.linkedAccounts)
        return false;
    const std::vector<chat::ChatBridge> linked = m_ports.linkedAccounts();
    return std::any_of(linked.begin(), linked.end(), [](const chat::ChatBridge& account) { return account.isLinked(); });
}

// Asks the user to wait, once per set of importing accounts. If accounts b and a are importing,
// the key is "a,b": the first call stores it and returns the text, a repeat finds it stored and
// returns nothing, so the read goes ahead. When another account joins, the key differs and the
// question is asked again.
std::optional<std::string> VarnelReadPath::importWait(VarnelTool tool)
{
    const std::vector<chat::ChatBridge> importing =
        m_ports.importingAccounts ? m_ports.importingAccounts() : std::vector<chat::ChatBridge>{};
    if (importing.empty())
        return std::nullopt;
    QStringList ids;
    for (const chat::ChatBridge& account : importing)
        ids << account.id;
    // Sorted so that the same accounts reported in another order give the same key and the user is
    // not asked twice.
    ids.sort();
    const QString key = ids.join(QLatin1Char(','));
    if (m_ports.importKey && m_ports.importKey() == key)
        return std::nullopt;
    // Stored before the text is returned, because the repeated call the text invites gets past
    // this check only by finding the key. If the key ports are unset, the question comes back as
    // long as an import runs.
    if (m_ports.setImportKey)
        m_ports.setImportKey(key);

    // Accounts that are linked and not importing. They decide the wording: with none, going ahead
    // means reading partial chats; with some, it means reading those already in.
    std::vector<chat::ChatBridge> ready;
    if (m_ports.linkedAccounts) {
        for (const chat::ChatBridge& account : m_ports.linkedAccounts()) {
            if (account.isLinked() && !ids.contains(account.id))
                ready.push_back(account);
        }
    }
    const bool one = importing.size() == 1;
    QString text = QStringLiteral("Not started: ") + vft::namesOf(importing) + QStringLiteral(" ")
                   + QLatin1String(one ? "was" : "were") + QStringLiteral(" just connected and ")
                   + QLatin1String(one ? "its" : "their") + QStringLiteral(" chats are still coming in");
    if (ready.empty()) {
        text += QStringLiteral(
            ", so organising now would only see part of their chats. In a line or two, tell the user their chats are "
            "still coming in, that it can take up to 30 minutes and the chat list shows while it runs, and that it is "
            "best to organise once that is done; then ask whether to wait or go ahead with what has come in so far. If "
            "they want to go ahead, call ");
    } else {
        text += QStringLiteral(", while ") + vft::namesOf(ready) + QStringLiteral(" ")
                + QLatin1String(ready.size() == 1 ? "is" : "are")
                + QStringLiteral(" ready. In a line or two, tell the user and ask whether to go ahead with the chats "
                                 "already in, or wait until the new chats are in (the chat list shows while they are "
                                 "coming in). If they want to go ahead, call ");
    }
    text += QString::fromStdString(wireName(tool)) + QStringLiteral(" again and it starts.");
    return text.toStdString();
}

// Resolves the choices that point at particular chats. A list is a settled choice, and no value
// means that `chats` holds none of the words handled here. leaveOut is only the word the error
// texts suggest as a way out, such as "own". The arguments are taken by value because they are
// needed across awaits.
Future<std::optional<QStringList>> VarnelReadPath::pinnedRooms(Json arguments, QString leaveOut)
{
    const QString chats = vft::textOf(vft::at(arguments, "chats")).trimmed();
    const std::string orNone = "call again with `chats` \"" + leaveOut.toStdString() + "\".";
    if (chats == QLatin1String("open")) {
        const std::optional<QString> open = m_ports.openRoom ? m_ports.openRoom() : std::nullopt;
        if (!open)
            throw ToolValidationException({"No chat is open. Ask which chat they mean, or " + orNone});
        co_return QStringList{*open};
    }
    if (chats == QLatin1String("attached")) {
        const std::vector<QString> attached = m_ports.attachedRooms ? m_ports.attachedRooms() : std::vector<QString>{};
        if (attached.empty())
            throw ToolValidationException({"No chats are attached. Ask which chats they mean, or " + orNone});
        QStringList out;
        // The same chat can be attached more than once, but is read once.
        for (const QString& room : attached)
            vft::addOnce(out, room);
        co_return out;
    }
    // Every name must be found or the call is refused, so a read never quietly covers fewer chats
    // than asked. With "Football" found and "Flats" not, the error says "No chat matches Flats."
    // The first hit of a search is taken, and without a search port all names count as missing.
    if (chats == QLatin1String("named")) {
        const QStringList names = vft::textsOf(vft::at(arguments, "chat_names"));
        QStringList found;
        QStringList missing;
        for (const QString& name : names) {
            std::vector<QString> hits;
            if (m_ports.searchRooms) {
                Future<std::vector<QString>> searching = m_ports.searchRooms(name);
                hits = co_await searching;
            }
            if (hits.empty())
                missing << name;
            else
                vft::addOnce(found, hits.front());
        }
        if (!found.isEmpty() && missing.isEmpty())
            co_return found;
        const std::string first = names.isEmpty()
                                      ? std::string("`chat_names` is empty.")
                                      : "No chat matches " + missing.join(QStringLiteral(", ")).toStdString() + ".";
        throw ToolValidationException({first, (offers(VarnelTool::listChats) ? "Find the chat with list_chats and pass its exact name, or "
                                                                               : "Pass the chat's exact name, or ")
                                                  + orNone});
    }
    // An empty list, as opposed to no value, says that all chats were chosen and none is pinned.
    // readRooms expands "all" itself before it would get here.
    if (chats == QLatin1String("all"))
        co_return QStringList{};
    co_return std::nullopt;
}

// Decides the rooms in order of precedence: `room_ids` when it has entries, then `chats`. No value
// stands for each collection's own chats, and is also what an unknown word in `chats` leads to,
// since pinnedRooms does not recognise it either.
Future<std::optional<QStringList>> VarnelReadPath::readRooms(Json arguments)
{
    const QStringList given = vft::textsOf(vft::at(arguments, "room_ids"));
    if (!given.isEmpty()) {
        QStringList out;
        for (const QString& id : given) {
            // These two words belong in `chats`, but are accepted among the ids and swapped for
            // the rooms they stand for. Passing them on as ids would ask for rooms by those names.
            // If no chat is open or attached, the exception from pinnedRooms ends the call.
            if (id == QLatin1String("open") || id == QLatin1String("attached")) {
                Json asked = Json::object();
                asked["chats"] = id.toStdString();
                Future<std::optional<QStringList>> pinning = pinnedRooms(std::move(asked), QStringLiteral("own"));
                const std::optional<QStringList> pinned = co_await pinning;
                for (const QString& room : pinned.value_or(QStringList{}))
                    vft::addOnce(out, room);
            } else {
                vft::addOnce(out, id);
            }
        }
        co_return out;
    }
    const QString chats = vft::textOf(vft::at(arguments, "chats")).trimmed();
    if (chats.isEmpty() || chats == QLatin1String("own"))
        co_return std::nullopt;
    if (chats == QLatin1String("all") || chats == QLatin1String("groups") || chats == QLatin1String("one_to_one")) {
        // No value asks for both sorts, false for groups and true for one-to-one chats.
        const std::optional<bool> direct = chats == QLatin1String("all")      ? std::nullopt
                                           : chats == QLatin1String("groups") ? std::optional<bool>(false)
                                                                              : std::optional<bool>(true);
        std::vector<QString> visible;
        if (m_ports.visibleRooms) {
            Future<std::vector<QString>> listing = m_ports.visibleRooms(direct);
            visible = co_await listing;
        }
        // Refused here because an empty list returned from this point would count as a choice of
        // rooms, not as a fallback to the collections' own chats. An unset visibleRooms port ends
        // up here as well.
        if (visible.empty()) {
            const std::string kind = chats == QLatin1String("groups")       ? "group "
                                     : chats == QLatin1String("one_to_one") ? "one-to-one "
                                                                            : "";
            throw ToolValidationException(
                {"There are no " + kind + "chats to read. Leave `chats` out to read each collection's own chats."});
        }
        QStringList out;
        for (const QString& room : visible)
            vft::addOnce(out, room);
        co_return out;
    }
    // Leaves "open", "attached" and "named" to pinnedRooms.
    Future<std::optional<QStringList>> pinning = pinnedRooms(std::move(arguments), QStringLiteral("own"));
    co_return co_await pinning;
}

// Turns "the latest count messages" into one start time for all the rooms: the earliest of their
// nth newest messages. If the 50th newest is from Monday in one chat and from Friday in another,
// the answer is Monday, so the second chat is read further back than 50 messages.
Future<QDateTime> VarnelReadPath::reachOf(QStringList rooms, int count)
{
    QHash<QString, QDateTime> starts;
    if (m_ports.nthNewest && !rooms.isEmpty()) {
        Future<QHash<QString, QDateTime>> reading = m_ports.nthNewest(QSet<QString>(rooms.begin(), rooms.end()), count);
        starts = co_await reading;
    }
    std::optional<QDateTime> earliest;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
        // Invalid times are left out, as comparing them could displace a real one. If no valid
        // time remains, the current time is returned.
        if (it.value().isValid() && (!earliest || it.value() < *earliest))
            earliest = it.value();
    }
    co_return earliest.value_or(now());
}

// Runs the checks in turn and then picks a route: chosen rooms share one read for all collections,
// no rooms and no start continue the own chats in one read, and a start or count for own chats
// goes collection by collection.
Future<ToolAnswer> VarnelReadPath::readChats(QStringList names, std::optional<QStringList> rooms, VarnelReadOptions options,
                                             QString conversationId)
{
    // Kept in the frame: the path may be dropped by its holder while a read waits.
    const VarnelReadPathPtr keep = shared_from_this();
    if (!chatsConnected())
        co_return ToolAnswer{kVarnelNotConnectedToRead, {}};
    // Kept behind the connection check because importWait stores its key when it asks; calling it
    // earlier could use up the question on a call that stops anyway.
    if (std::optional<std::string> wait = importWait(VarnelTool::readChats))
        co_return ToolAnswer{std::move(*wait), {}};
    const std::vector<collection::Collection> all =
        m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    auto resolved = extraction::ReadChatsRun::resolveCollections(names, all);
    // The result holds either the collections or a refusal, whose message becomes the answer as it
    // is.
    if (const auto* refused = std::get_if<extraction::ReadChatsResult>(&resolved))
        co_return ToolAnswer{refused->message.toStdString(), {}};
    std::vector<collection::Collection> collections = std::get<std::vector<collection::Collection>>(std::move(resolved));

    if (rooms) {
        // The count is turned into a start time here and replaces any `from`, as startRead looks
        // at the time and not at the count.
        if (options.messages) {
            Future<QDateTime> reaching = reachOf(*rooms, *options.messages);
            options.from = co_await reaching;
        }
        Future<ToolAnswer> reading = startRead(std::move(collections), std::move(rooms), std::move(options), conversationId);
        co_return co_await reading;
    }
    // With no start given, roomIds stays unset and the request goes out for all the collections
    // together.
    if (!options.from && !options.messages) {
        Future<ToolAnswer> reading = startRead(std::move(collections), std::nullopt, std::move(options), conversationId);
        co_return co_await reading;
    }
    // Rooms and the reach of a count differ between collections, so a single start for all of them
    // would not fit.
    Future<ToolAnswer> reading = readOwnChats(std::move(collections), std::move(options), conversationId);
    co_return co_await reading;
}

// The one place where a request reaches the start port. Collections go in by name, a missing room
// list stays missing, and options.messages is not read, so callers must have turned a count into
// options.from beforehand.
Future<ToolAnswer> VarnelReadPath::startRead(std::vector<collection::Collection> collections,
                                             std::optional<QStringList> rooms, VarnelReadOptions options,
                                             QString conversationId)
{
    const VarnelReadPathPtr keep = shared_from_this();
    extraction::ReadChatsRequest request;
    for (const collection::Collection& c : collections)
        request.collectionNames << c.name();
    request.roomIds = std::move(rooms);
    if (options.from)
        request.from = vft::instantOf(*options.from);
    request.again = options.again;
    request.instructions = options.instructions;
    request.collectionInstructions = options.collectionInstructions;

    if (!m_ports.start)
        co_return ToolAnswer{vft::kCannotStart, {}};
    extraction::ReadChatsResult result;
    // Built outside the try block: g++ 12 destroys temporaries of a co_await inside one twice.
    Future<extraction::ReadChatsResult> starting = m_ports.start(std::move(request), conversationId);
    try {
        result = co_await starting;
    } catch (const extraction::ExtractionStartException&) {
        co_return ToolAnswer{vft::kCannotStart, {}};
    }
    // The follow-up steps belong to a read that was taken on; for other outcomes only the text is
    // passed back.
    if (result.kind == extraction::ReadChatsResult::Kind::started) {
        if (m_ports.takeNew) {
            Future<void> taking = m_ports.takeNew(vft::uidsOf(result.collections));
            co_await taking;
        }
        // queuedStart is dereferenced only after queued() has confirmed the wait, and the
        // conversation is handed over with it so the waiting read can be tied to who asked.
        if (result.start.queued() && m_ports.noteQueued)
            m_ports.noteQueued(conversationId, result.collections, *result.start.queuedStart);
    }
    ToolAnswer answer{result.toToolText(now()).toStdString(), {}};
    // Marks the answer for nothingNew, so readOwnChats can tell this outcome without looking at
    // the text.
    if (result.kind == extraction::ReadChatsResult::Kind::nothingNew)
        answer.payload = VarnelNothingToFill{};
    co_return answer;
}

// Starts one read per collection, each awaited before the next, and joins their answers line by
// line. If A has two rooms and B has none, A's line is what startRead answered and B's asks which
// chats to use, and the whole is not marked as nothing to fill.
Future<ToolAnswer> VarnelReadPath::readOwnChats(std::vector<collection::Collection> collections, VarnelReadOptions options,
                                                QString conversationId)
{
    const VarnelReadPathPtr keep = shared_from_this();
    std::map<QString, std::vector<QString>> own;
    // Without this port the map stays empty, and each collection is answered as having no chats of
    // its own.
    if (m_ports.ownChats) {
        Future<std::map<QString, std::vector<QString>>> reading = m_ports.ownChats(collections);
        own = co_await reading;
    }
    QStringList lines;
    // Begins false for an empty list, so a call without collections is not marked as nothing new.
    // After that, a single collection with another outcome clears it for good.
    bool allNothingNew = !collections.empty();
    for (const collection::Collection& c : collections) {
        const auto found = own.find(c.uid());
        if (found == own.end() || found->second.empty()) {
            allNothingNew = false;
            lines << c.name()
                         + QStringLiteral(" has no chats of its own to read from, so nothing was read for it. Ask the "
                                          "user which chats")
                         + (offers(VarnelTool::pickChats) ? QStringLiteral(" (pick_chats)") : QString())
                         + QStringLiteral(", then call read_chats again with `room_ids`.");
            continue;
        }
        QStringList chats;
        for (const QString& room : found->second)
            vft::addOnce(chats, room);
        // A copy for each collection, so the start worked out from one collection's chats does not
        // carry over to the next.
        VarnelReadOptions one = options;
        if (options.messages) {
            Future<QDateTime> reaching = reachOf(chats, *options.messages);
            one.from = co_await reaching;
        }
        Future<ToolAnswer> reading = startRead({c}, chats, std::move(one), conversationId);
        const ToolAnswer answer = co_await reading;
        allNothingNew = allNothingNew && vft::nothingNew(answer);
        lines << QString::fromStdString(answer.text);
    }
    ToolAnswer out{lines.join(QLatin1Char('\n')).toStdString(), {}};
    if (allNothingNew)
        out.payload = VarnelNothingToFill{};
    co_return out;
}

namespace varnel_fill_tools {

// Translates the model's JSON into names, rooms and options, then hands over to readChats. The
// path is held as a shared pointer for the whole call, and arguments are copied into readRooms
// because they are read again after its await.
Future<ToolAnswer> readChatsCall(VarnelReadPathPtr path, Json arguments, ToolPreviewCallback preview, QString conversationId,
                                 VarnelReadPathPorts ports)
{
    QStringList names;
    // The conditional makes a copy, which the loop keeps alive while it runs; a value that is no
    // list is treated as an empty one.
    for (const Json& item : at(arguments, "collections").is_array() ? at(arguments, "collections") : Json::array()) {
        const QString name = textOf(item).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    Future<std::optional<QStringList>> choosing = path->readRooms(arguments);
    std::optional<QStringList> rooms = co_await choosing;
    const QDateTime now = ports.now ? ports.now() : QDateTime::currentDateTime();
    VarnelReadOptions options;
    options.from = varnelReadFrom(at(arguments, "from"), now);
    options.messages = varnelReadHowFar(at(arguments, "how_far_back"));
    // Both would set the same start, and readChats lets a count overwrite the day, so one of them
    // would be lost without a word.
    if (options.from && options.messages)
        throw ToolValidationException({"Give `from` or `how_far_back`, not both."});
    // Placed after the checks above, so arguments they refuse do not put up the starting text.
    if (preview && ports.startingText)
        preview(ports.startingText().toStdString(), std::nullopt);
    // Only a JSON true counts; the text "true" or the number 1 leaves it off, so messages are not
    // read again by accident.
    options.again = at(arguments, "again").is_boolean() && at(arguments, "again").get<bool>();
    if (const QString instructions = textOf(at(arguments, "instructions")).trimmed(); !instructions.isEmpty())
        options.instructions = instructions;
    options.collectionInstructions = varnelReadCollectionInstructions(at(arguments, "collection_instructions"));
    Future<ToolAnswer> reading = path->readChats(std::move(names), std::move(rooms), std::move(options), conversationId);
    co_return co_await reading;
}

} // namespace varnel_fill_tools

// Describes the tool to the model and binds it to this path. The property names must match the
// keys looked up in readChatsCall, readRooms and pinnedRooms, or an argument would be taken as
// absent. Which other tools the texts mention is settled when the tool is built.
DorvikLlmTool VarnelReadPath::readChatsTool()
{
    using utils::JsonSchema;
    using Type = utils::JsonParameterType;
    using Fields = JsonSchema::Fields;
    const JsonSchema text(Type::String);
    // The shape of one entry of `collection_instructions`; varnelReadCollectionInstructions reads
    // the same two keys and skips an entry in which either is blank.
    const JsonSchema instruction(
        Type::Object,
        Fields().withProperties({
            {"collection", JsonSchema(Type::String, Fields().withDescription("The exact name of one of `collections`.").withRequired())},
            {"instructions",
             JsonSchema(Type::String, Fields().withDescription("What applies to that collection, in the user's words.").withRequired())},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collections",
         JsonSchema::array(text, JsonSchema::ArrayFields()
                                     .withDescription("The exact names of the collections to read into; all of them when "
                                                      "the user said all.")
                                     .withMinItems(1)
                                     .withRequired())},
        {"chats", JsonSchema(Type::String,
                             Fields()
                                 .withDescription("Which chats, when not each collection's own: \"all\", \"groups\", "
                                                  "\"one_to_one\", \"open\" for the chat beside you, \"attached\" for chats "
                                                  "attached to their message, \"named\" for `chat_names`. Leave out for "
                                                  "each collection's own chats.")
                                 .withEnum({"own", "all", "groups", "one_to_one", "open", "attached", "named"}))},
        {"chat_names", JsonSchema::array(text, JsonSchema::ArrayFields().withDescription(
                                                   "For \"named\": the chat names as the user wrote them."))},
        {"room_ids", JsonSchema::array(text, JsonSchema::ArrayFields().withDescription(
                                                 (offers(VarnelTool::pickChats) ? "Exact chat ids, as pick_chats or the chat list gave them. "
                                                                                : "Exact chat ids, as the chat list gave them. ")
                                                 + std::string("These take the place of `chats`.")))},
        {"from", JsonSchema(Type::String, Fields().withDescription("Read these chats from this day on, written YYYY-MM-DD. "
                                                                   "Leave out to read what is new."))},
        {"how_far_back",
         JsonSchema(Type::Integer, Fields().withDescription("Instead of `from`: read the latest this many messages of each "
                                                            "chat, one of "
                                                            + vft::countsLine().toStdString()
                                                            + ". Leave out to read what is new."))},
        {"again", JsonSchema(Type::Boolean, Fields().withDescription("True to go through messages that were already read, "
                                                                     "which updates what exists. Only when they asked to "
                                                                     "organise again."))},
        {"instructions",
         JsonSchema(Type::String, Fields().withDescription("Optional. Anything the user said that applies to this whole "
                                                           "read, in their words, e.g. \"only for-sale listings\". The "
                                                           "reader is told it for every collection."))},
        {"collection_instructions",
         JsonSchema::array(instruction, JsonSchema::ArrayFields().withDescription(
                                            "Optional. Anything the user said that applies to one collection in this read."))},
    };
    // The tool holds the path weakly, so a tool that outlives its path does not keep it alive.
    // During a call the locked pointer is passed on and holds it until the answer is there.
    const std::weak_ptr<VarnelReadPath> weak = weak_from_this();
    return DorvikLlmTool(
        wireName(VarnelTool::readChats), vft::description(m_ports.offers),
        [weak](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
               const std::shared_ptr<DorvikLlmConversation>& conversation) -> Future<ToolAnswer> {
            const VarnelReadPathPtr path = weak.lock();
            if (!path)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // Without a conversation the read still goes ahead, under an empty conversation id.
            const QString id = conversation ? QString::fromStdString(conversation->id) : QString();
            // Absent arguments become an empty object, so each one takes its default. The ports
            // are passed by value, giving the coroutine its own copy across its awaits.
            return vft::readChatsCall(path, arguments.value_or(Json::object()), preview, id, path->m_ports);
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
