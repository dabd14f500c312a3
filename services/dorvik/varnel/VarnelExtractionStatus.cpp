/*
 * Answers an LLM tool call with a plain-text report on extraction work that has already happened.
 * The callback built in asTool passes the arguments to handle, which picks one report coroutine
 * from the `about` value. That coroutine awaits its data from the shared source and leaves most of
 * the wording to the static describe methods. Those methods and gapsIn work purely on their
 * arguments, the current time included, and never touch the source. The run, chat and agent
 * reports await initialize() before they read runs or coverage, so a new report on that data needs
 * the same first step.
 */
#include "services/dorvik/varnel/VarnelExtractionStatus.h"

#include "core/async/Guarded.h"
#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/extraction/models/ExtractionRunEnums.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace pellum::dorvik::varnel {
namespace varnel_status_local {

using extraction::ExtractionCoverage;
using extraction::ExtractionCoverageStatus;
using extraction::ExtractionRun;
using extraction::ExtractionRunPtr;
using extraction::ExtractionRunStatus;
using extraction::ExtractionTrigger;
using Source = VarnelExtractionStatusSource;

// Goes to the model as the tool's description, so a change of wording here can change when the
// model decides to call the tool.
const char* const kDescription =
    "Reports what extraction has ALREADY done — which chats have been gone through, when, and what came out of them. "
    "Use it when the user asks what you have been doing: \"what did you find overnight\", \"did you go through the "
    "brokers group\", \"is Invoices up to date for that chat\", \"how much is left in this chat\". It starts nothing "
    "and costs nothing. It reports what was read, never that nothing was missed: \"that chat was gone through for "
    "Invoices\" is not \"all the invoices are in\". **Never call this before reading chats.** `read_chats` already "
    "skips what has been read and tells you when nothing is new, so checking first only makes the user wait longer "
    "for the same answer.";

// Closes both paths of describeAgent, with and without a saved agent. The bracketed part is a
// Markdown link into the app and has to stay in one piece across the split literals.
const char* const kChangeAgent =
    "Change which collections are organised automatically, and how often, with set_keep_up_to_date; the [Organised "
    "automatically](app:keep-up-to-date) page shows it all.";

// Decodes as UTF-8 because several literals in the reports contain an em dash, which a Latin-1
// conversion would garble.
QString text(const char* literal)
{
    return QString::fromUtf8(literal);
}

// Takes long long so that container sizes and int counters share one formatter. QString::number
// adds no group separators: 12345 gives "12345".
QString num(long long n)
{
    return QString::number(n);
}

//! Non-blank trimmed texts of a list; anything else gives none.
std::vector<QString> names(const std::optional<Json>& arguments, const char* key)
{
    // A missing argument, a missing key and a value that is not an array all end as an empty list,
    // which callers treat as "not specified". Elements that are not strings are kept as their JSON
    // text, so the array [" a ", 42, ""] yields "a" and "42".
    std::vector<QString> out;
    if (!arguments || !arguments->is_object() || !arguments->contains(key) || !(*arguments)[key].is_array())
        return out;
    for (const Json& element : (*arguments)[key]) {
        const QString value =
            QString::fromStdString(element.is_string() ? element.get<std::string>() : element.dump()).trimmed();
        if (!value.isEmpty())
            out.push_back(value);
    }
    return out;
}

// Linear search by uid. The caller chooses the fallback wording; describeWaiting passes an empty
// string so that it can tell an unknown collection from a named one.
QString nameOf(const std::vector<VarnelStatusCollection>& collections, const QString& uid, const char* missing)
{
    for (const VarnelStatusCollection& collection : collections) {
        if (collection.uid == uid)
            return collection.name;
    }
    return text(missing);
}

// Turns the values a and b into `a`, `b`. An empty list gives an empty string.
QString backticked(const std::vector<QString>& values)
{
    QStringList out;
    for (const QString& value : values)
        out << QLatin1Char('`') + value + QLatin1Char('`');
    return out.join(QStringLiteral(", "));
}

// Sorts its own by-value copy, so the caller's list keeps its order. Runs with the same start time
// stay in the order they came in.
std::vector<ExtractionRunPtr> newestFirst(std::vector<ExtractionRunPtr> runs)
{
    std::stable_sort(runs.begin(), runs.end(),
                     [](const ExtractionRunPtr& a, const ExtractionRunPtr& b) { return a->startedAt() > b->startedAt(); });
    return runs;
}

// Falls back to the id when the lookup fails, finds no name or finds an empty one, so a single
// unreadable chat does not cost the user the whole report. The parameters are taken by value, as
// in the other coroutines here, because the frame can outlive the caller's variables once it
// suspends.
Future<QString> roomNameOf(std::shared_ptr<Source> source, QString roomId)
{
    // Built outside the try block: g++ 12 destroys temporaries of a co_await inside one twice.
    Future<std::optional<QString>> lookup = source->roomName(roomId);
    try {
        // The handler covers errors that surface while awaiting. An exception thrown by the
        // roomName call itself would still reach the caller.
        const std::optional<QString> name = co_await lookup;
        if (name && !name->isEmpty())
            co_return *name;
    } catch (...) {
        // The id stands in for a chat whose name cannot be read.
    }
    co_return roomId;
}

// Lists at most `limit` runs, one describeRun line each. handle has already brought the limit into
// the range 1 to 20.
Future<QString> runsReport(std::shared_ptr<Source> source, int limit)
{
    co_await source->initialize();
    const std::vector<ExtractionRunPtr> runs = newestFirst(source->runs());
    if (runs.empty())
        co_return text("No extraction has been run for this organisation yet.");
    QString out = text("The most recent extraction runs, newest first:\n");
    for (std::size_t i = 0; i < runs.size() && static_cast<int>(i) < limit; ++i)
        out += QStringLiteral("- ") + ExtractionStatusTool::describeRun(*runs[i]) + QLatin1Char('\n');
    out += text("\nThese say what was read and what it drafted. They do not say whether anything was missed.");
    co_return out;
}

// Reports one run in three parts: the describeRun summary, the coverage it recorded and what came
// out of it. An unknown id is answered with a sentence, whereas a missing one is rejected earlier,
// in handle.
Future<QString> runReport(std::shared_ptr<Source> source, QString uid)
{
    co_await source->initialize();
    ExtractionRunPtr run;
    for (const ExtractionRunPtr& candidate : source->runs()) {
        if (candidate->uid() == uid)
            run = candidate;
    }
    if (!run)
        co_return text("There is no extraction run with id `") + uid + text("`.");
    const std::vector<ExtractionCoverage> rows = co_await source->coverageForRun(uid);
    const VarnelRunOutput output = co_await source->runOutput(*run);
    QString out = ExtractionStatusTool::describeRun(*run) + QLatin1Char('\n');
    // Having no coverage is a normal outcome and not an error, so the report explains it and still
    // goes on to describe the output.
    if (rows.empty()) {
        out += text("It recorded no coverage — either it worked on messages the user picked out, which belong to no "
                    "chat range, or it did not finish a chunk.\n");
    } else {
        // One chat can have several coverage rows, so chats are counted through a set. Three rows,
        // two for chat a and one for chat b, give "2 chat(s), in 3 stretch(es)".
        std::set<QString> rooms;
        for (const ExtractionCoverage& row : rows)
            rooms.insert(row.roomId());
        out += text("It covered ") + num(static_cast<long long>(rooms.size())) + text(" chat(s), in ")
               + num(static_cast<long long>(rows.size())) + text(" stretch(es).\n");
        // Caps the listing at ten rows to keep the answer short, while the totals above count
        // every row. A run with 14 rows says 14 stretches and lists the first 10.
        for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
            const ExtractionCoverage& row = rows[i];
            const QString room = co_await roomNameOf(source, row.roomId());
            out += QStringLiteral("- ") + room + QStringLiteral(": ")
                   + ExtractionStatusTool::day(row.fromTs()) + text(" to ") + ExtractionStatusTool::day(row.toTs());
            // Rows with another status are listed too, but marked, so that an attempted stretch is
            // not taken for one that was read.
            if (row.status() != ExtractionCoverageStatus::done)
                out += text(" (") + extraction::value(row.status()) + text(" — not counted as read)");
            out += QLatin1Char('\n');
        }
    }
    out += QLatin1Char('\n') + ExtractionStatusTool::describeOutput(output);
    co_return out;
}

