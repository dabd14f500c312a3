// The design's plan: building it from propose_plan's arguments, the card that decides it,
// creating its collections, the analytics of it, the brief a design starts from and the
// workspace's business note.
#include "services/dorvik/varnel/VarnelDesign.h"
#include "core/errors/Errors.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::dorvik::varnel {

// Turns the model's plan arguments into a card the user can accept, discard or answer in words,
// and then acts on that answer. Validation comes first and rejects the plan as a whole; a plan
// that passes replaces the previous one on the design, together with presets keyed by the uid of
// each planned collection. Accepting creates the collections, applies the edits of existing ones
// and hands over to setup, while words go back to the model for another round. The plan's status
// records how far it got, and maps keyed by plan id link later analytics to the moment it was
// shown. The coroutines wait through async::guarded, and handlers around those waits let
// OwnerGoneError through before they touch any member.
Q_DECLARE_LOGGING_CATEGORY(lcVarnelDesign)


static QStringList textList(const Json& object, const char* key)
{
    // Gives an empty list when the value is not an object, the key is missing or it holds no
    // array. The checks must come before the indexing, because a const Json may not be indexed
    // with a key it lacks.
    QStringList out;
    if (!object.is_object() || !object.contains(key) || !object[key].is_array())
        return out;
    // Items that are not strings are kept as their JSON text rather than dropped, so ["a", 5]
    // gives "a" and "5".
    for (const Json& item : object[key])
        out << (item.is_string() ? dqt(item.get<std::string>()) : dqt(item.dump()));
    return out;
}

static QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}



