// The sentences that describe a set-up to the model, and the `setup` object it proposes.
#include "services/dorvik/varnel/VarnelSetupTexts.h"

#include "services/dorvik/varnel/VarnelExtractionStatus.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {
namespace varnel_setup_texts_local {

using extraction::ExtractionWatchRule;

// Looks each id up through the set-up's own nameOfRoom and keeps the order of roomIds. Unlike
// varnelWatchChats, it neither caps the list nor falls back to a count, so ten picked chats put
// ten names in the line.
QString namesOf(const extraction::ExtractionWatch& watch, const VarnelSetup& setup)
{
    QStringList names;
    for (const QString& id : watch.roomIds())
        names << setup.nameOfRoom(id);
    return names.join(QStringLiteral(", "));
}

//! The chats of the rules that name no chats: "every chat", "group chats", "one-to-one
//! chats"; none for picked and excluded chats.
std::optional<QString> ruleWords(ExtractionWatchRule rule)
{
    // The switch has no default, so a compiler that checks enum switches can point out a rule
    // added later. The two rules that carry a room list break out to the empty result, which is
    // what sends the callers on to build their text from the ids.
    switch (rule) {
    case ExtractionWatchRule::all:
        return QStringLiteral("every chat");
    case ExtractionWatchRule::groups:
        return QStringLiteral("group chats");
    case ExtractionWatchRule::individuals:
        return QStringLiteral("one-to-one chats");
    case ExtractionWatchRule::selected:
    case ExtractionWatchRule::except:
        break;
    }
    return std::nullopt;
}

//! The chats of a watch as the set-up lines name them.
QString chatsText(const extraction::ExtractionWatch& watch, const VarnelSetup& setup)
{
    // Rules with fixed words return here, so the line below has just `selected` and `except` to
    // tell apart. A new rule that got no words in ruleWords would fall through and be described as
    // "every chat except".
    if (const std::optional<QString> words = ruleWords(watch.rule()))
        return *words;
    return watch.rule() == ExtractionWatchRule::selected ? QStringLiteral("only ") + namesOf(watch, setup)
                                                         : QStringLiteral("every chat except ") + namesOf(watch, setup);
}

bool readsAny(const collection::MediaPolicy& policy)
{
    // These are the same three flags varnelFilesOf turns into words. A new kind of file has to be
    // added in both places, or a policy with that kind alone would be described as reading no
    // files.
    return policy.image || policy.audio || policy.pdf;
}

QString looksInside(const collection::MediaPolicy& policy)
{
    // The check keeps an empty list of kinds from leaving "looks inside " with nothing after it. A
    // policy with image and pdf on gives "looks inside photos, documents".
    return readsAny(policy) ? QStringLiteral("looks inside ") + varnelFilesOf(policy) : QStringLiteral("looks inside no files");
}

} // namespace varnel_setup_texts_local

using namespace varnel_setup_texts_local;

QString varnelFilesOf(const collection::MediaPolicy& policy)
{
    QStringList kinds;
    if (policy.audio)
        kinds << QStringLiteral("voice notes");
    if (policy.image)
        kinds << QStringLiteral("photos");
    if (policy.pdf)
        kinds << QStringLiteral("documents");
    return kinds.join(QStringLiteral(", "));
}

QString varnelWatchChats(const extraction::ExtractionWatch& watch, const VarnelRoomNamer& names)
{
    if (const std::optional<QString> words = ruleWords(watch.rule()))
        return *words;
    // An empty list is settled before any naming: picking nothing reads nothing, while excluding
    // nothing leaves every chat. Without this step the text would end in "these chats: " or "every
    // chat but " with no name behind it.
    if (watch.roomIds().isEmpty())
        return watch.rule() == ExtractionWatchRule::selected ? QStringLiteral("no chats") : QStringLiteral("every chat");
    QStringList known;
    for (const QString& id : watch.roomIds()) {
        // Calling an empty std::function throws, so a missing namer is treated like a name that is
        // not known.
        const std::optional<QString> name = names ? names(id) : std::nullopt;
        // One unknown name gives up the whole list, including the names already collected, so the
        // text does not pass off a partial list as complete. Three picked chats with the second
        // unknown give "3 picked chats"; the same three under `except` give "every chat but 3".
        if (!name)
            return watch.rule() == ExtractionWatchRule::selected
                ? QString::number(watch.roomIds().size()) + QStringLiteral(" picked chats")
                : QStringLiteral("every chat but ") + QString::number(watch.roomIds().size());
        known << *name;
    }
    // At most six names, then how many more.
    QString list = known.mid(0, 6).join(QStringLiteral(", "));
    // Eight known chats give six names and " and 2 more"; exactly six give no suffix.
    if (known.size() > 6)
        list += QStringLiteral(" and ") + QString::number(known.size() - 6) + QStringLiteral(" more");
    return (watch.rule() == ExtractionWatchRule::except ? QStringLiteral("every chat but ") : QStringLiteral("these chats: "))
        + list;
}