// Gives one entry per pair of chat and collection: the span read, the gaps inside it, then a hint
// about late messages. An empty roomIds means no chat filter, so the caller must not pass a list
// that became empty through filtering.
Future<QString> chatsReport(std::shared_ptr<Source> source, std::vector<QString> roomIds,
                            std::vector<VarnelStatusCollection> scoped)
{
    co_await source->initialize();
    std::vector<QString> uids;
    for (const VarnelStatusCollection& collection : scoped)
        uids.push_back(collection.uid);
    const std::vector<ExtractionCoverage> rows = co_await source->coverageForReport(uids, roomIds);
    if (rows.empty()) {
        if (roomIds.empty())
            co_return text("None of those collections have been filled from any chat yet.");
        co_return text("Nothing has been read in ") + (roomIds.size() == 1 ? text("that chat") : text("those chats"))
            + text(" for those collections yet. Every message in it is still unread as far as extraction is concerned.");
    }
    // The map groups the rows but iterates by key, so this vector remembers the order in which
    // pairs first appeared. The report therefore follows the order of the rows returned by the
    // source.
    std::vector<std::pair<QString, QString>> order;
    std::map<std::pair<QString, QString>, std::vector<ExtractionCoverage>> groups;
    for (const ExtractionCoverage& row : rows) {
        const std::pair<QString, QString> key(row.roomId(), row.collection());
        if (!groups.count(key))
            order.push_back(key);
        groups[key].push_back(row);
    }
    QString out;
    for (const auto& key : order) {
        const std::vector<ExtractionCoverage>& group = groups[key];
        const QString collection = nameOf(scoped, key.second, "a deleted collection");
        const QString room = co_await roomNameOf(source, key.first);
        // The dates and the late-arrival check rest on finished rows alone. An unfinished row
        // would stretch the reported span over messages that were not read.
        std::vector<ExtractionCoverage> done;
        for (const ExtractionCoverage& row : group) {
            if (row.status() == ExtractionCoverageStatus::done)
                done.push_back(row);
        }
        if (done.empty()) {
            out += QStringLiteral("- ") + room + QStringLiteral(" / ") + collection
                   + text(": attempted but nothing was recorded as read.\n");
            continue;
        }
        // Widens to the outer bounds of the finished rows. Stretches covering days 1 to 5 and days
        // 10 to 12 are reported as read from day 1 to day 12, and the hole between them is named
        // separately below.
        utils::Instant earliest = done.front().fromTs();
        utils::Instant latest = done.front().toTs();
        utils::Instant processed = done.front().processedAt();
        for (const ExtractionCoverage& row : done) {
            earliest = std::min(earliest, row.fromTs());
            latest = std::max(latest, row.toTs());
            processed = std::max(processed, row.processedAt());
        }
        out += QStringLiteral("- ") + room + QStringLiteral(" / ") + collection + text(": read from ")
               + ExtractionStatusTool::day(earliest) + text(" to ") + ExtractionStatusTool::day(latest)
               + text(", last gone through on ") + ExtractionStatusTool::day(processed) + text(".\n");
        // The whole group can be passed because gapsIn drops unfinished rows itself. It finds
        // holes between stretches, not the time before the first or after the last.
        const std::vector<std::pair<utils::Instant, utils::Instant>> gaps = ExtractionStatusTool::gapsIn(group);
        for (const auto& [from, to] : gaps) {
            // A hole in coverage matters only if the chat has messages there, so quiet periods are
            // left out of the report. Each gap costs one lookup in the source.
            bool real = true;
            Future<bool> lookup = source->hasMessagesIn(key.first, from, to);
            try {
                real = co_await lookup;
            } catch (...) {
                real = true; // a gap that cannot be checked is kept
            }
            if (real)
                out += text("  - Not read between ") + ExtractionStatusTool::day(from) + text(" and ")
                       + ExtractionStatusTool::day(to) + text(".\n");
        }
        // One finished row with late arrivals is enough for the hint, so the loop stops at the
        // first hit. A check that fails counts as no late arrivals, the reverse of the gap check
        // above: the report says a message arrived only when the source confirmed it, and then
        // moves on to the next row.
        bool late = false;
        for (const ExtractionCoverage& row : done) {
            Future<bool> lookup = source->hasLateArrivals(key.first, row);
            try {
                late = co_await lookup;
            } catch (...) {
                late = false;
            }
            if (late)
                break;
        }
        if (late)
            out += text("  - Messages have arrived in already-read stretches since they were read — backfilled "
                        "history. Asking again would pick those up.\n");
    }
    out += text("\nThis is what was read, not what was found: a stretch gone through for a collection may still hold "
                "something the agent did not draft.");
    co_return out;
}