// Gathers problems over the whole input instead of stopping at the first, then throws them in one
// ToolValidationException, so the caller gets either a complete plan or none. The second part of
// the result maps each planned collection's uid to its setup preset.
std::pair<CollectionPlanPtr, std::map<QString, Json>> VarnelDesigner::buildPlan(const Json& arguments, VarnelDesign& design)
{
    std::vector<std::string> problems;
    auto plan = std::make_shared<CollectionPlan>();
    std::map<QString, Json> presets;
    // With the port unset the checks below run against an empty list: no name can clash, and any
    // `from_records_of` is refused.
    const std::vector<collection::Collection> existing =
        m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    // A missing or malformed list counts as empty, which ends in the empty-plan problem further
    // down instead of an exception here.
    const Json collections =
        arguments.contains("collections") && arguments["collections"].is_array() ? arguments["collections"] : Json::array();
    QStringList seen;
    for (std::size_t i = 0; i < collections.size(); ++i) {
        const Json& entry = collections[i];
        const std::string at = "`collections[" + std::to_string(i) + "]`";
        if (!entry.is_object()) {
            problems.push_back(at + " must be an object.");
            continue;
        }
        const QString name = varnelTextAt(entry, "name");
        const QString rule = varnelTextAt(entry, "extraction_rule");
        // Problems carry the name once there is one; before that the position has to do, such as
        // `collections[1]` for the second entry.
        const std::string label = name.isEmpty() ? at : dstd(name);
        // The entry is skipped here because the checks below need both texts. Later problems do
        // not skip it, so one pass can report several for the same collection.
        if (name.isEmpty() || rule.isEmpty()) {
            problems.push_back(label + ": a collection needs a `name` and an `extraction_rule`.");
            continue;
        }
        if (const std::string problem = varnelRuleProblem(rule); !problem.empty())
            problems.push_back(label + ": " + problem);
        // Names are compared without regard to case: a planned "Invoices" clashes with an existing
        // "invoices". The same holds for the duplicate check within the plan, which compares
        // lower-cased names.
        if (std::any_of(existing.begin(), existing.end(), [&](const collection::Collection& c) {
                return c.name().compare(name, Qt::CaseInsensitive) == 0;
            }))
            problems.push_back(label + ": a collection with this name already exists. Pick another name, or change it "
                                       "under `existing_changes`.");
        if (seen.contains(name.toLower()))
            problems.push_back(label + ": listed twice.");
        seen << name.toLower();
        std::optional<QString> icon;
        if (entry.contains("icon") && entry["icon"].is_string())
            icon = dqt(entry["icon"].get<std::string>());
        // The uid is given before anything is created. The presets, the media policies of the
        // setup card and createPlan all find the planned collection by it.
        PlannedCollection planned(QString::fromStdString(newUuidV4()), name, rule, icon);
        const Json fields = entry.contains("fields") ? entry["fields"] : Json::array();
        const ParsedFieldSpecs parsed = varnelParseFieldSpecs(fields);
        for (const std::string& problem : parsed.problems)
            problems.push_back(label + ": " + problem);
        for (const ParsedFieldSpec& spec : parsed.specs)
            planned.addField(spec);
        // Asked only when the field specs parsed cleanly; otherwise a field dropped for another
        // reason could also be reported as a missing primary.
        if (parsed.problems.empty() && !planned.primaryField())
            problems.push_back(label + ": mark exactly one field `primary: true`.");
        const Json setup = entry.contains("setup") && entry["setup"].is_object() ? entry["setup"] : Json::object();
        const QString chats = varnelTextAt(setup, "chats").isEmpty() ? QStringLiteral("all") : varnelTextAt(setup, "chats");
        // Any value other than "all_except" reads `picked_chats`, including the default "all",
        // where the list is normally empty.
        const char* pickKey = chats == QLatin1String("all_except") ? "excluded_chats" : "picked_chats";
        // Turns the chat handles under a key into room ids. Unknown handles become a problem, but
        // the known ones are still returned so that the remaining checks can run on them.
        auto resolve = [&](const char* key) {
            auto [ids, unknown] = design.research->roomsOf(textList(setup, key));
            if (!unknown.isEmpty())
                problems.push_back(label + ": `" + key + "` holds " + dstd(unknown.join(QStringLiteral(", ")))
                                   + ", which are not chat handles you were given.");
            return ids;
        };
        const QStringList picked = resolve(pickKey);
        const QStringList seenIn = resolve("seen_in");
        // An empty choice is accepted when the design already has a set of allowed rooms; without
        // one, "picked" and "all_except" have nothing to work on.
        if ((chats == QLatin1String("picked") || chats == QLatin1String("all_except")) && picked.isEmpty()
            && design.research->allowedRooms().empty())
            problems.push_back(label + ": `chats` \"" + dstd(chats) + "\" needs `" + pickKey + "`.");
        // Compares where the model saw this kind of thing with what the chosen chats would read.
        // If it saw it in rooms A and B but picked only A, B is missing and the plan is refused.
        // The message uses handles, since those are what the model was given.
        const QStringList reads = design.research->roomsFor(chats, picked);
        QStringList missing;
        for (const QString& room : seenIn) {
            if (!reads.contains(room))
                missing << design.research->handleOf(room);
        }
        if (!missing.isEmpty())
            problems.push_back(label + ": you saw these in " + dstd(missing.join(QStringLiteral(", "))) + ", and \"" + dstd(chats)
                               + "\" never reads " + (missing.size() == 1 ? "it" : "them")
                               + ". Choose chats that read them. Take one out of `seen_in` only when what you saw there "
                                 "is not this kind after all, and say in `why_chats` why.");
        const QStringList lookInside = textList(setup, "look_inside");
        const QStringList readFor = textList(setup, "read_for");
        // Looking inside files without naming a column to fill is refused here, so a preset with
        // `look_inside` also has a non-empty `read_for`.
        if (!lookInside.isEmpty() && readFor.isEmpty())
            problems.push_back(label + ": reading inside " + dstd(lookInside.join(QStringLiteral(", ")))
                               + " fills no column here. Name the columns it fills in `read_for`, or read inside "
                                 "nothing: the files go on each record either way.");
        // Columns are matched against the fields parsed above, ignoring case, so this has to come
        // after the planned collection has its fields.
        QStringList notColumns;
        for (const QString& column : readFor) {
            if (std::none_of(planned.fields.begin(), planned.fields.end(), [&](const collection::SchemaFieldPtr& f) {
                    return f->name().compare(column, Qt::CaseInsensitive) == 0;
                }))
                notColumns << column;
        }
        if (!notColumns.isEmpty())
            problems.push_back(label + ": `read_for` names " + dstd(notColumns.join(QStringLiteral(", "))) + ", which "
                               + (notColumns.size() == 1 ? "is not a column" : "are not columns") + " of this collection.");
        const QString from = varnelTextAt(setup, "from_records_of");
        // Looks among the existing collections alone: a collection planned in this same call does
        // not count as a source.
        if (!from.isEmpty() && std::none_of(existing.begin(), existing.end(), [&](const collection::Collection& c) {
                return c.name().compare(from, Qt::CaseInsensitive) == 0;
            })) {
            const QString names = collection::joinedNamesOf(existing);
            problems.push_back(label + ": `from_records_of` names " + dstd(from)
                               + ", which is not a collection they have. Their collections: "
                               + (names.isEmpty() ? std::string("none") : dstd(names)));
        }
        // The preset is the setup as the model sent it, with handles replaced by resolved ids
        // under `room_ids`. With "all_except" those ids are the excluded rooms, otherwise the
        // picked ones, so `room_ids` has to be read together with `chats`.
        Json preset = setup;
        Json roomIds = Json::array();
        for (const QString& room : picked)
            roomIds.push_back(dstd(room));
        preset["room_ids"] = std::move(roomIds);
        // The value at the top level applies to every collection of the plan and overwrites one
        // inside `setup`. When it is absent, the one in `setup` stays.
        if (arguments.contains("how_far_back"))
            preset["how_far_back"] = arguments["how_far_back"];
        // Must come before the move on the next line, because it still reads the uid of `planned`.
        presets[planned.uid] = std::move(preset);
        plan->collections.push_back(std::move(planned));
    }
    const Json changes = arguments.contains("existing_changes") && arguments["existing_changes"].is_array()
                             ? arguments["existing_changes"]
                             : Json::array();
    QStringList changed;
    for (const Json& entry : changes) {
        if (!entry.is_object())
            continue;
        const QString collection = varnelTextAt(entry, "collection");
        // Two entries for one collection are refused rather than merged; "Orders" and "orders"
        // count as the same one.
        if (changed.contains(collection.toLower())) {
            problems.push_back("`existing_changes` (" + dstd(collection)
                               + "): listed twice. Put everything for a collection in one entry.");
            continue;
        }
        changed << collection.toLower();
        // buildEdit reports its own list of problems by throwing. They are unpacked and prefixed
        // here so that they join the rest; other kinds of exception pass through.
        try {
            plan->edits.push_back(m_links.edits->buildEdit(entry, true));
        } catch (const ToolValidationException& failed) {
            for (const std::string& problem : failed.errors())
                problems.push_back("`existing_changes` (" + dstd(collection) + "): " + problem);
        }
    }
    // Said only when nothing else went wrong: if every entry was rejected the list is empty too,
    // but the reasons are already there. It also means a plan made of `existing_changes` alone is
    // refused.
    if (plan->collections.empty() && problems.empty())
        problems.emplace_back("`collections` is empty: a plan makes at least one new collection. When what they asked "
                              "for is already covered by collections they have, there is nothing to plan; see EXISTING "
                              "COLLECTIONS.");
    if (!problems.empty()) {
        // Added last, after the real problems, so the model reads it as the conclusion. It must
        // stay inside this branch, or it would itself make a valid plan fail.
        problems.emplace_back("Nothing was shown. Fix every problem above and send the whole plan again.");
        throw ToolValidationException(std::move(problems));
    }
    return {plan, presets};
}