QString varnelDescribeSetup(const VarnelSetup& setup, const std::vector<VarnelSetupPart>& parts)
{
    // Tests membership, so the order of `parts` has no effect: within a line the pieces come as
    // chats, then files, then keeping.
    auto asks = [&parts](VarnelSetupPart part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };
    QStringList lines;
    for (const collection::Collection& c : setup.collections) {
        QStringList pieces;
        // Null when the agent has no watch for this collection. The chats piece is then left out
        // even when it is asked for, and a kept collection is described with records that wait to
        // be checked.
        const extraction::ExtractionWatch* watch = setup.agent.watchFor(c.uid());
        if (asks(VarnelSetupPart::chats) && watch) {
            const QString chats = chatsText(*watch, setup);
            const auto origin = setup.origins.find(c.uid());
            // Without an origin the first read is told by the catch-up count: 100 gives "the last
            // 100 messages of each the first time", and 0 gives "new messages only". With an
            // origin the count is left out, because the first read then follows the other
            // collection's records and the watched chats apply from then on.
            if (origin == setup.origins.end()) {
                pieces << QStringLiteral("reads ") + chats + QStringLiteral(", ")
                        + (watch->catchUp() != 0 ? QStringLiteral("the last ") + QString::number(watch->catchUp())
                                   + QStringLiteral(" messages of each the first time")
                                                 : QStringLiteral("new messages only"));
            } else {
                pieces << QStringLiteral("the first time reads only the messages records of ") + origin->second.name()
                        + QStringLiteral(" came from, and the ones around them; from then on ") + chats;
            }
        }
        if (asks(VarnelSetupPart::reading)) {
            const auto policy = setup.media.find(c.uid());
            // An entry in setup.media is what this set-up holds for the collection and wins over
            // the policy on the collection itself, which is used when there is no entry.
            pieces << looksInside(policy != setup.media.end() ? policy->second : c.media());
        }
        if (asks(VarnelSetupPart::keeping)) {
            if (setup.keeps(c.uid()))
                pieces << QStringLiteral("kept updated from new messages, ")
                        + (watch && watch->autoAccept() ? QStringLiteral("records go in without checking")
                                                        : QStringLiteral("records wait to be checked"));
            else
                pieces << QStringLiteral("not kept updated");
        }
        lines << QStringLiteral("- ") + c.name() + QStringLiteral(": ") + pieces.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    // The cadence belongs to the agent and not to one collection, so it gets a single line at the
    // end instead of a piece in each line.
    if (asks(VarnelSetupPart::keeping) && setup.keepsAny())
        lines << QStringLiteral("New messages are checked ") + varnelEveryHours(setup.agent.cadence())
                + QStringLiteral(" while the app is open.");
    return lines.join(QLatin1Char('\n'));
}

QString varnelCardEdits(const CollectionPlan& plan, const VarnelSetup& setup,
                        const std::map<QString, VarnelSetupPreset>& presets)
{
    using extraction::ExtractionWatchRule;
    QSet<QString> edited;
    for (const PlannedCollection& planned : plan.collections) {
        const auto preset = presets.find(planned.uid);
        const extraction::ExtractionWatch* watch = setup.agent.watchFor(planned.uid);
        // Without a preset there is nothing to compare against, and without a watch there are no
        // chats to compare, so such a collection cannot count as edited.
        if (preset == presets.end() || !watch)
            continue;
        const auto media = setup.media.find(planned.uid);
        // A collection with no media entry in the set-up counts as changed, whatever its preset
        // says.
        const bool filesChanged = media == setup.media.end() || !(media->second == preset->second.media);
        const bool ruleChanged = watch->rule() != preset->second.rule;
        // Room ids are compared just under the two rules that use them, so ids left in a watch
        // whose rule is now `groups` do not add a difference of their own. The comparison is
        // between sets: [a, b] against [b, a] is no change, while [a] against [a, b] is one.
        const bool picks = watch->rule() == ExtractionWatchRule::selected || watch->rule() == ExtractionWatchRule::except;
        const bool roomsChanged = picks
            && QSet<QString>(watch->roomIds().begin(), watch->roomIds().end())
                   != QSet<QString>(preset->second.roomIds.begin(), preset->second.roomIds.end());
        if (filesChanged || ruleChanged || roomsChanged)
            edited.insert(planned.uid);
    }
    if (edited.isEmpty())
        return {};
    // The set-up is narrowed to the edited collections first, so the description has no lines for
    // the others. Leaving `keeping` out of the parts also leaves out the closing cadence line.
    return QStringLiteral("On the plan's cards the user changed what these read:\n")
        + varnelDescribeSetup(*setup.only(edited), {VarnelSetupPart::reading, VarnelSetupPart::chats});
}

QString varnelEveryHours(extraction::ExtractionCadence cadence)
{
    // Handing this to ExtractionStatusTool keeps one wording for the cadence, so a set-up text and
    // that tool cannot drift apart.
    return ExtractionStatusTool::everyHours(cadence);
}

QString varnelSetUpAs(const collection::Collection& collection, const std::optional<extraction::ExtractionAgent>& agent,
                      const VarnelRoomNamer& names)
{
    const QString files = looksInside(collection.media());
    // No agent, and an agent without a watch for this collection, both end as a null watch. Past
    // the check below, a non-null watch also proves that `agent` holds a value, which the later
    // uses of `agent->` rely on.
    const extraction::ExtractionWatch* watch = agent ? agent->watchFor(collection.uid()) : nullptr;
    if (!watch)
        return QStringLiteral("never set up to read their chats; ") + files;
    // Having a watch is not the same as being kept updated: reads() decides that. A collection can
    // therefore name its chats and still say "not kept updated".
    const QString keeping = agent->reads(collection.uid())
        ? QStringLiteral("kept updated ") + varnelEveryHours(agent->cadence()) + QStringLiteral(", new records ")
            + (watch->autoAccept() ? QStringLiteral("added automatically") : QStringLiteral("waiting for them to check"))
        : QStringLiteral("not kept updated");
    return QStringLiteral("reads ") + varnelWatchChats(*watch, names) + QStringLiteral("; ") + keeping
        + QStringLiteral("; ") + files;
}

QString varnelAccountName(const chat::ChatBridge& account)
{
    std::optional<QString> id;
    // The order of this list is the order of preference, and a value that is present but empty
    // counts as missing. With an empty phone and the user name "kit", on a network named "Net",
    // the result is "Net (kit)". Pointers are listed so that the optionals are not copied.
    for (const std::optional<QString>* candidate : {&account.phone, &account.username, &account.email, &account.name}) {
        if (*candidate && !(*candidate)->isEmpty()) {
            id = **candidate;
            break;
        }
    }
    const QString label = account.networkName && !account.networkName->isEmpty() ? *account.networkName : account.network;
    return id ? label + QStringLiteral(" (") + *id + QLatin1Char(')') : label;
}

utils::JsonSchema varnelSetupSchema()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    // Fields made with this helper and the next are optional unless the call says otherwise, so a
    // field the model must send needs an explicit true.
    auto text = [](std::string description, bool required = false) {
        return JsonSchema(JsonParameterType::String,
                          JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
    };
    auto texts = [](std::string description, bool required = false) {
        return JsonSchema::array(JsonSchema(JsonParameterType::String),
                                 JsonSchema::ArrayFields().withDescription(std::move(description)).withRequired(required));
    };
    auto oneOf = [](std::vector<JsonSchema::Json> values, std::string description, bool required) {
        return JsonSchema(JsonParameterType::String, JsonSchema::Fields()
                                                         .withDescription(std::move(description))
                                                         .withRequired(required)
                                                         .withEnum(std::move(values)));
    };
    // A required flag cannot say "needed for this value of `chats`", so `picked_chats` and
    // `excluded_chats` stay optional here and their descriptions carry the condition. Code that
    // reads the object has to expect them to be absent. The words for `chats` also differ from
    // those of set_keep_up_to_date: "picked" here is "these_chats" there.
    return JsonSchema(
        JsonParameterType::Object,
        JsonSchema::Fields()
            .withDescription("How this collection is filled from the chats, preset for the user to adjust. See SETUP.")
            .withRequired()
            .withProperties({
                {"seen_in", texts("The handles of the chats where you or your readers saw this kind of thing, such as "
                                  "\"c2\". Empty only when no chats are connected.",
                                  true)},
                {"chats", oneOf({"all", "all_except", "one_to_one", "groups", "picked"},
                                "Which chats it reads, now and later. See SETUP for what each one reads.", true)},
                {"picked_chats", texts("Required for \"picked\": the handles of the only chats it reads.")},
                {"excluded_chats", texts("Required for \"all_except\": the handles of the chats it never reads.")},
                {"look_inside",
                 JsonSchema::array(JsonSchema(JsonParameterType::String, JsonSchema::Fields().withEnum({"photos", "voice_notes", "documents"})),
                                   JsonSchema::ArrayFields().withDescription(
                                       "The kinds of file it reads inside, to fill the columns in `read_for`. Files go on "
                                       "the record's file column either way."))},
                {"read_for", texts("With `look_inside`: the names of this collection's columns that are filled from "
                                   "inside those files.")},
                {"keep_up_to_date",
                 JsonSchema(JsonParameterType::Boolean,
                            JsonSchema::Fields()
                                .withDescription("Whether new messages keep being checked for this kind after the first "
                                                 "read; without it, ones that arrive later are never added unless the user "
                                                 "asks.")
                                .withRequired())},
                {"from_records_of",
                 text("Only for a new collection split out of one they already have, whose kind was filed there until "
                      "now: that collection's exact name. Its first read then goes through only the messages that "
                      "collection's records came from, and the ones around them, instead of the latest `how_far_back` "
                      "messages of its chats. See SETUP.")},
                {"why_chats", text("One or two plain sentences to the user on where these come from in their chats, naming "
                                   "who or which chats show it, and so which chats you would read and why.",
                                   true)},
                {"why_files",
                 text("One or two plain sentences on which files carry this collection's details in their chats, naming "
                      "who sends them, and so which you would read inside and what that fills. Say plainly that its files "
                      "go on each record either way, and that reading inside only pulls details out of them; when files "
                      "their chats are full of stay unread, say why.",
                      true)},
            }));
}

} // namespace pellum::dorvik::varnel