// Collects the open changes, the collections and the review counts; describeWaiting does the
// arithmetic and the wording.
Future<QString> waitingReport(std::shared_ptr<Source> source)
{
    const std::map<QString, int> counts = co_await source->unreviewedCounts();
    co_return ExtractionStatusTool::describeWaiting(source->pendingChanges(), source->collections(), counts);
}

// Picks the run that describeAgent will talk about and gathers the agent's settings and the
// scheduler state around it. When no run qualifies, `last` stays null and describeAgent leaves
// that sentence out.
Future<QString> agentReport(std::shared_ptr<Source> source)
{
    co_await source->initialize();
    const std::optional<QString> me = source->currentUserUid();
    ExtractionRunPtr last;
    for (const ExtractionRunPtr& run : newestFirst(source->runs())) {
        // Passes over runs that are still going or waiting for consent, since their draft counts
        // can still change, and those with the `agent` trigger. Failed, partial and cancelled runs
        // do qualify.
        if (run->triggerSource() == ExtractionTrigger::agent || run->status() == ExtractionRunStatus::running
            || run->status() == ExtractionRunStatus::awaitingConsent)
            continue;
        // A run that names a creator counts only if that is the current user, and when the current
        // user is unknown it is skipped. A run without a creator is accepted for anyone.
        if (run->createdByUid() && (!me || *run->createdByUid() != *me))
            continue;
        // The list is sorted newest first, so the first run to pass both filters is the latest
        // one.
        last = run;
        break;
    }
    const QDateTime now = source->now();
    // Instant is built here from microseconds while Qt supplies milliseconds, hence the factor:
    // 1500 ms becomes 1,500,000 µs.
    const utils::Instant instant{std::chrono::microseconds(now.toMSecsSinceEpoch() * 1000)};
    co_return ExtractionStatusTool::describeAgent(source->savedAgent(), source->collections(), last.get(), instant,
                                                  source->schedulerState());
}