// Validates, may send the model back once to look at files, and only then stores and shows the
// plan. A call refused by either step leaves the design's previous plan and presets in place.
Future<ToolAnswer> VarnelDesigner::proposePlanCall(VarnelDesignPtr design, Json arguments, ToolPreviewCallback preview)
{
    // A plan may not be shown while questions asked in this turn are open, since their answers
    // could change it.
    if (design->questions)
        throw ToolValidationException({"You asked them something in this turn. Wait for their answers before the plan."});
    auto [plan, presets] = buildPlan(arguments, *design);
    // Once per design: kinds of file the chats hold that the plan leaves unread inside and
    // nobody opened send the helper back to look.
    if (!design->filesNudged) {
        std::vector<std::string> warnings;
        for (const PlannedCollection& planned : plan->collections) {
            // buildPlan makes a preset for each collection it adds, so this lookup finds one and
            // inserts nothing.
            const Json& preset = presets[planned.uid];
            const QString chats = varnelTextAt(preset, "chats").isEmpty() ? QStringLiteral("all") : varnelTextAt(preset, "chats");
            const QStringList look = textList(preset, "look_inside");
            const int howFarBack = preset.contains("how_far_back") && preset["how_far_back"].is_number()
                ? varnelNearestCatchUp(preset["how_far_back"].get<int>())
                : 100;
            Future<std::optional<QString>> noting = design->research->unopenedFiles(
                chats, howFarBack, textList(preset, "room_ids"), QSet<QString>(look.begin(), look.end()), planned.name);
            // No note means there is nothing to warn about for that collection. The loop goes
            // through all of them, so a single refusal carries every warning.
            if (const std::optional<QString> note = co_await async::guarded(this, noting))
                warnings.push_back(dstd(*note));
        }
        if (!warnings.empty()) {
            // Set before the throw, or the same plan sent again would be refused again without
            // end. It is not set when there were no warnings, so a later plan of this design can
            // still get them.
            design->filesNudged = true;
            warnings.emplace_back("Nothing was shown yet. Files can hold what these collections track. Open some with "
                                  "`look_at` to see, then send the plan again, changed or not; or send it again as it is "
                                  "when you know they do not. This is said once.");
            throw ToolValidationException(std::move(warnings));
        }
    }
    // Needs the plan shown before, so it must run before design->plan is replaced below. For the
    // first plan that pointer is null.
    plan->markChangesFrom(design->plan.get());
    // A blank text leaves the business description from an earlier round as it was.
    if (const QString business = varnelTextAt(arguments, "business"); !business.isEmpty())
        design->business = business;
    if (preview)
        preview(dstd(textOf("varnel.progress.writing_plan").replace(QStringLiteral("{}"), plan->names().join(QStringLiteral(", ")))),
                std::nullopt);
    if (arguments.contains("setup_intro") && arguments["setup_intro"].is_object()) {
        const Json& intro = arguments["setup_intro"];
        for (const char* key : {"first_read", "keep_updated"}) {
            // Written key by key: a revision that sends only `keep_updated` keeps the earlier
            // `first_read` text.
            if (const QString text = varnelTextAt(intro, key); !text.isEmpty())
                design->intros[QString::fromLatin1(key)] = text;
        }
    }
    // Plan and presets are replaced together because the preset keys are uids made for exactly
    // this plan; old presets would match none of its collections.
    design->plan = plan;
    design->presets = presets;
    design->planMessage = varnelBlankToNull(varnelTextAt(arguments, "message"));
    design->shown = VarnelPlanProposal{plan, design->planMessage};
    Future<void> setting = showPlanSetup(design, plan);
    co_await async::guarded(this, setting);
    m_latestPlan = plan;
    const VarnelRunPtr run = m_links.run();
    // Keeps the trace of the conversation the plan was shown in, so that events sent when the user
    // answers later still point at it. Without a run or conversation an empty value is stored.
    m_planTraceIds[plan->id] = run && run->conversation ? run->conversation->traceId : std::nullopt;
    m_planShownAt[plan->id] = async::Clock::now();
    // Counts plans shown by this designer, whether or not analytics are on; the answer and
    // creation events report the same counter.
    ++m_planRevision;
    if (m_ports.analytics) {
        Json p = Json::object();
        p["$ai_session_id"] = sessionId();
        if (const std::optional<std::string> trace = traceOf(*plan))
            p["$ai_trace_id"] = *trace;
        p["revision"] = m_planRevision;
        p["collection_count"] = plan->collections.size();
        // Null rather than zero when no start was recorded, so an unknown duration cannot be taken
        // for an instant one.
        p["design_ms"] = m_designStartedAt ? Json((async::Clock::now() - *m_designStartedAt).count()) : Json(nullptr);
        Json described = Json::array();
        for (Json& one : describePlan(*plan))
            described.push_back(std::move(one));
        p["collections"] = std::move(described);
        p["business_context_known"] = m_ports.businessNote && m_ports.businessNote().has_value();
        p["design_model"] = "large";
        p["design_reads"] = design->research->readingCalls();
        p["pinned_chats"] = design->research->allowedRooms().size();
        m_ports.analytics->track("collection_plan_shown", p);
    }
    // The tool call ends here without waiting for a decision; that arrives through the card's
    // callbacks or as a new message.
    co_return ToolAnswer{"Shown to the user. Stop here: their decision comes as the next message.", {}};
}

