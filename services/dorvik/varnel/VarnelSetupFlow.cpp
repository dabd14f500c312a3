// Setting up how collections read chats: the drafts of the first read and of a change of
// settings, the step and change cards with what the model is told when the user writes to
// them, and the save into the collections' media policies and the user's autopilot
// settings. The tools that change or settle them are in VarnelSetupTools.cpp.
#include "services/dorvik/varnel/VarnelSetupFlow.h"
#include "services/dorvik/varnel/VarnelSetupFlow_p.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/dorvik/varnel/VarnelTools.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {
namespace varnel_setup_flow_local {

using extraction::AutopilotEdits;
using extraction::ExtractionAgent;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

bool holds(const std::vector<VarnelSetupPart>& parts, VarnelSetupPart part)
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// Joins the labels in the order of step.parts. The words handlers use it to tell the model which
// step the user was answering.
QString labelsOf(const VarnelSetupStep& step, const QString& join)
{
    QStringList labels;
    for (VarnelSetupPart part : step.parts)
        labels << label(part);
    return labels.join(join);
}

QStringList uidsOf(const std::vector<collection::Collection>& collections)
{
    QStringList uids;
    for (const collection::Collection& c : collections)
        uids << c.uid();
    return uids;
}

// Pairs a card with the step it shows. The step is handed over as its VarnelShownAgain base,
// sharing ownership, so it stays alive with the follow-up.
VarnelFollowUp followUp(VarnelQuestionPtr question, const VarnelSetupStepPtr& step)
{
    return VarnelFollowUp{std::move(question), std::shared_ptr<VarnelShownAgain>(step)};
}

// Visits the held alternative and converts it to the wider VarnelAfterWords variant, so a method
// that returns VarnelNext can serve an onReply callback. The future is taken by value because the
// coroutine frame must own it across the await.
Future<VarnelAfterWords> widened(Future<VarnelNext> next)
{
    VarnelNext value = co_await next;
    co_return std::visit([](auto&& v) -> VarnelAfterWords { return v; }, std::move(value));
}

//! The text keys of a set-up card: its title, main option, what that does, pointer, skip.
struct SetupCardKeys
{
    const char* title;
    const char* option;
    const char* does;
    const char* pointer;
    const char* skip;
    const char* skipDoes;
};

//! A set-up card of one main option that can be skipped, showing \a step.
VarnelQuestionPtr setupCard(const std::function<QString(const char*)>& text, const SetupCardKeys& keys,
                            const VarnelSetupStepPtr& step)
{
    auto question = std::make_shared<VarnelQuestion>();
    question->title = text(keys.title);
    VarnelOption main(text(keys.option));
    main.primary = true;
    main.description = text(keys.does);
    question->options.push_back(std::move(main));
    question->hint = text("varnel.setup.hint");
    question->pointerText = text(keys.pointer);
    // A skip reaches onReply as a reply that does not hold VarnelPicked. The start card reads that
    // as "not now" and the change card as "discard".
    question->canSkip = true;
    question->skipLabel = text(keys.skip);
    question->skipDoes = text(keys.skipDoes);
    question->step = step;
    return question;
}

const char* kNotSaved = "Saving failed: the app could not reach the server. Nothing changed. Tell the user.";

} // namespace varnel_setup_flow_local

using namespace varnel_setup_flow_local;

VarnelSetupFlow::VarnelSetupFlow(VarnelSetupFlowPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // The conversation, showProgress, heard, dropHeard and noteQueuedRead ports are called below
    // without a null test, so they have to be set from the start. The text, collections and
    // analytics ports may stay empty and are tested where they are used.
    requirePorts("VarnelSetupFlow", {{"conversation", bool(m_ports.conversation)},
                                     {"showProgress", bool(m_ports.showProgress)},
                                     {"ask", bool(m_ports.ask)},
                                     {"heard", bool(m_ports.heard)},
                                     {"dropHeard", bool(m_ports.dropHeard)},
                                     {"noteQueuedRead", bool(m_ports.noteQueuedRead)},
                                     {"collectionNamesLine", bool(m_ports.collectionNamesLine)}});
}

VarnelSetupFlow::~VarnelSetupFlow() = default;

QString VarnelSetupFlow::textOf(const char* key) const
{
    // Without a text port the key itself is shown, for example "varnel.setup.start" on the button,
    // so a card can still be built.
    const QString k = QString::fromLatin1(key);
    return m_ports.text ? m_ports.text(k) : k;
}