//! The known ids and, when some are not among the user's chats, the sentence naming them.
Future<std::pair<std::vector<QString>, QString>> visibleOnly(std::shared_ptr<Source> source, std::vector<QString> ids)
{
    // Without ids there is nothing to check, so the lookup of visible chats is skipped and both
    // results stay empty.
    if (ids.empty())
        co_return std::pair<std::vector<QString>, QString>{};
    const std::set<QString> visible = co_await source->visibleRoomIds();
    std::vector<QString> known;
    std::vector<QString> unknown;
    // Splits the ids while keeping their order. Unknown ones are not dropped silently: they end up
    // in the note, which handle shows to the model.
    for (const QString& id : ids)
        (visible.count(id) ? known : unknown).push_back(id);
    QString note;
    if (!unknown.empty())
        note = (unknown.size() == 1 ? text("The chat id ") : text("The chat ids ")) + backticked(unknown)
               + (unknown.size() == 1 ? text(" is") : text(" are")) + text(" not among the user's chats.");
    co_return std::pair<std::vector<QString>, QString>(std::move(known), std::move(note));
}

// Reads the arguments leniently: a wrong type mostly counts as absent. The exception is `run_id`,
// without which a single-run report has no subject, so that case throws ToolValidationException.
Future<ToolAnswer> handle(std::shared_ptr<Source> source, std::optional<Json> arguments)
{
    // Anything but an object becomes an empty one, so the lookups below need no further check, and
    // a call without arguments reports recent runs.
    const Json args = arguments && arguments->is_object() ? *arguments : Json::object();
    const std::string about = args.contains("about") && args["about"].is_string() ? args["about"].get<std::string>()
                                                                                   : std::string("runs");
    const std::vector<QString> wanted = names(arguments, "collections");
    const std::vector<VarnelStatusCollection> all = source->collections();
    // No requested names means every collection. Otherwise names must match exactly, case
    // included, after trimming; the requested order is kept and names without a match are left
    // out. This list feeds the `chats` report.
    std::vector<VarnelStatusCollection> scoped;
    if (wanted.empty()) {
        scoped = all;
    } else {
        std::map<QString, VarnelStatusCollection> byName;
        for (const VarnelStatusCollection& collection : all)
            byName[collection.name] = collection;
        for (const QString& name : wanted) {
            const auto it = byName.find(name);
            if (it != byName.end())
                scoped.push_back(it->second);
        }
    }

    QString report;
    if (about == "run") {
        const QString uid =
            args.contains("run_id") && args["run_id"].is_string() ? QString::fromStdString(args["run_id"].get<std::string>()).trimmed()
                                                                  : QString();
        if (uid.isEmpty())
            throw ToolValidationException({"`run_id` is required when `about` is `run`."});
        report = co_await runReport(source, uid);
    } else if (about == "chats") {
        if (!wanted.empty() && scoped.empty()) {
            // Every row would otherwise read "a deleted collection": say what exists instead.
            QStringList existing;
            for (const VarnelStatusCollection& collection : all)
                existing << collection.name;
            report = (wanted.size() == 1 ? text("There is no collection named ") : text("There are no collections named "))
                     + backticked(wanted) + text(". The existing collections are: ")
                     + (existing.isEmpty() ? text("none") : existing.join(QStringLiteral(", "))) + QLatin1Char('.');
        } else {
            const std::vector<QString> asked = names(arguments, "room_ids");
            const std::pair<std::vector<QString>, QString> visible = co_await visibleOnly(source, asked);
            // Tells "no chats asked for" apart from "none of the asked chats is visible". Both
            // leave visible.first empty, and chatsReport would read that as no filter, so a
            // request for one unknown chat would be answered with every chat.
            if (!asked.empty() && visible.first.empty()) {
                report = visible.second;
            } else {
                const QString chats = co_await chatsReport(source, visible.first, scoped);
                // When some ids were unknown, the sentence naming them comes first and the report
                // on the remaining chats follows after a blank line.
                report = (visible.second.isEmpty() ? QString() : visible.second + QStringLiteral("\n\n")) + chats;
            }
        }
    } else if (about == "drafts") {
        report = co_await waitingReport(source);
    } else if (about == "agent") {
        report = co_await agentReport(source);
    } else {
        // Default of 5, with a ceiling of 20: 0 or -3 gives 5, 7 stays 7 and 50 becomes 20. A
        // value that is not an integer, such as "7" or 7.5, also leaves the default. This branch
        // catches any unrecognised `about` as well.
        int limit = 5;
        if (args.contains("limit") && args["limit"].is_number_integer()) {
            const long long value = args["limit"].get<long long>();
            limit = value < 1 ? 5 : value > 20 ? 20 : static_cast<int>(value);
        }
        report = co_await runsReport(source, limit);
    }
    co_return ToolAnswer{report.toStdString(), {}};
}