// Empty both for a plan that was not shown here and for one shown without a trace; callers then
// leave the property out.
std::optional<std::string> VarnelDesigner::traceOf(const CollectionPlan& plan) const
{
    const auto found = m_planTraceIds.find(plan.id);
    return found == m_planTraceIds.end() ? std::nullopt : found->second;
}

// Builds a temporary Collection from each planned one and runs it through the same describe call
// createPlan uses for real ones, so the events for shown and created collections share their
// property names.
std::vector<Json> VarnelDesigner::describePlan(const CollectionPlan& plan) const
{
    std::vector<Json> out;
    for (const PlannedCollection& planned : plan.collections) {
        collection::Collection::Make make;
        make.uid = planned.uid;
        make.name = planned.name;
        make.description = planned.description;
        make.icon = planned.icon;
        make.prefix = planned.prefix();
        make.fields = planned.fields;
        // Described before it exists: no workspace is needed for what analytics read of it.
        make.organisation = QStringLiteral("plan");
        if (const collection::SchemaFieldPtr primary = planned.primaryField())
            make.primaryFieldUid = primary->uid();
        Json one = Json::object();
        // Goes through text to get from the description's own JSON type to Json. The result needs
        // a name because items() refers to it for the whole loop.
        const Json described = Json::parse(
            collection::CollectionAnalytics::describe(collection::Collection::make(make)).toJson().toStdString());
        for (const auto& [key, value] : described.items()) {
            // rfind with position 0 tests for a prefix: "reads_x" is dropped, while a key with
            // "reads_" further in would stay.
            if (key.rfind("reads_", 0) == 0 || key == "collection_id")
                continue;
            one[key] = value;
        }
        out.push_back(std::move(one));
    }
    return out;
}