// Builds a draft in memory and saves nothing. It works on a copy of the stored agent, or on a new
// one, in which every given collection has a watch. Throws StateError when there is no stored
// agent and the organisation or the user is not known either.
Future<VarnelSetupPtr> VarnelSetupFlow::newSetup(std::vector<collection::Collection> collections, bool fills,
                                                  QSet<QString> fresh, std::map<VarnelSetupPart, QString> intros)
{
    const VarnelSetupPorts& ports = m_ports.setup;
    Future<std::vector<QString>> groupsLoad = ports.visibleRoomIds(false);
    const std::vector<QString> groups = co_await guarded(this, groupsLoad);
    Future<std::vector<QString>> directLoad = ports.visibleRoomIds(true);
    const std::vector<QString> direct = co_await guarded(this, directLoad);

    // The same clock is passed on in make.now, so the later save takes its times from the source
    // used for the draft.
    const extraction::WallClock now = ports.now ? ports.now : extraction::systemWallClock();
    // With no stored autopilot settings an agent is made for the current organisation and user.
    // Both are needed to create it, so a missing one ends the setup here, before any card is
    // built.
    std::optional<ExtractionAgent> current = ports.agent ? ports.agent() : std::nullopt;
    if (!current) {
        const std::optional<QString> organisation = ports.organisation ? ports.organisation() : std::nullopt;
        if (!organisation)
            throw StateError("No organisation is currently selected");
        const std::optional<QString> user = ports.backendUser ? ports.backendUser() : std::nullopt;
        if (!user)
            throw StateError("No user is signed in");
        current = ExtractionAgent(*organisation, *user, ExtractionAgent::Make{}, now);
    }
    ExtractionAgent agent = *current;
    // Read once, so all watches added below share the same startFrom and addedAt.
    const utils::Instant time = now();
    std::vector<ExtractionWatch> watches = agent.collections();
    for (const collection::Collection& c : collections) {
        // A collection that already has a watch keeps it as it is. Only collections without one
        // get the defaults below.
        if (agent.watchFor(c.uid()))
            continue;
        const std::vector<QString> seen = AutopilotEdits::seenRoomsFor(ExtractionWatchRule::all, direct, groups);
        // The added watch covers all chats and is inactive, so saving the chats alone does not
        // make the collection run. It becomes active only when saveSetup handles the keeping part
        // with its keep flag set.
        watches.emplace_back(ExtractionWatch::Make{.collection = c.uid(),
                                                   .rule = ExtractionWatchRule::all,
                                                   .roomIds = {},
                                                   .startFrom = time,
                                                   .roomStarts = {},
                                                   .priorStarts = {},
                                                   .seenRooms = QStringList(seen.begin(), seen.end()),
                                                   .addedAt = time,
                                                   .active = false,
                                                   .autoAccept = false,
                                                   .catchUp = 100});
    }
    agent = agent.copyWith({.collections = std::move(watches)});

    const std::vector<collection::Collection> listed =
        m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    VarnelSetup::Make make;
    QSet<QString> named;
    for (const collection::Collection& c : collections) {
        // The listed collection is preferred to the one passed in, which may be older. The draft's
        // media policy therefore starts from the current values, and saveSetup can tell a real
        // change from a stale copy.
        const collection::Collection* stored = findUid(listed, c.uid());
        make.collections.push_back(stored ? *stored : c);
        make.media[c.uid()] = make.collections.back().media();
        if (const ExtractionWatch* watch = agent.watchFor(c.uid())) {
            for (const QString& id : watch->roomIds())
                named.insert(id);
        }
    }
    // Only chats named in a watch's roomIds need a name. When all watches have an empty list, as
    // newly added ones do, the lookup is skipped.
    if (!named.isEmpty() && ports.roomNames) {
        Future<std::map<QString, QString>> naming = ports.roomNames(named);
        make.names = co_await guarded(this, naming);
    }
    make.direct = direct;
    make.groups = groups;
    make.fills = fills;
    make.fresh = std::move(fresh);
    make.intros = std::move(intros);
    make.now = now;
    co_return VarnelSetup::make(std::move(agent), std::move(make));
}

// Prepares the draft of a first read on top of newSetup. A preset wins over allowedRooms, and
// allowedRooms apply only to fresh collections. With allowed chats A and B, fresh collections X
// and Y and a preset for X, X follows its preset and Y is limited to A and B.
Future<VarnelSetupPtr> VarnelSetupFlow::fillSetup(std::vector<collection::Collection> collections, QSet<QString> fresh,
                                                   std::map<VarnelSetupPart, QString> intros,
                                                   std::map<QString, VarnelSetupPreset> presets, QStringList allowedRooms)
{
    Future<VarnelSetupPtr> making = newSetup(collections, true, fresh, std::move(intros));
    VarnelSetupPtr setup = co_await guarded(this, making);
    // newSetup has looked up names only for chats already in a watch. Chats from the presets and
    // the allowed list are gathered here, since the picks below are stored with their names.
    QSet<QString> named(allowedRooms.begin(), allowedRooms.end());
    for (const auto& [uid, preset] : presets)
        named.unite(QSet<QString>(preset.roomIds.begin(), preset.roomIds.end()));
    if (!named.isEmpty() && m_ports.setup.roomNames) {
        Future<std::map<QString, QString>> naming = m_ports.setup.roomNames(named);
        const std::map<QString, QString> names = co_await guarded(this, naming);
        // The names are merged into those already loaded. A chat present in both takes the newer
        // name.
        setup->edit([&](VarnelSetup& s) {
            for (const auto& [id, name] : names)
                s.names[id] = name;
        });
    }
    for (const collection::Collection& c : setup->collections) {
        const QString uid = c.uid();
        if (const auto preset = presets.find(uid); preset != presets.end()) {
            setup->applyPreset(uid, preset->second);
            // Saving the keeping part turns off a running watch whose keep flag is false. Setting
            // the flag here lets a collection that is already kept updated stay so after its
            // preset is applied.
            if (setup->watchOf(uid).active())
                setup->setKeep(uid, true);
        } else if (!allowedRooms.isEmpty() && setup->fresh.contains(uid)) {
            // setPicks takes id and name pairs, so this must come after the names were merged
            // above.
            std::vector<std::pair<QString, QString>> chats;
            for (const QString& id : allowedRooms)
                chats.emplace_back(id, setup->nameOfRoom(id));
            setup->setPicks(uid, chats, ExtractionWatchRule::selected);
        }
        // A catch-up of 0 is replaced by 100, also when it came from a preset or an existing
        // watch. Any other value, such as 30, stays.
        if (setup->watchOf(uid).catchUp() == 0)
            setup->setCatchUp(uid, 100);
    }
    co_return setup;
}