// Words the rule of a watch. The same roomIds list means opposite things by rule: three ids read
// as "3 chat(s) the user picked" under `selected` and as "every chat except the 3 the user left
// out" under `except`.
QString chatsOf(const extraction::ExtractionWatch& watch)
{
    using R = extraction::ExtractionWatchRule;
    switch (watch.rule()) {
    case R::all: return text("every chat");
    case R::groups: return text("group chats");
    case R::individuals: return text("individual chats");
    case R::selected: return num(watch.roomIds().size()) + text(" chat(s) the user picked");
    case R::except: return text("every chat except the ") + num(watch.roomIds().size()) + text(" the user left out");
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets the
    // compiler warn when a new rule is added without wording.
    return text("group chats");
}

} // namespace varnel_status_local

// Builds the tool definition: name, description, parameter schema and callback. The source is held
// through a shared_ptr, so the tool keeps it alive for as long as the callback exists.
DorvikLlmTool ExtractionStatusTool::asTool(std::shared_ptr<VarnelExtractionStatusSource> source, const std::string& name)
{
    using utils::JsonSchema;
    using Type = utils::JsonParameterType;
    using Fields = JsonSchema::Fields;
    // Schema for the string items of the two array parameters. Inside this method the name hides
    // no helper, because the function of the same name lives in varnel_status_local.
    const JsonSchema text(Type::String);
    DorvikLlmTool::Options options;
    // The enum values of `about` must match the strings compared in handle. A value added here
    // without a branch there would be answered with the list of recent runs.
    options.parameters = DorvikLlmTool::Properties{
        {"about",
         JsonSchema(Type::String,
                    Fields()
                        .withDescription(
                            "What to report on. `runs`: recent extraction runs and what they produced. `run`: one run in "
                            "detail, named by `run_id`. `chats`: what has been read in particular chats, per collection "
                            "— the answer to \"did you go through X\". `drafts`: how many of the user's own drafted "
                            "records and suggested updates are waiting on their review. `agent`: the user's background "
                            "agent — whether it is on, what it fills from which chats, when it last ran and when it "
                            "runs next, and whether something is holding it back.")
                        .withRequired()
                        .withEnum({"runs", "run", "chats", "drafts", "agent"}))},
        {"run_id", JsonSchema(Type::String, Fields().withDescription("Required when `about` is `run`."))},
        {"room_ids",
         JsonSchema::array(text, JsonSchema::ArrayFields().withDescription(
                                     "For `chats`: which chats to report on. Omit for everything touched recently."))},
        {"collections",
         JsonSchema::array(text, JsonSchema::ArrayFields().withDescription(
                                     "Optional. Narrow the answer to these collections by name."))},
        {"limit",
         JsonSchema(Type::Integer, Fields().withDescription("For `runs`: how many, most recent first. Defaults to 5."))},
    };
    // The lambda is not a coroutine itself: it calls handle, which copies the source and the
    // arguments into its own frame. The pending answer therefore depends neither on the lambda nor
    // on the caller's arguments object.
    return DorvikLlmTool(
        name, varnel_status_local::kDescription,
        [source](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                 const std::shared_ptr<DorvikLlmConversation>&) { return varnel_status_local::handle(source, arguments); },
        std::move(options));
}