// Moves the plan from creating to created or failed. An empty result means creation failed and
// plan->error says why; edits of existing collections run after that point and do not turn a
// success into a failure.
Future<std::optional<std::vector<collection::Collection>>>
VarnelDesigner::createPlan(CollectionPlanPtr plan, std::map<QString, collection::MediaPolicy> media)
{
    plan->status = CollectionPlanStatus::creating;
    // Clears the message of an earlier failed attempt, so a retry does not carry it along.
    plan->error.reset();
    showProgress(textOf("varnel.collection.plan.creating"));
    auto track = [this, plan](const std::string& event, Json properties) {
        if (!m_ports.analytics)
            return;
        try {
            properties["$ai_session_id"] = sessionId();
            if (const std::optional<std::string> trace = traceOf(*plan))
                properties["$ai_trace_id"] = *trace;
            m_ports.analytics->track(event, properties);
        } catch (const std::exception& e) {
            // Analytics never decide whether the collections were made.
            qCWarning(lcVarnelDesign) << "VARNEL: recording" << event.c_str() << "failed:" << e.what();
        }
    };
    std::vector<collection::Collection> created;
    try {
        // Thrown inside the try so that an unset port ends like any other failure: recorded,
        // logged and answered with an empty result.
        if (!m_ports.createCollections)
            throw StateError("Collections cannot be created here");
        std::vector<collection::Collection> planned;
        for (const PlannedCollection& one : plan->collections) {
            // A collection without a policy on its setup card is passed on with none, not with an
            // invented default.
            const auto policy = media.find(one.uid);
            planned.push_back(one.toCollection(
                policy == media.end() ? std::nullopt : std::optional<collection::MediaPolicy>(policy->second),
                m_ports.workspaceUid()));
        }
        Future<std::vector<collection::Collection>> creating = m_ports.createCollections(std::move(planned));
        created = co_await async::guarded(this, creating);
    } catch (const async::OwnerGoneError&) {
        // Has to come before the general handler, which uses members: here the designer no longer
        // exists, so nothing of it may be touched.
        throw;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Json p = Json::object();
        p["method"] = "ai_plan";
        p["error_type"] = AiAnalytics::errorType(error);
        track("collection_create_failed", p);
        plan->error = QString::fromStdString(errorText(error));
        qCWarning(lcVarnelDesign).noquote() << "VARNEL: Creating the planned collections failed:" << *plan->error;
        // The status is set before the progress is cleared, so a screen that redraws then already
        // sees the plan as failed.
        plan->status = CollectionPlanStatus::failed;
        showProgress(std::nullopt);
        co_return std::nullopt;
    }
    // The collections exist from here on: the plan is created whatever happens to its edits,
    // so that a retry never makes them a second time.
    plan->status = CollectionPlanStatus::created;
    for (const collection::Collection& one : created)
        m_links.noteInspected(one.uid());
    // Applied one after another in plan order. A failed edit is not reported from here; planReply
    // looks at each edit's status afterwards.
    for (const CollectionEditPtr& edit : plan->edits) {
        Future<void> applying = m_links.edits->applyEdit(edit);
        co_await async::guarded(this, applying);
    }
    // One event per collection, each carrying the total: a plan of three sends three events with
    // `collections_in_plan` 3. Described properties are copied in afterwards and win over one of
    // the same name.
    for (const collection::Collection& one : created) {
        Json p = Json::object();
        p["method"] = "ai_plan";
        p["entry_point"] = "ask_ai";
        p["revision"] = m_planRevision;
        p["collections_in_plan"] = created.size();
        const Json described = Json::parse(collection::CollectionAnalytics::describe(one).toJson().toStdString());
        for (const auto& [key, value] : described.items())
            p[key] = value;
        p["$set_once"] = Json{{"first_collection_created_at", dstd(utcNow())}, {"first_collection_method", "ai_plan"}};
        track("collection_created", p);
    }
    showProgress(std::nullopt);
    co_return created;
}