// Builds a new draft for the collections the design created and brings over choices from earlier
// drafts. The result is stored in the design, where the next call finds it as the previous setup.
Future<VarnelSetupPtr> VarnelSetupFlow::designSetup(VarnelSetupDesignPtr design, VarnelSetupPtr planCard)
{
    // Must be read before setSetup below replaces it.
    const VarnelSetupPtr previous = design->setup();
    const std::vector<collection::Collection> created = design->createdCollections();
    QSet<QString> fresh;
    for (const collection::Collection& c : created)
        fresh.insert(c.uid());
    Future<VarnelSetupPtr> making = fillSetup(created, fresh, design->intros(), design->presets(), design->allowedRooms());
    VarnelSetupPtr setup = co_await guarded(this, making);
    if (previous)
        setup->followOn(*previous);
    // The order matters: the plan card's choices are carried last, on top of those from the
    // previous setup. Either source may be null, and a source is used only for collections it
    // holds itself.
    for (const VarnelSetupPtr& source : {previous, planCard}) {
        if (!source)
            continue;
        for (const collection::Collection& c : setup->collections) {
            if (findUid(source->collections, c.uid()))
                setup->carryFrom(*source, c.uid());
        }
    }
    design->setSetup(setup);
    co_return setup;
}

// Gives the follow-up that shows the start card once the planned collections exist. Returns
// nullopt without building a draft when the autopilot settings cannot be saved, since the card's
// choices would have nowhere to go.
Future<std::optional<VarnelNext>> VarnelSetupFlow::setupAfterDesign(VarnelSetupDesignPtr design, QString lead,
                                                                     VarnelSetupPtr planCard)
{
    if (!m_ports.setup.saveAgent)
        co_return std::nullopt;
    Future<VarnelSetupPtr> making = designSetup(design, std::move(planCard));
    const VarnelSetupPtr setup = co_await guarded(this, making);
    const VarnelSetupStepPtr step = firstStep(setup);
    co_return VarnelNext(followUp(stepQuestion(step, design, std::move(lead)), step));
}

// Makes the step behind the start card, showing chats and keeping. The reply is an optional text
// shown with it, such as the offline message from startFill.
VarnelSetupStepPtr VarnelSetupFlow::firstStep(VarnelSetupPtr setup, std::optional<QString> reply)
{
    // Taken before setup is moved into make below. Linking to the latest earlier step lets the new
    // card follow on from the one it replaces.
    VarnelSetupStepPtr earlier = setup->step() ? setup->step()->latest() : nullptr;
    return VarnelSetupStep::make(std::move(setup), {VarnelSetupPart::chats, VarnelSetupPart::keeping}, std::move(earlier),
                                 false, std::move(reply));
}