// Integer division turns the cadence into whole hours: 60 minutes gives "every hour" and 180 gives
// "every 3 hours".
QString ExtractionStatusTool::everyHours(extraction::ExtractionCadence cadence)
{
    const int hours = extraction::cadenceMinutes(cadence) / 60;
    return hours == 1 ? QStringLiteral("every hour") : QStringLiteral("every %1 hours").arg(hours);
}

// Converts to local time before taking the date, so the user sees their own calendar day. An
// instant at 23:30 UTC falls on the next day for a device two hours ahead.
QString ExtractionStatusTool::day(utils::Instant time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Sums up a run in one sentence, shared by the list of runs and the single-run report. A finished
// run with 4 drafts over 7 chunks ends in "finished, 4 draft(s) from 7 stretch(es)." Triggers
// other than `scheduled` are worded as the user's request.
QString ExtractionStatusTool::describeRun(const extraction::ExtractionRun& run)
{
    using varnel_status_local::text;
    using extraction::ExtractionRunStatus;
    // The names come from the run's own record and not from the current collections, so no lookup
    // is needed here. Entries without a string name are skipped, and if none is left the "for"
    // part is dropped.
    QStringList collectionNames;
    if (run.collections().is_array()) {
        for (const Json& entry : run.collections()) {
            if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
                collectionNames << QString::fromStdString(entry["name"].get<std::string>());
        }
    }
    QString state;
    switch (run.status()) {
    case ExtractionRunStatus::awaitingConsent:
        state = text("paused after ") + QString::number(run.stepsDone()) + text(" step(s), waiting on the user");
        break;
    case ExtractionRunStatus::running: state = text("still going"); break;
    case ExtractionRunStatus::partial: state = text("stopped part way"); break;
    case ExtractionRunStatus::failed:
        // The error text is optional and is read only when present; without it the state is just
        // "failed".
        state = text("failed") + (run.error() ? text(" (") + *run.error() + text(")") : QString());
        break;
    case ExtractionRunStatus::cancelled: state = text("cancelled"); break;
    // Takes in each status without a case of its own, so a newly added status would read as
    // "finished" until it gets one.
    default: state = text("finished");
    }
    return text("Started ") + day(run.startedAt()) + text(" on ")
           + (run.triggerSource() == extraction::ExtractionTrigger::scheduled ? text("a schedule") : text("the user's request"))
           + (collectionNames.isEmpty() ? QString() : text(" for ") + collectionNames.join(QStringLiteral(" and ")))
           + text(": ") + state + text(", ") + QString::number(run.draftsCreated()) + text(" draft(s) from ")
           + QString::number(run.chunksDone()) + text(" stretch(es).");
}

QString ExtractionStatusTool::describeOutput(const VarnelRunOutput& output)
{
    using varnel_status_local::num;
    using varnel_status_local::text;
    return num(output.records) + text(" record(s) came out of it, ") + num(output.unreviewedRecords)
           + text(" still waiting on the user's review, ") + num(output.changes)
           + text(" change(s) proposed to records already saved.");
}

// Returns the holes between finished stretches, in time order, with both ends counted as unread.
// The rows are taken by value so that the finished ones can be moved out instead of copied.
std::vector<std::pair<utils::Instant, utils::Instant>> ExtractionStatusTool::gapsIn(std::vector<extraction::ExtractionCoverage> rows)
{
    std::vector<extraction::ExtractionCoverage> done;
    for (extraction::ExtractionCoverage& row : rows) {
        if (row.status() == extraction::ExtractionCoverageStatus::done)
            done.push_back(std::move(row));
    }
    // The sweep below relies on ascending start times; unsorted rows would produce holes that
    // another row in fact covers.
    std::stable_sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.fromTs() < b.fromTs(); });
    std::vector<std::pair<utils::Instant, utils::Instant>> gaps;
    // A hole needs a stretch on each side, so none or one gives no gaps. This also protects the
    // front() call below.
    if (done.size() < 2)
        return gaps;
    // Stretches include both ends and are compared in steps of one millisecond. One ending at 1000
    // and the next starting at 1001 touch and leave no gap; a start at 2000 gives the gap 1001 to
    // 1999.
    const std::chrono::milliseconds ms(1);
    utils::Instant covered = done.front().toTs();
    for (std::size_t i = 1; i < done.size(); ++i) {
        if (covered + ms < done[i].fromTs())
            gaps.emplace_back(covered + ms, done[i].fromTs() - ms);
        // Takes the maximum because a later start does not mean a later end. With 0 to 1000, 200
        // to 500 and 2000 to 3000, the nested second stretch must not pull the mark back to 500,
        // or the gap would begin at 501 instead of 1001.
        covered = std::max(covered, done[i].toTs());
    }
    return gaps;
}