// Reports "accepted", "rejected" or "changes" for a plan. The time to decide is null when there is
// no record of when the plan was shown.
void VarnelDesigner::trackPlanAnswer(const CollectionPlan& plan, const std::string& decision)
{
    if (!m_ports.analytics)
        return;
    Json p = Json::object();
    p["$ai_session_id"] = sessionId();
    if (const std::optional<std::string> trace = traceOf(plan))
        p["$ai_trace_id"] = *trace;
    p["decision"] = decision;
    p["revision"] = m_planRevision;
    p["collection_count"] = plan.collections.size();
    const auto shown = m_planShownAt.find(plan.id);
    p["decision_ms"] = shown == m_planShownAt.end() ? Json(nullptr) : Json((async::Clock::now() - shown->second).count());
    if (decision == "accepted")
        p["$set_once"] = Json{{"first_ai_plan_accepted_at", dstd(utcNow())}};
    m_ports.analytics->track("collection_plan_answered", p);
}

// Builds the card with three ways out: its one option creates the plan, skipping discards it, and
// typed words ask for changes. The first two end in planReply, the words in planWords.
VarnelQuestionPtr VarnelDesigner::planQuestion(VarnelDesignPtr design, CollectionPlanPtr plan)
{
    auto card = std::make_shared<VarnelQuestion>();
    const qint64 count = static_cast<qint64>(plan->collections.size());
    card->title = textOf("varnel.collection.plan.confirm").replace(QStringLiteral("{}"),
                                                                   pluralOf("varnel.collection.plan.collections", count));
    card->detail = textOf("varnel.collection.plan.create_detail").replace(QStringLiteral("{}"), joined(plan->names()));
    VarnelOption create(textOf("varnel.collection.plan.accept"));
    create.primary = true;
    create.description = textOf("varnel.collection.plan.create_does");
    card->options.push_back(std::move(create));
    card->hint = textOf("varnel.collection.plan.hint");
    card->pointerText = textOf("varnel.question.pointer_plan");
    card->canSkip = true;
    card->skipLabel = textOf("varnel.collection.edit.discard");
    card->skipDoes = textOf("varnel.collection.plan.discard_does");
    // The card can outlive the designer, so the callbacks hold a QPointer and check it before use.
    // The design and the plan are held strongly and stay as long as the card does.
    QPointer<VarnelDesigner> self(this);
    // The card owns this callback; a strong pointer to the card inside it would be a cycle that
    // keeps both alive for good.
    std::weak_ptr<VarnelQuestion> weakCard = card;
    card->onReply = [self, design, plan](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        return self->planReply(design, plan, reply);
    };
    card->onWords = [self, design, plan, weakCard](const QString& text) -> Future<VarnelAfterWords> {
        const VarnelQuestionPtr card = weakCard.lock();
        if (!self || !card)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        return self->planWords(design, plan, card, text);
    };
    return card;
}

// Describes what the user changed on the setup card compared with the presets the plan came with.
// The port answers when it is set; without it, a plan that has no setup gives an empty text.
QString VarnelDesigner::cardEditsOf(const VarnelDesign& design, const CollectionPlan& plan) const
{
    if (m_ports.cardEdits)
        return m_ports.cardEdits(plan);
    const VarnelSetupPtr setup = m_links.planSetup(plan.id);
    if (!setup)
        return {};
    std::vector<QString> uids;
    for (const PlannedCollection& planned : plan.collections)
        uids.push_back(planned.uid);
    return varnelCardEdits(plan, *setup, varnelPresetsOf(design, uids, {}));
}