// Builds the start card. Its callbacks own the step and the design but hold the flow and the card
// weakly, so a card left in a conversation neither keeps the flow alive nor itself.
VarnelQuestionPtr VarnelSetupFlow::stepQuestion(VarnelSetupStepPtr step, VarnelSetupDesignPtr design, QString lead)
{
    VarnelQuestionPtr question = setupCard(
        [this](const char* key) { return textOf(key); },
        {"varnel.setup.start_question", "varnel.setup.start", "varnel.setup.start_does", "varnel.question.pointer_setup",
         "varnel.question.skip", "varnel.setup.skip_does"},
        step);
    question->quiet = true;

    QPointer<VarnelSetupFlow> self(this);
    // The words callback is stored in this very question. A shared pointer captured there would
    // form a cycle and the card would never be freed.
    std::weak_ptr<VarnelQuestion> card = question;
    question->onReply = [self, step, design, lead](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        return widened(self->answerSetupStep(step, reply, design, lead));
    };
    question->onWords = [self, step, design, lead, card](const QString& words) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        self->trackSetupAnswer(*step, "typed");
        step->words = words;
        // Both words handlers pass true here, unlike the plain close() used once a step is
        // settled. The step stays reachable through heard.step and can be shown again.
        step->close(true);
        VarnelHeard heard;
        heard.words = words;
        heard.about = labelsOf(*step, QStringLiteral("; "));
        // Describes all parts, although the card shows only chats and keeping, so the model can
        // also answer questions about which files are read.
        heard.state = QStringLiteral("Nothing is saved or started yet.\nThe setup as it stands:\n")
            + varnelDescribeSetup(*step->setup, kAllParts);
        heard.otherTools = {{VarnelTool::setFileReading, QStringLiteral("They want a collection to look inside other files")},
                            {VarnelTool::setKeepUpToDate,
                             QStringLiteral("They want a collection to read other chats, reach further back, be kept "
                                            "updated or not, or its new records to go in another way")}};
        // Makes a new step from the same shared setup when it is called, not now. Edits that tools
        // make to the setup in the meantime therefore appear on the card that comes back.
        VarnelMoveOperation showAgain = [self, step, design, lead]() -> Future<VarnelNext> {
            if (!self)
                return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
            VarnelSetupStepPtr again = self->firstStep(step->setup);
            return Future<VarnelNext>::ready(followUp(self->stepQuestion(again, design, lead), again));
        };
        // Going back to the plan is offered only when the setup came from a design. Otherwise
        // there is no plan to return to and the earlier list stays empty.
        if (design) {
            VarnelMoveOperation back = [step, design, card, showAgain, words]() -> Future<VarnelNext> {
                const QString text = QStringLiteral("The user is setting up the collections you planned, which now exist. "
                                                    "At the step on ")
                    + labelsOf(*step, QStringLiteral("; ")) + QStringLiteral(", they wrote: \"") + words
                    + QStringLiteral("\". It goes back to the plan.");
                // The card may be gone by the time the model chooses this way, in which case
                // lock() gives null. showAgain goes along so that the plan can lead back to this
                // step.
                return design->backToPlan(text, card.lock(), showAgain);
            };
            heard.earlier.push_back({QStringLiteral("plan"),
                                     {back, QStringLiteral("the collections themselves: another kind of record to "
                                                           "organise, or a different business")}});
        }
        heard.showAgain = showAgain;
        // parkedSetup finds the waiting step through this field, so a tool can edit its setup
        // rather than open a second card.
        heard.step = step;
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

// Starting hands over to startFill, which closes the step itself. Any other reply means "not now":
// the choices are saved, no read is begun and fresh collections are offered for later.
Future<VarnelNext> VarnelSetupFlow::answerSetupStep(VarnelSetupStepPtr step, VarnelReply reply,
                                                     VarnelSetupDesignPtr design, QString lead)
{
    const QString prefix = lead.isEmpty() ? QString() : lead + QStringLiteral("\n\n");
    const bool start = std::holds_alternative<VarnelPicked>(reply);
    trackSetupAnswer(*step, start ? "continue" : "not_now");
    if (start) {
        Future<VarnelNext> filling = startFill(step->setup, design, step, lead);
        co_return co_await guarded(this, filling);
    }
    step->close();
    const VarnelSetupPtr setup = step->setup;
    // The keeping part is left out on purpose. saveSetup then takes each watch's active flag from
    // the stored settings, so a collection that was not running stays off even if the card had
    // keeping turned on.
    Future<bool> saving = saveSetup(setup, {VarnelSetupPart::reading, VarnelSetupPart::chats});
    const bool saved = co_await guarded(this, saving);
    // Detached, so the user's answer does not wait for it. It does not depend on the save, and
    // only fresh collections are offered.
    if (m_ports.setup.offerLater && !setup->fresh.isEmpty())
        async::detach(m_ports.setup.offerLater(QStringList(setup->fresh.begin(), setup->fresh.end())),
                      "VARNEL: offering the new collections for later");
    const QString names = collection::joinedNamesOf(setup->collections);
    // The choices are kept for later only when they were saved; otherwise the model must not
    // tell the user they were.
    const QString text = saved
        ? prefix + QStringLiteral("The user chose not to start now. Nothing was read, and nothing runs on its own. ") + names
            + QStringLiteral(" keep these chats and files for later.")
        : prefix + QStringLiteral("The user chose not to start now. Nothing was read, and nothing runs on its own. The "
                                  "choices of chats and files for ")
            + names + QStringLiteral(" could not be saved: the app could not reach the server. Tell the user.");
    co_return VarnelDone{text.toStdString(), std::shared_ptr<VarnelShownAgain>(step)};
}

// Runs in a fixed order: drop deleted collections, check the connection, save files and chats,
// check that the conversation is still the same, begin the reads, then save keeping. A failure
// before any read has started brings the card back; later failures are only reported in the text
// for the model.
Future<VarnelNext> VarnelSetupFlow::startFill(VarnelSetupPtr setup, VarnelSetupDesignPtr design, VarnelSetupStepPtr step,
                                               QString lead)
{
    QString prefix = lead.isEmpty() ? QString() : lead + QStringLiteral("\n\n");
    // The card may have waited for a long time, so the collections are compared with the current
    // list before anything is saved or read.
    const std::vector<collection::Collection> listed =
        m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    QSet<QString> kept;
    std::vector<collection::Collection> gone;
    for (const collection::Collection& c : setup->collections) {
        if (findUid(listed, c.uid()))
            kept.insert(c.uid());
        else
            gone.push_back(c);
    }
    const QString goneNames = collection::joinedNamesOf(gone);
    const bool oneGone = gone.size() == 1;
    if (kept.isEmpty()) {
        step->close();
        co_return VarnelDone{(prefix + goneNames + (oneGone ? QStringLiteral(" was") : QStringLiteral(" were"))
                              + QStringLiteral(" deleted before organising started, so nothing was read. Tell the user."))
                                 .toStdString(),
                             std::shared_ptr<VarnelShownAgain>(step)};
    }
    if (!gone.empty()) {
        // lead is rewritten together with prefix. The offline closure below copies lead, so the
        // note about deleted collections is still there when the card comes back.
        lead = prefix + goneNames + (oneGone ? QStringLiteral(" was") : QStringLiteral(" were"))
               + QStringLiteral(" deleted before organising started, so ")
               + (oneGone ? QStringLiteral("it was") : QStringLiteral("they were")) + QStringLiteral(" left out.");
        prefix = lead + QStringLiteral("\n\n");
    }
    VarnelSetupPtr reading = gone.empty() ? setup : setup->only(kept);
    // Locked before the first await, so the step is no longer open while the save and the reads
    // are under way. Each return below closes it.
    step->lock();
    // Remembered here so the check after the save can tell whether the user has switched to
    // another conversation.
    const ConversationPtr conversation = m_ports.conversation();

    // Closes this step and offers the start card again with the offline text. It uses the full
    // setup, not the narrowed one, and a new attempt sorts out deleted collections again.
    auto offline = [this, step, design, lead, setup]() -> VarnelNext {
        step->close();
        VarnelSetupStepPtr again = firstStep(setup, textOf("varnel.setup.offline"));
        return followUp(stepQuestion(again, design, lead), again);
    };
    // An unset online port counts as online. The save below then finds out whether the server can
    // be reached.
    if (m_ports.setup.online && !m_ports.setup.online())
        co_return offline();
    // Saved before any read begins, so a failed save starts nothing and the whole card can be
    // offered again.
    Future<bool> saving = saveSetup(reading, {VarnelSetupPart::reading, VarnelSetupPart::chats});
    const bool saved = co_await guarded(this, saving);
    if (!saved)
        co_return offline();
    // The save can take a while. If the conversation changed meanwhile, the choices stay saved but
    // no read starts, and the fresh collections are offered for later.
    if (m_ports.conversation() != conversation) {
        step->close();
        if (m_ports.setup.offerLater && !reading->fresh.isEmpty())
            async::detach(m_ports.setup.offerLater(QStringList(reading->fresh.begin(), reading->fresh.end())),
                          "VARNEL: offering the new collections for later");
        co_return VarnelDone{"The user left this conversation before organising started.",
                             std::shared_ptr<VarnelShownAgain>(step)};
    }
    // This text stays only when there is no beginFill port. Otherwise the notes on the actual
    // starts replace it.
    QString notes = QStringLiteral("No read was started: this app cannot start first reads yet. The choices are saved.");
    std::vector<VarnelFirstReadStart> starts;
    if (m_ports.setup.beginFill) {
        // Listed again because the save above may have changed media policies. The earlier list
        // would give the reads the old ones.
        const std::vector<collection::Collection> current =
            m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
        const QString conversationId = conversation ? QString::fromStdString(conversation->id) : QString();
        bool started = true;
        std::vector<VarnelFirstRead> reads = varnelFirstReads(*reading, current, conversationId);
        // Counts the reads that began and points at the failing one when the loop is left by an
        // exception. With three reads and a failure on the second, begun is 1: the first runs, and
        // the second and third are reported as not started.
        std::size_t begun = 0;
        try {
            m_ports.showProgress(textOf("varnel.fill.starting"));
            // One at a time: a read asked while an earlier one runs waits behind it.
            for (; begun < reads.size(); ++begun) {
                VarnelFirstRead& read = reads[begun];
                std::vector<collection::Collection> collections = read.request.collections;
                Future<extraction::ExtractionFillStart> beginning = m_ports.setup.beginFill(read.request);
                extraction::ExtractionFillStart start = co_await guarded(this, beginning);
                starts.push_back({std::move(collections), read.source, std::move(start)});
            }
        } catch (const async::OwnerGoneError&) {
            // This handler comes first because the flow no longer exists here, so showProgress
            // must not be called through m_ports.
            throw;
        } catch (const extraction::ExtractionStartException& error) {
            qCWarning(lcVarnel).noquote() << "VARNEL: starting the first reads failed:" << error.what();
            // Only a start failure is turned into a message. Other exceptions clear the progress
            // line and go on to the caller.
            started = false;
        } catch (...) {
            m_ports.showProgress(std::nullopt);
            throw;
        }
        m_ports.showProgress(std::nullopt);
        // Nothing started: the card comes back. Some started: those run, and only the rest
        // is offered again.
        if (!started && starts.empty())
            co_return offline();
        notes = varnelFirstReadNotes(starts);
        if (!started) {
            std::vector<collection::Collection> failed;
            // Includes the read that failed and those never tried, since the loop stopped at
            // begun.
            for (std::size_t i = begun; i < reads.size(); ++i)
                failed.insert(failed.end(), reads[i].request.collections.begin(), reads[i].request.collections.end());
            const bool one = failed.size() == 1;
            notes += (notes.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Reading for ")
                     + collection::joinedNamesOf(failed) + QStringLiteral(" could not start: the app could not reach the "
                                                                          "server, so nothing of ")
                     + (one ? QStringLiteral("it") : QStringLiteral("them"))
                     + QStringLiteral(" was read. Tell the user, and offer to start ")
                     + (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" again.");
            QSet<QString> startedUids;
            for (const VarnelFirstReadStart& one : starts)
                for (const collection::Collection& c : one.collections)
                    startedUids.insert(c.uid());
            // From here on only collections whose read started count. The description, the offer
            // and the keeping save below all leave the failed ones out.
            reading = reading->only(startedUids);
        }
        // Queued reads are noted under the conversation in which the user started them, even if
        // another one is open by now.
        for (const VarnelFirstReadStart& one : starts)
            if (one.start.queued())
                m_ports.noteQueuedRead(conversation, one.collections, *one.start.queuedStart);
    }
    step->close();
    if (m_ports.setup.offerTaken)
        async::detach(m_ports.setup.offerTaken(uidsOf(reading->collections)), "VARNEL: taking the read collections off the offer");

    QString text = prefix + varnelDescribeSetup(*reading, {VarnelSetupPart::reading, VarnelSetupPart::chats});
    if (!notes.isEmpty())
        text += QLatin1Char('\n') + notes;
    // Keeping is saved only for fresh collections. Existing ones in the same first read keep the
    // on or off state they had.
    const QSet<QString> fresh = reading->fresh & kept;
    if (!fresh.isEmpty()) {
        VarnelSetupPtr keeping = reading->only(fresh);
        Future<bool> keepSaving = saveSetup(keeping, {VarnelSetupPart::keeping});
        // The reads have already begun, so a failed save does not undo them or bring the card
        // back. The model is told where the user can turn keeping on later.
        const bool keptSaved = co_await guarded(this, keepSaving);
        text += QLatin1Char('\n')
            + (keptSaved ? varnelDescribeSetup(*keeping, {VarnelSetupPart::keeping})
                         : QStringLiteral("Keeping them updated could not be saved: the app could not reach the server. "
                                          "Tell the user, and that they can turn it on later in "
                                          "[Autopilot](app:keep-up-to-date)."));
    }
    co_return VarnelDone{text.toStdString(), std::shared_ptr<VarnelShownAgain>(step)};
}

// Records one answer with counts taken from the draft as it stands. The callers pass the decision:
// "continue", "not_now" or "typed".
void VarnelSetupFlow::trackSetupAnswer(const VarnelSetupStep& step, const char* decision)
{
    if (!m_ports.analytics)
        return;
    const VarnelSetup& setup = *step.setup;
    QStringList parts;
    for (VarnelSetupPart part : step.parts)
        parts << nameOf(part);
    int readsFiles = 0;
    // Counts collections, not kinds of file: one that reads both images and PDFs adds 1.
    for (const auto& [uid, policy] : setup.media)
        readsFiles += (policy.image || policy.audio || policy.pdf) ? 1 : 0;
    int picked = 0;
    int kept = 0;
    for (const collection::Collection& c : setup.collections) {
        const ExtractionWatch* watch = setup.agent.watchFor(c.uid());
        // A collection without a watch adds 0. The null test and the comparison together form the
        // condition.
        picked += watch && watch->rule() == ExtractionWatchRule::selected ? 1 : 0;
        kept += setup.keeps(c.uid()) ? 1 : 0;
    }
    Json properties = Json::object();
    const ConversationPtr conversation = m_ports.conversation();
    properties["$ai_session_id"] = conversation ? conversation->id : std::string();
    properties["step"] = parts.join(QLatin1Char('+')).toStdString();
    properties["decision"] = decision;
    properties["collection_count"] = setup.collections.size();
    properties["reads_files"] = readsFiles;
    properties["picked_chats"] = picked;
    properties["kept_up_to_date"] = kept;
    m_ports.analytics->track("records_offer_answered", properties);
}

// Searches the waiting questions from newest to oldest and returns the first setup step that holds
// all the given collections. A step for A and B serves a request for A alone, but a step for A
// does not serve one for A and B.
std::optional<VarnelSetupFlow::ParkedSetup>
VarnelSetupFlow::parkedSetup(const std::vector<collection::Collection>& collections) const
{
    const std::vector<VarnelHeardQuestion>& heard = m_ports.heard();
    for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
        // The pointer form of any_cast gives null when the entry holds something other than a
        // setup step, so other kinds of question are passed over without an exception.
        const auto* step = std::any_cast<VarnelSetupStepPtr>(&it->heard.step);
        if (!step || !*step)
            continue;
        const bool coversAll = std::all_of(collections.begin(), collections.end(), [&](const collection::Collection& c) {
            return findUid((*step)->setup->collections, c.uid()) != nullptr;
        });
        if (coversAll)
            return ParkedSetup{it->heard, *step};
    }
    return std::nullopt;
}

// Without a parked step, the changed setup gets its own card to apply or discard. With one, the
// caller has edited the parked setup itself, and that card is shown again with the new values. A
// change without effect raises ToolValidationException in both cases, so no card appears.
Future<VarnelNext> VarnelSetupFlow::showSetupChange(VarnelSetupPtr setup, std::optional<ParkedSetup> parked, QString before,
                                                     std::vector<VarnelSetupPart> parts)
{
    if (!parked) {
        if (setup->changedParts().empty())
            throw ToolValidationException({"Nothing changes: those collections are already set up that way."});
        VarnelSetupStepPtr step = VarnelSetupStep::make(setup, std::move(parts), nullptr, true);
        co_return followUp(applyQuestion(step), step);
    }
    // The caller passes the description from before its edit. Comparing the texts over all parts
    // finds out whether the edit altered anything the user would see.
    if (varnelDescribeSetup(*setup, kAllParts) == before)
        throw ToolValidationException(
            {"Nothing changes: the step already shows that. When they agreed with it, settle it with answer_step "
             "\"continue\"; when they asked about it, \"again\" with your answer."});
    const VarnelSetupStepPtr parkedStep = parked->second;
    // Removes the waiting entry by the identity of its step, not by its content, before the card
    // returns. The step would otherwise still count as waiting beside its new card.
    m_ports.dropHeard([&](const VarnelHeardQuestion& entry) {
        const auto* step = std::any_cast<VarnelSetupStepPtr>(&entry.heard.step);
        return step && *step == parkedStep;
    });
    // parked holds its own copy of the heard entry, so showAgain is still usable after the
    // original was dropped.
    Future<VarnelNext> showing = parked->first.showAgain();
    co_return co_await guarded(this, showing);
}

// Builds the card for a change to existing settings. Nothing is saved until the user picks the
// main option, and then only the parts this step shows are saved.
VarnelQuestionPtr VarnelSetupFlow::applyQuestion(VarnelSetupStepPtr step)
{
    VarnelQuestionPtr question = setupCard(
        [this](const char* key) { return textOf(key); },
        {"varnel.setup.apply_title", "varnel.collection.edit.apply", "varnel.setup.change_apply_does",
         "varnel.question.pointer_change", "varnel.collection.edit.discard", "varnel.setup.change_discard_does"},
        step);

    QPointer<VarnelSetupFlow> self(this);
    question->onReply = [self, step](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        // Locked at once, before the outcome is known, so the step is not open to change while the
        // save runs.
        step->lock();
        if (!std::holds_alternative<VarnelPicked>(reply)) {
            step->close();
            return Future<VarnelAfterWords>::ready(
                VarnelDone{"The user discarded the change. Nothing changed.", std::shared_ptr<VarnelShownAgain>(step)});
        }
        // A coroutine lambda without captures: self and step are passed as parameters and so
        // copied into the coroutine frame. Captures would live in the lambda object, which is
        // destroyed when this callback returns, before the save has finished.
        auto applying = [](QPointer<VarnelSetupFlow> self, VarnelSetupStepPtr step) -> Future<VarnelAfterWords> {
            Future<bool> saving = self->saveSetup(step->setup, step->parts);
            const bool saved = co_await guarded(self.data(), saving);
            step->close();
            if (!saved)
                co_return VarnelDone{kNotSaved, std::shared_ptr<VarnelShownAgain>(step)};
            co_return VarnelDone{("The user applied the change. Saved now:\n" + varnelDescribeSetup(*step->setup, step->parts))
                                     .toStdString(),
                                 std::shared_ptr<VarnelShownAgain>(step)};
        };
        return applying(self, step);
    };
    question->onWords = [self, step](const QString& words) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        step->words = words;
        step->close(true);
        VarnelHeard heard;
        heard.words = words;
        heard.about = QStringLiteral("a change to their settings, waiting to be applied");
        heard.state = QStringLiteral("The change as it stands, nothing saved yet:\n") + varnelDescribeSetup(*step->setup, step->parts);
        heard.otherTools = {{VarnelTool::setFileReading, QStringLiteral("They want a collection to look inside other files")},
                            {VarnelTool::setKeepUpToDate, QStringLiteral("They want other chats, another reach back, "
                                                                         "keeping updated another way, or another interval")}};
        heard.showAgain = [self, step]() -> Future<VarnelNext> {
            if (!self)
                return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
            // Worked out when the card is shown again, since tools may have changed further parts
            // meanwhile. If the card showed only chats and the files were changed since, the new
            // card shows both, in the order of kVarnelSetupParts. Parts already shown stay even
            // when they no longer differ.
            const std::vector<VarnelSetupPart> changed = step->setup->changedParts();
            std::vector<VarnelSetupPart> parts;
            for (VarnelSetupPart part : kVarnelSetupParts) {
                if (step->shows(part) || holds(changed, part))
                    parts.push_back(part);
            }
            VarnelSetupStepPtr again = VarnelSetupStep::make(step->setup, parts, step, true);
            return Future<VarnelNext>::ready(followUp(self->applyQuestion(again), again));
        };
        heard.step = step;
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

// Writes only the given parts, merged into what is stored now and not into the state the draft was
// made from. Returns false on an ordinary error, such as a missing port or a failed call, so
// callers can word the failure themselves.
Future<bool> VarnelSetupFlow::saveSetup(VarnelSetupPtr setup, std::vector<VarnelSetupPart> parts)
{
    const VarnelSetupPorts& ports = m_ports.setup;
    try {
        const std::vector<collection::Collection> listed =
            m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
        if (holds(parts, VarnelSetupPart::reading)) {
            for (const collection::Collection& c : setup->collections) {
                const collection::Collection* stored = findUid(listed, c.uid());
                // The policy is put on the listed collection, so other changes made to it since
                // the draft, such as a new name, are not overwritten.
                const collection::Collection current = stored ? *stored : c;
                const auto policy = setup->media.find(c.uid());
                if (policy == setup->media.end() || current.media() == policy->second)
                    continue;
                // Tested only once a policy really differs. A setup with unchanged media can be
                // saved without this port.
                if (!ports.updateCollection)
                    throw StateError("Collections cannot be updated here");
                collection::Collection::Changes changes;
                changes.media = policy->second;
                Future<void> updating = ports.updateCollection(current.copyWith(changes));
                co_await guarded(this, updating);
            }
        }
        if (holds(parts, VarnelSetupPart::chats) || holds(parts, VarnelSetupPart::keeping)) {
            const std::optional<ExtractionAgent> stored = ports.agent ? ports.agent() : std::nullopt;
            // The stored settings are the base, so watches of collections outside this setup are
            // kept as they are now. The draft's agent serves only when nothing has been stored
            // yet.
            const ExtractionAgent base = stored ? *stored : setup->agent;
            std::vector<ExtractionWatch> watches;
            for (const ExtractionWatch& watch : base.collections()) {
                if (!findUid(setup->collections, watch.collection()))
                    watches.push_back(watch);
            }
            for (const collection::Collection& c : setup->collections) {
                const ExtractionWatch& mine = setup->watchOf(c.uid());
                const ExtractionWatch* theirs = base.watchFor(c.uid());
                // For a first read over a running watch, the chats and the rule come from the
                // draft, while the catch-up and the reading positions stay as stored.
                if (setup->fills && theirs && theirs->active()) {
                    // A first read never resets the reading position of a watch that runs.
                    watches.push_back(mine.copyWith({.active = true,
                                                     .catchUp = theirs->catchUp(),
                                                     .roomStarts = theirs->roomStarts(),
                                                     .seenRooms = theirs->seenRooms(),
                                                     .startFrom = theirs->startFrom()}));
                } else {
                    // The active flag comes from the stored settings, not from the draft. Turning
                    // a collection on or off is left to the keeping part below, so saving chats
                    // alone does not change it.
                    watches.push_back(mine.copyWith({.active = base.reads(c.uid())}));
                }
            }
            ExtractionAgent agent = base.copyWith({.collections = std::move(watches)});
            if (holds(parts, VarnelSetupPart::keeping)) {
                QSet<QString> existing;
                for (const collection::Collection& c : listed)
                    existing.insert(c.uid());
                for (const collection::Collection& c : setup->collections) {
                    const bool flag = setup->keeps(c.uid());
                    // Only a difference is acted on. A collection that already runs is not turned
                    // on a second time, which leaves its watch untouched here.
                    if (flag == agent.reads(c.uid()))
                        continue;
                    if (flag) {
                        agent = AutopilotEdits::turnOn(agent, c.uid(), setup->direct, setup->groups, setup->now);
                        // Applied after turnOn, so the catch-up chosen in the setup is the one
                        // that is saved.
                        agent = AutopilotEdits::withCatchUp(agent, c.uid(), setup->direct, setup->groups,
                                                            setup->watchOf(c.uid()).catchUp(), setup->now);
                    } else {
                        agent = AutopilotEdits::turnOff(agent, c.uid(), existing);
                    }
                }
                // The cadence belongs to the whole agent, not to one collection, and is written
                // only with the keeping part.
                agent = agent.copyWith({.cadence = setup->agent.cadence()});
            }
            // The overall switch is derived from the watches: on when at least one active watch
            // belongs to a listed collection. If the only active watch is for a deleted
            // collection, enabled becomes false.
            const bool enabled = std::any_of(agent.collections().begin(), agent.collections().end(),
                                             [&](const ExtractionWatch& watch) {
                                                 return watch.active() && findUid(listed, watch.collection());
                                             });
            if (!ports.saveAgent)
                throw StateError("The autopilot settings cannot be saved here");
            Future<ExtractionAgent> saving = ports.saveAgent(agent.copyWith({.enabled = enabled}));
            co_await guarded(this, saving);
        }
    } catch (const async::OwnerGoneError&) {
        // Passed on instead of becoming false. The callers would otherwise go on to use a flow
        // that no longer exists.
        throw;
    } catch (const std::exception& error) {
        qCWarning(lcVarnel).noquote() << "VARNEL: saving the setup failed" << error.what();
        co_return false;
    }
    co_return true;
}

} // namespace pellum::dorvik::varnel