// Splits each collection's unreviewed count into drafted records and suggested updates. The count
// is taken as the total of both, and `changes` only says how many of them are updates.
QString ExtractionStatusTool::describeWaiting(const std::vector<VarnelPendingChange>& changes,
                                              const std::vector<VarnelStatusCollection>& collections,
                                              const std::map<QString, int>& unreviewed)
{
    using varnel_status_local::text;
    long long total = 0;
    // Negative counts add nothing, in line with the skip of counts at or below zero further down,
    // so the headline total equals the sum of the listed lines.
    for (const auto& [uid, count] : unreviewed)
        total += std::max(count, 0);
    if (total == 0)
        return text("Nothing is waiting on the user's review: every record extraction drafted for them has been "
                    "accepted or declined, and no suggested update is open.");
    std::map<QString, int> changeCounts;
    for (const VarnelPendingChange& change : changes)
        ++changeCounts[change.collectionUid];
    // Holds two names because a collection that cannot be found sorts by an empty string but is
    // shown as "an unknown collection". Such lines come first.
    struct Line
    {
        QString sortName;
        QString name;
        int count;
        int changes;
    };
    std::vector<Line> lines;
    for (const auto& [uid, count] : unreviewed) {
        if (count <= 0)
            continue;
        const QString name = varnel_status_local::nameOf(collections, uid, "");
        // The braces fill Line in declaration order, so reordering its fields means changing this
        // call too. A collection without open changes gets 0 from the map lookup.
        lines.push_back({name, name.isEmpty() ? text("an unknown collection") : name, count, changeCounts[uid]});
    }
    // QString's < compares character codes, so capitals sort ahead of lower case. Lines with equal
    // names keep the uid order of the map.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.sortName < b.sortName; });
    QString out = QString::number(total) + text(" item(s) are waiting on the user's review:\n");
    for (const Line& line : lines) {
        // Capping the updates at the count keeps the two parts adding up to it and the drafted
        // number from going negative. With 5 unreviewed and 2 changes the line says 3 drafted and
        // 2 updates; with 2 unreviewed and 3 changes it says 2 updates alone.
        const int updates = std::min(line.changes, line.count);
        const int drafted = line.count - updates;
        QStringList parts;
        if (drafted > 0)
            parts << QString::number(drafted) + text(" drafted record(s)");
        if (updates > 0)
            parts << QString::number(updates) + text(" suggested update(s) to saved records");
        out += QStringLiteral("- ") + parts.join(QStringLiteral(" and ")) + text(" in ") + line.name + QLatin1Char('\n');
    }
    out += text("Only the user's own drafts count: another member's drafts are visible to that member alone.");
    return out;
}