// Finishes the plan card: creates what was planned unless that is already done, saves the business
// note, and hands over to setup when accounts are linked. The texts it returns are instructions
// for the model, not words for the user.
Future<VarnelAfterWords> VarnelDesigner::planReply(VarnelDesignPtr design, CollectionPlanPtr plan, VarnelReply reply)
{
    // Every reply that is not a pick counts as discarding the plan; typed words do not come this
    // way.
    if (!std::holds_alternative<VarnelPicked>(reply)) {
        trackPlanAnswer(*plan, "rejected");
        plan->status = CollectionPlanStatus::rejected;
        co_return VarnelDone{"The user discarded the plan. " + dstd(designLeft(design)), {}};
    }
    trackPlanAnswer(*plan, "accepted");
    // Read before anything is created or set up, so it reflects the card as it was when the user
    // answered.
    const QString edits = cardEditsOf(*design, *plan);
    // A plan already created (a second tap, or "continue" after a creation) is never made again.
    if (plan->status != CollectionPlanStatus::created) {
        // The collections read inside the files their cards say.
        std::map<QString, collection::MediaPolicy> media;
        if (const VarnelSetupPtr setup = m_links.planSetup(plan->id))
            media = setup->media;
        Future<std::optional<std::vector<collection::Collection>>> creating = createPlan(plan, std::move(media));
        const std::optional<std::vector<collection::Collection>> created = co_await async::guarded(this, creating);
        // The status is now failed, not created, so accepting the card again makes a new attempt.
        if (!created)
            co_return VarnelDone{"Creating the collections failed: " + dstd(plan->error.value_or(QString()))
                                     + ". Nothing was created. Tell the user and offer to try again.",
                                 {}};
        // These lists grow over all plans of the design, so startSetup below receives the
        // collections of earlier plans as well as the new ones.
        design->createdPlans.push_back(plan);
        design->createdCollections.insert(design->createdCollections.end(), created->begin(), created->end());
        std::optional<QString> business = design->business;
        // The description sent with a plan comes first; the one from the design's understanding
        // fills in when there was none.
        if (!business && design->understanding)
            business = design->understanding->business;
        Future<void> saving = saveDesignBusiness(design, business);
        co_await async::guarded(this, saving);
    }
    // Outside the creation branch, so a repeated tap on a created plan reports its failed edits
    // again.
    QStringList failedEdits;
    for (const CollectionEditPtr& edit : plan->edits) {
        if (edit->status == CollectionEditStatus::failed)
            failedEdits << edit->collectionName + QStringLiteral(" (") + edit->error.value_or(QString()) + QStringLiteral(")");
    }
    QString lead = designSummary(*design);
    if (!failedEdits.isEmpty())
        lead += QStringLiteral("\n\nThe collections were created, but these changes of existing collections failed: ")
                + failedEdits.join(QStringLiteral("; ")) + QStringLiteral(". Tell the user; they can ask you again.");
    const bool connected = m_ports.linkedAccounts && !m_ports.linkedAccounts().empty();
    if (connected && m_ports.startSetup) {
        const QString withEdits = edits.isEmpty() ? lead : lead + QStringLiteral("\n\n") + edits;
        Future<std::optional<VarnelNext>> starting = m_ports.startSetup(design, plan, design->createdCollections, withEdits);
        const std::optional<VarnelNext> next = co_await async::guarded(this, starting);
        // Setup may decline by returning nothing, and then the closing answer below is used. The
        // visit converts each alternative of VarnelNext into the wider VarnelAfterWords.
        if (next)
            co_return std::visit([](auto&& value) -> VarnelAfterWords { return value; }, *next);
    }
    if (!connected)
        co_return VarnelDone{dstd(lead) + "\nNo chats are connected, so nothing was read and nothing runs on its own. Tell "
                                       "the user the collections are ready and empty, and where to connect ([Open "
                                       "Chats](app:chats)); once connected, they ask you to organise their chats and you "
                                       "read them into these.",
                             {}};
    co_return VarnelDone{dstd(lead) + "\nNothing is read yet. Tell the user the collections are ready.", {}};
}

// Sends the user's words and their card changes back to the model. If the run shows nothing new,
// the plan keeps its status and can still be accepted.
Future<VarnelAfterWords> VarnelDesigner::planWords(VarnelDesignPtr design, CollectionPlanPtr plan,
                                                   VarnelQuestionPtr card, QString text)
{
    design->userWords << text;
    const QString edits = cardEditsOf(*design, *plan);
    QString prompt = QStringLiteral("The user replied to the plan: \"") + text + QLatin1Char('"');
    // The next plan is built from new arguments, so changes made by hand on the card would be lost
    // unless the model is told to repeat them.
    if (!edits.isEmpty())
        prompt += QLatin1Char('\n') + edits + QStringLiteral(" Keep these in the plan you show next.");
    // Brings the same card back as the follow-up, with no new plan built.
    VarnelMoveOperation again = [card] { return Future<VarnelNext>::ready(VarnelFollowUp{card, {}}); };
    Future<VarnelNext> answering = designWords(design, prompt, std::move(again), card);
    VarnelNext result = co_await async::guarded(this, answering);
    // What a run shows is cleared when it starts: anything shown now is a new plan or overview.
    if (design->hasShown()) {
        // Marks the plan that was replied to. By now design->plan may point at its replacement,
        // which is why the parameter is used.
        trackPlanAnswer(*plan, "changes");
        plan->status = CollectionPlanStatus::changesRequested;
    }
    co_return std::visit([](auto&& value) -> VarnelAfterWords { return value; }, std::move(result));
}