// Puts the agent's state together in a fixed order: on or off, what it fills, then the timing.
// lastBackgroundRun may be null and is only read during the call. `now` is passed in, so the due
// check does not depend on a clock of its own.
QString ExtractionStatusTool::describeAgent(const std::optional<extraction::ExtractionAgent>& agent,
                                            const std::vector<VarnelStatusCollection>& collections,
                                            const extraction::ExtractionRun* lastBackgroundRun, utils::Instant now,
                                            VarnelSchedulerState state)
{
    using varnel_status_local::text;
    if (!agent)
        return text("The user has never set up a background agent, so nothing runs on a schedule — extraction only "
                    "happens when they ask. ")
               + text(varnel_status_local::kChangeAgent);
    QString out;
    if (agent->enabled())
        out += text("The user's background agent is on, running at most ") + everyHours(agent->cadence()) + text(".\n");
    else
        out += text("The user's background agent is switched off, so nothing runs on a schedule.\n");
    QStringList watches;
    // Watches are listed even while the agent is switched off, so the user can see what it would
    // fill. Inactive ones are left out.
    for (const extraction::ExtractionWatch& watch : agent->collections()) {
        if (!watch.active())
            continue;
        // A positive catchUp takes precedence over the start date: 200 reads "starting each chat
        // from its last 200 messages", while 0 falls back to the day in startFrom.
        const QString start = watch.catchUp() > 0
                                  ? text("starting each chat from its last ") + QString::number(watch.catchUp())
                                        + text(" messages, then reading every new one")
                                  : text("reading new messages from ") + day(watch.startFrom()) + text(" on");
        watches << QStringLiteral("- ") + varnel_status_local::nameOf(collections, watch.collection(), "a deleted collection")
                       + text(", from ") + varnel_status_local::chatsOf(watch) + text(", ") + start + text(", ")
                       + (watch.autoAccept() ? text("saving what it drafts without review")
                                             : text("leaving its drafts for the user to review"))
                       + QLatin1Char('.');
    }
    if (watches.isEmpty())
        out += text("It fills no collections yet.\n");
    else
        out += text("It fills:\n") + watches.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Last run, next run and scheduler state are given only for an agent that is on; for one that
    // is off they would suggest a run is coming.
    if (agent->enabled()) {
        out += agent->lastRunAt() ? text("It last went through the user's chats on ") + day(*agent->lastRunAt()) + text(".\n")
                                  : text("It has not run yet.\n");
        // The sentence is left out when agentReport found no matching run. For an interrupted run
        // the cut-off replaces the draft and update counts.
        if (lastBackgroundRun)
            out += text("That run ")
                   + (lastBackgroundRun->wasInterrupted()
                          ? text("was cut off when the app closed; the next one picks up what it left")
                          : text("drafted ") + QString::number(lastBackgroundRun->draftsCreated()) + text(" new record(s) and ")
                                + QString::number(lastBackgroundRun->draftsUpdated()) + text(" update(s)"))
                   + text(".\n");
        // An agent without a next run time counts as due. That check also guards the else branch,
        // which dereferences nextRunAt.
        if (agent->isDueAt(now) || !agent->nextRunAt())
            out += text("It is due now.\n");
        else
            out += text("It is next due on ") + day(*agent->nextRunAt()) + text(".\n");
        // Explains what the scheduler on this device is doing. `starting` is worded like
        // `running`, and `idle` adds nothing because the due sentence already covers it.
        switch (state) {
        case VarnelSchedulerState::running:
        case VarnelSchedulerState::starting:
            out += text("It is going through the user's chats on this device right now.\n");
            break;
        case VarnelSchedulerState::offline: out += text("This device is offline, so it cannot run here.\n"); break;
        case VarnelSchedulerState::waitingForChats:
            out += text("It is waiting for this device's chats to finish syncing.\n");
            break;
        case VarnelSchedulerState::idle: break;
        }
        out += text("It only runs while one of the user's devices has the app open — if none is, nothing runs until one "
                    "is.\n");
    }
    out += text(varnel_status_local::kChangeAgent);
    return out;
}

} // namespace pellum::dorvik::varnel