// Collects what the model should know before designing and renders it as one text. It also leaves
// marks on the design: the owner line, and whether the text about existing collections was
// included.
Future<QString> VarnelDesigner::designBrief(VarnelDesignPtr design)
{
    VarnelBriefFacts facts;
    const ConversationPtr assistant = m_links.conversation();
    if (assistant) {
        facts.conversation = varnelConversationSoFar(assistant->messages, m_links.exchangesOf);
    }
    facts.request = design->request;
    facts.now = dqt(promptNow(localNow()));
    std::optional<QString> phone = m_ports.chatsPhone ? m_ports.chatsPhone() : std::nullopt;
    // The owner is the one port this needs; the others fall back to an empty value when unset.
    if (!m_ports.owner)
        throw StateError("No organisation is currently selected");
    Future<VarnelOwner> owning = m_ports.owner();
    const VarnelOwner owner = co_await async::guarded(this, owning);
    VarnelCountryFacts countries;
    if (m_ports.countries) {
        try {
            Future<VarnelCountryFacts> loading = m_ports.countries();
            countries = co_await async::guarded(this, loading);
        } catch (const async::OwnerGoneError&) {
            // Kept apart from the handler below, which carries on with an empty country list;
            // carrying on would use a designer that is gone.
            throw;
        } catch (...) {
            // Without the list the country line falls back to codes.
        }
    }
    facts.countryLine = varnelCountryLine(countries, owner.country, phone);
    facts.ownerLine = varnelOwnerLine(owner.fullName, phone, owner.workspace, owner.others);
    design->ownerLine = facts.ownerLine;
    facts.businessNote = m_ports.businessNote ? m_ports.businessNote() : std::nullopt;
    const std::vector<VarnelLinkedAccount> linked =
        m_ports.linkedAccounts ? m_ports.linkedAccounts() : std::vector<VarnelLinkedAccount>{};
    facts.chatsConnected = !linked.empty();
    // The conditional picks the counter itself, not a copy, so the increment lands in the facts:
    // two groups and one direct chat give 2 and 1.
    for (const VarnelResearchRoom& room : m_ports.research.rooms ? m_ports.research.rooms() : std::vector<VarnelResearchRoom>{})
        ++(room.group ? facts.groupChats : facts.oneToOneChats);
    // Set only while at least one account is importing, though the line is then built from all
    // linked accounts.
    if (std::any_of(linked.begin(), linked.end(), [](const VarnelLinkedAccount& a) { return a.importing; }))
        facts.importingChatsLine = varnelChatsLine(linked);
    const std::vector<collection::Collection> collections =
        m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    for (const collection::Collection& c : collections)
        facts.collectionLines << varnelCollectionLine(c, m_ports.recordCount ? m_ports.recordCount(c.uid()) : 0);
    facts.pointed = !design->research->allowedRooms().empty();
    if (facts.chatsConnected) {
        Future<QString> listing = design->research->chatList();
        facts.chatList = co_await async::guarded(this, listing);
    } else {
        facts.chatList = QStringLiteral("No chats are connected.");
    }
    // The extra instructions are loaded only when there are collections to change, and
    // existingShown records that this design has them.
    if (!collections.empty()) {
        Future<std::string> loading = asset(kVarnelDesignExistingAsset);
        facts.existingAsset = dqt(co_await async::guarded(this, loading));
        design->existingShown = true;
    }
    co_return varnelDesignBrief(facts);
}

bool VarnelDesigner::canEditBusinessNote() const
{
    // An unset port means no permission, so saveDesignBusiness then does nothing.
    return m_ports.canEditBusinessNote && m_ports.canEditBusinessNote();
}

// Returns a sentence to append to an answer, with its leading space, or an empty text when nothing
// was saved. Standard exceptions from saving are logged and not passed on, so a failed note does
// not stop the work around it.
Future<QString> VarnelDesigner::saveBusinessContext(QString text)
{
    const QString note = text.trimmed();
    if (note.isEmpty() || !m_ports.saveBusinessNote)
        co_return QString();
    try {
        // The designer may go while the note saves; the port stays until it ends.
        Future<bool> saving = async::callKeptAlive(m_ports.saveBusinessNote, note);
        const bool saved = co_await async::guarded(this, saving);
        co_return saved ? QStringLiteral(" Saved as the workspace's business note.") : QString();
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (const std::exception& e) {
        qCCritical(lcVarnelDesign) << "VARNEL: saving the business context failed" << e.what();
    }
    co_return QString();
}

// Tries at most once per design, and does nothing without a text or the right to edit the note.
// The sentence saveBusinessContext returns is not used here.
Future<void> VarnelDesigner::saveDesignBusiness(VarnelDesignPtr design, std::optional<QString> business)
{
    if (!business || design->businessSaved || !canEditBusinessNote())
        co_return;
    // Set before the wait, so a second call arriving while the first is still saving returns at
    // once. A save that fails is therefore not tried again for this design.
    design->businessSaved = true;
    Future<QString> saving = saveBusinessContext(*business);
    co_await async::guarded(this, saving);
}

} // namespace pellum::dorvik::varnel
