#include "features/assistant/AssistantHost.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/AssistantCollectionView.h"
#include "features/assistant/AssistantTranscriptModel.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelChatScopeCards.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <array>

namespace pellum::assistant {
namespace assistant_host_local {

using namespace dorvik;
using namespace dorvik::varnel;

//! The newest thought of the footer: the last non-blank line of the reasoning, without
//! Markdown marks.
QString newestThought(const std::vector<MessagePtr>& messages)
{
    if (messages.empty() || !messages.back() || messages.back()->role() != DorvikLlmMessageRole::assistant)
        return {};
    const std::optional<std::string> reasoning = messages.back()->reasoning();
    if (!reasoning)
        return {};
    const QStringList lines = QString::fromStdString(*reasoning).split(QLatin1Char('\n'));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        QString line = *it;
        line.remove(QLatin1Char('*')).remove(QLatin1Char('#')).remove(QLatin1Char('_')).remove(QLatin1Char('`'));
        line = line.trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

QString firstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return end < 0 ? trimmed : trimmed.left(end).trimmed();
}

//! \a pattern with its first "{}" made \a first and its second \a second.
QString fillTwo(QString pattern, const QString& first, const QString& second)
{
    const qsizetype at = pattern.indexOf(QStringLiteral("{}"));
    if (at < 0)
        return pattern;
    pattern.replace(at, 2, first);
    const qsizetype next = pattern.indexOf(QStringLiteral("{}"), at + first.size());
    if (next >= 0)
        pattern.replace(next, 2, second);
    return pattern;
}

//! The proposed changes a call of update_collection holds as its payload; none for any
//! other call.
std::vector<CollectionEditPtr> editsOf(const DorvikLlmToolCall& call)
{
    if (call.name != wireName(VarnelTool::updateCollection))
        return {};
    const auto* edits = std::any_cast<std::vector<CollectionEditPtr>>(&call.result);
    return edits ? *edits : std::vector<CollectionEditPtr>{};
}

QString stateOf(CollectionEditStatus status)
{
    switch (status) {
    case CollectionEditStatus::proposed: return QStringLiteral("proposed");
    case CollectionEditStatus::applying: return QStringLiteral("applying");
    case CollectionEditStatus::applied: return QStringLiteral("applied");
    case CollectionEditStatus::rejected: return QStringLiteral("rejected");
    case CollectionEditStatus::changesRequested: return QStringLiteral("changesRequested");
    case CollectionEditStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

//! The card of one proposed change: its title and state, a one-line summary, and when
//! open the rename, the new rule and every added, removed and updated field with what it
//! does to the records.
AssistantRow editRow(const CollectionEdit& edit, bool expanded, const std::function<QString(const QString&)>& text,
                     const std::function<QString(const QString&, qint64)>& plural)
{
    auto entry = [](const char* kind, const QString& value) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("text"), value}};
    };
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    AssistantRow row(QStringLiteral("edit"),
                     text(key("varnel.collection.edit.proposed")).replace(QStringLiteral("{}"), edit.collectionName),
                     edit.id);
    row.expanded = expanded;
    row.state = stateOf(edit.status);
    switch (edit.status) {
    case CollectionEditStatus::applying: row.answer = text(key("varnel.collection.edit.applying")); break;
    case CollectionEditStatus::applied: row.answer = text(key("varnel.collection.edit.applied")); break;
    case CollectionEditStatus::rejected: row.answer = text(key("varnel.collection.edit.discarded")); break;
    case CollectionEditStatus::changesRequested: row.answer = text(key("varnel.collection.edit.changes_requested")); break;
    case CollectionEditStatus::failed:
        row.answer = text(key("varnel.collection.edit.failed"))
                     + (edit.error ? QStringLiteral(": ") + *edit.error : QString());
        break;
    case CollectionEditStatus::proposed: break;
    }
    QStringList summary;
    if (!edit.added.empty())
        summary << plural(key("varnel.collection.edit.new_fields_count"), qint64(edit.added.size()));
    if (!edit.removed.empty())
        summary << plural(key("varnel.collection.edit.removed_fields_count"), qint64(edit.removed.size()));
    if (!edit.changed.empty())
        summary << plural(key("varnel.collection.edit.updated_fields_count"), qint64(edit.changed.size()));
    row.lines << summary.join(QStringLiteral(" · "));
    if (!expanded)
        return row;
    QVariantList& d = row.details;
    if (edit.rename)
        d << entry("line", fillTwo(text(key("varnel.collection.edit.renamed")), edit.collectionName, *edit.rename));
    if (edit.rule) {
        d << entry("heading", text(key("varnel.collection.edit.description")));
        d << entry("note", *edit.rule);
    }
    if (!edit.added.empty()) {
        d << entry("heading", text(key("varnel.collection.edit.new_fields")));
        for (const collection::SchemaFieldPtr& field : edit.added) {
            d << entry("line", field->name() + QStringLiteral(" · ") + collection::storedValue(field->type()));
            if (field->description())
                d << entry("note", *field->description());
        }
    }
    if (!edit.removed.empty()) {
        d << entry("heading", text(key("varnel.collection.edit.removed_fields")));
        for (const collection::SchemaFieldPtr& field : edit.removed) {
            d << entry("line", field->name());
            const auto held = edit.valuesHeld.find(field->uid());
            if (held != edit.valuesHeld.end() && held->second > 0)
                d << entry("warning", plural(key("varnel.collection.edit.removed_values"), held->second));
            else if (!edit.countFailed)
                d << entry("note", text(key("varnel.collection.edit.no_values")));
        }
    }
    if (!edit.changed.empty()) {
        d << entry("heading", text(key("varnel.collection.edit.updated_fields")));
        for (const FieldChange& change : edit.changed) {
            d << entry("line", change.newName() ? fillTwo(text(key("varnel.collection.edit.renamed")), change.name(),
                                                                  *change.newName())
                                                : change.name());
            if (change.newDescription())
                d << entry("note", *change.newDescription());
            for (const collection::FieldSelectOption& option : change.addedOptions())
                d << entry("note", QStringLiteral("+ ") + option.label);
            int holders = 0;
            for (const collection::FieldSelectOption& option : change.removedOptions()) {
                d << entry("note", QStringLiteral("− ") + option.label);
                const auto held = edit.optionHolders.find(option.uid);
                holders += held == edit.optionHolders.end() ? 0 : held->second;
            }
            if (holders > 0)
                d << entry("warning", plural(key("varnel.collection.edit.removed_option_held"), holders));
            for (const FieldSetting& setting : change.settings())
                d << entry("note", fillTwo(text(key("varnel.collection.edit.setting_changed")), setting.from, setting.to));
            if (!change.settings().empty())
                d << entry("note", text(key("varnel.collection.edit.settings_not_converted")));
        }
    }
    if (edit.primaryName && edit.primaryUid) {
        d << entry("heading", text(key("varnel.collection.edit.primary")));
        d << entry("line", *edit.primaryName);
        if (edit.untitled > 0)
            d << entry("warning", plural(key("varnel.collection.edit.untitled"), edit.untitled));
    }
    return row;
}

QString stateOf(CollectionPlanStatus status)
{
    switch (status) {
    case CollectionPlanStatus::proposed: return QStringLiteral("proposed");
    case CollectionPlanStatus::changesRequested: return QStringLiteral("changesRequested");
    case CollectionPlanStatus::rejected: return QStringLiteral("rejected");
    case CollectionPlanStatus::creating: return QStringLiteral("applying");
    case CollectionPlanStatus::created: return QStringLiteral("applied");
    case CollectionPlanStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

//! The card of a proposed plan: how many collections, its state, and each planned
//! collection with its rule and fields; the plan's changes of existing collections follow
//! as edit cards of their own.
QString plannedName(const CollectionPlan& plan, const QString& uid)
{
    for (const PlannedCollection& planned : plan.collections)
        if (planned.uid == uid)
            return planned.name;
    return {};
}

//! The set-up choices of one planned collection on its plan's card: which chats it reads,
//! how far back, which files it looks inside and whether it is kept updated. Each choice is
//! a list of {label, value, selected}; "editable" while the plan waits for the user.
QVariantMap setupEntry(const CollectionPlan& plan, const QString& uid, const VarnelSetup& setup,
                       const std::function<QString(const QString&)>& text,
                       const std::function<QString(const QString&, qint64)>& plural)
{
    using extraction::ExtractionWatchRule;
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    auto choice = [](const QString& label, const QVariant& value, bool selected) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value},
                           {QStringLiteral("selected"), selected}};
    };
    const extraction::ExtractionWatch& watch = setup.watchOf(uid);
    QVariantList chats;
    const std::pair<const char*, ExtractionWatchRule> rules[] = {{"varnel.chat_scope.choice_all", ExtractionWatchRule::all},
                                                                 {"varnel.chat_scope.choice_groups", ExtractionWatchRule::groups},
                                                                 {"varnel.chat_scope.choice_individuals",
                                                                  ExtractionWatchRule::individuals}};
    for (const auto& [label, rule] : rules)
        chats << choice(text(key(label)), extraction::value(rule), watch.rule() == rule);
    // Picked chats are chosen in words; the card shows how many.
    if (watch.rule() == ExtractionWatchRule::selected)
        chats << choice(plural(key("varnel.setup.where_picked"), watch.roomIds().size()), QString(), true);
    else if (watch.rule() == ExtractionWatchRule::except)
        chats << choice(plural(key("varnel.setup.where_except"), watch.roomIds().size()), QString(), true);
    QVariantList reads;
    for (const int count : kVarnelFirstPassCatchUps)
        reads << choice(text(key("varnel.setup.per_chat")).replace(QStringLiteral("{}"), QString::number(count)), count,
                        watch.catchUp() == count);
    const auto found = setup.media.find(uid);
    const collection::MediaPolicy media = found == setup.media.end() ? collection::MediaPolicy{} : found->second;
    const QVariantList files{choice(text(key("varnel.setup.voice_notes")), QStringLiteral("audio"), media.audio),
                             choice(text(key("varnel.setup.photos")), QStringLiteral("image"), media.image),
                             choice(text(key("varnel.setup.documents")), QStringLiteral("pdf"), media.pdf)};
    // A decided plan shows what was chosen, not what could have been.
    const bool editable = plan.status == CollectionPlanStatus::proposed;
    auto shown = [editable](QVariantList choices) {
        if (!editable)
            choices.removeIf([](const QVariant& c) { return !c.toMap().value(QStringLiteral("selected")).toBool(); });
        return choices;
    };
    return {{QStringLiteral("kind"), QStringLiteral("setup")},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("planId"), plan.id},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("name"), plannedName(plan, uid)},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("chatsTitle"), text(key("varnel.collection.plan.chats_section"))},
            {QStringLiteral("chats"), shown(chats)},
            {QStringLiteral("readsTitle"), text(key("varnel.setup.far_back_section"))},
            {QStringLiteral("reads"), shown(reads)},
            {QStringLiteral("filesTitle"), text(key("varnel.collection.plan.files_section"))},
            {QStringLiteral("files"), !editable && !media.audio && !media.image && !media.pdf
                                          ? QVariantList{choice(text(key("varnel.setup.no_files")), QString(), true)}
                                          : shown(files)},
            {QStringLiteral("keepTitle"), text(key("varnel.setup.keep_section"))},
            {QStringLiteral("keep"), setup.keeps(uid)},
            {QStringLiteral("keepLabel"), editable || setup.keeps(uid) ? text(key("varnel.setup.keep_section"))
                                                                       : text(key("varnel.setup.not_kept"))}};
}

AssistantRow planRow(const CollectionPlan& plan, const VarnelSetup* setup, const std::function<QString(const QString&)>& text,
                     const std::function<QString(const QString&, qint64)>& plural)
{
    auto entry = [](const char* kind, const QString& value) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("text"), value}};
    };
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    AssistantRow row(QStringLiteral("plan"),
                     plural(key("varnel.collection.plan.proposed"), qint64(plan.collections.size())), plan.id);
    row.expanded = true;
    row.state = stateOf(plan.status);
    switch (plan.status) {
    case CollectionPlanStatus::creating: row.answer = text(key("varnel.collection.plan.creating")); break;
    case CollectionPlanStatus::rejected: row.answer = text(key("varnel.collection.plan.discarded")); break;
    case CollectionPlanStatus::changesRequested: row.answer = text(key("varnel.collection.plan.changes_requested")); break;
    case CollectionPlanStatus::failed:
        row.answer = text(key("varnel.collection.plan.failed")) + (plan.error ? QStringLiteral(": ") + *plan.error : QString());
        break;
    case CollectionPlanStatus::proposed:
    case CollectionPlanStatus::created: break;
    }
    row.lines << plan.names().join(QStringLiteral(", "));
    QVariantList& d = row.details;
    for (const PlannedCollection& planned : plan.collections) {
        d << entry("heading", planned.name + QStringLiteral(" · ")
                                  + plural(key("varnel.collection.plan.fields_count"), qint64(planned.fields.size())));
        d << entry("note", firstLine(planned.description));
        const collection::SchemaFieldPtr primary = planned.primaryField();
        for (const collection::SchemaFieldPtr& field : planned.fields) {
            QString line = field->name() + QStringLiteral(" · ") + collection::storedValue(field->type());
            if (primary && field->uid() == primary->uid())
                line += QStringLiteral(" · ") + text(key("varnel.collection.plan.primary_field"));
            d << entry("line", line);
        }
        if (setup && setup->agent.watchFor(planned.uid))
            d << setupEntry(plan, planned.uid, *setup, text, plural);
    }
    for (const QString& gone : plan.removed)
        d << entry("note", text(key("varnel.collection.plan.removed")).replace(QStringLiteral("{}"), gone));
    return row;
}

} // namespace assistant_host_local

AssistantHost::AssistantHost(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_transcript(new AssistantTranscriptModel(this))
{
    requirePorts("AssistantHost", {{"controller", bool(m_ports.controller)}});
}

AssistantHost::~AssistantHost()
{
    if (m_consent && !m_consent->isCompleted())
        m_consent->complete(std::nullopt);
}

dorvik::varnel::VarnelController& AssistantHost::controller()
{
    dorvik::varnel::VarnelController& current = m_ports.controller();
    if (m_connected != &current) {
        if (m_connected)
            disconnect(m_connected, nullptr, this, nullptr);
        m_connected = &current;
        connect(&current, &dorvik::varnel::VarnelController::changed, this, &AssistantHost::rebuild);
    }
    return current;
}

QString AssistantHost::inputText() const
{
    return m_ports.controller ? m_ports.controller().inputText() : QString();
}

void AssistantHost::setInputText(const QString& text)
{
    if (m_ports.controller && m_ports.controller().inputText() != text)
        m_ports.controller().setInputText(text);
}

QString AssistantHost::t(const QString& key) const
{
    return m_ports.text ? m_ports.text(key) : key;
}

void AssistantHost::runDetached(Future<void> work, const char* what)
{
    QPointer<AssistantHost> self(this);
    const std::string name = what;
    work.onComplete([self, work, name] {
        if (!self)
            return;
        self->m_cardSending = false;
        if (work.hasError()) {
            const QString message = QString::fromStdString(errorText(work.error()));
            qWarning().noquote() << QString::fromStdString(name) << message;
            emit self->failed(message);
        }
        self->rebuild();
    });
}

void AssistantHost::refresh()
{
    controller();
    rebuild();
}

void AssistantHost::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    auto& c = controller();
    if (trimmed.isEmpty() && c.reactions().attachedEvents().empty())
        return;
    runDetached(c.sendMessage(trimmed), "AssistantHost: send failed:");
    rebuild();
}

void AssistantHost::stop()
{
    runDetached(controller().stopConversation(), "AssistantHost: stop failed:");
}

void AssistantHost::retry()
{
    runDetached(controller().retryLastMessage(), "AssistantHost: retry failed:");
}

void AssistantHost::dismissError()
{
    controller().dismissSendError();
}

void AssistantHost::newChat()
{
    controller().startNewChat();
    rebuild();
}

void AssistantHost::toggleEdit(const QString& editId)
{
    using namespace dorvik::varnel;
    VarnelController& c = controller();
    const dorvik::ConversationPtr conversation = c.conversation();
    if (!conversation)
        return;
    for (const dorvik::MessagePtr& message : conversation->messages) {
        if (!message)
            continue;
        for (const dorvik::ToolCallPtr& call : message->toolCalls()) {
            for (const CollectionEditPtr& edit : assistant_host_local::editsOf(*call)) {
                if (edit->id == editId) {
                    c.edits().toggleEdit(*edit);
                    return;
                }
            }
        }
    }
}

void AssistantHost::toggleExpanded(const QString& itemId)
{
    if (itemId == QLatin1String("footer")) {
        m_footerExpanded = !m_footerExpanded;
        emit changed();
    }
    controller().toggleExpanded(itemId);
}

void AssistantHost::removeAttached(int index)
{
    auto& c = controller();
    const auto& events = c.reactions().attachedEvents();
    if (index < 0 || index >= static_cast<int>(events.size()))
        return;
    c.reactions().removeEvents({*events[static_cast<std::size_t>(index)]});
}

void AssistantHost::rate(const QString& traceId, bool up)
{
    if (!traceId.isEmpty())
        controller().reactions().rateAnswer(traceId.toStdString(), std::nullopt, std::nullopt, up);
}

Future<std::optional<bool>> AssistantHost::askConsent()
{
    if (m_mountedViews <= 0)
        return Future<std::optional<bool>>::ready(std::nullopt);
    if (!m_consent || m_consent->isCompleted())
        m_consent = std::make_shared<Completer<std::optional<bool>>>();
    emit changed();
    return m_consent->future();
}

void AssistantHost::answerConsent(bool agreed)
{
    if (!m_consent)
        return;
    const auto consent = std::exchange(m_consent, nullptr);
    emit changed();
    if (!consent->isCompleted())
        consent->complete(agreed);
}

void AssistantHost::viewMounted(bool mounted)
{
    m_mountedViews = std::max(0, m_mountedViews + (mounted ? 1 : -1));
    if (m_mountedViews == 0 && m_consent) {
        const auto consent = std::exchange(m_consent, nullptr);
        if (!consent->isCompleted())
            consent->complete(std::nullopt);
        emit changed();
    }
    if (mounted)
        refresh();
}

void AssistantHost::setPage(const QString& context, const QString& location)
{
    using dorvik::varnel::VarnelPage;
    // Without a context the assistant is on its own page, beside none.
    const std::optional<VarnelPage> page = context.isEmpty() ? std::nullopt : VarnelPage::at(location);
    auto& c = controller();
    if (page) {
        m_page = page;
        runDetached(c.pageContext().setOpenPage(page), "AssistantHost: page failed:");
    } else if (m_page) {
        c.pageContext().clearOpenPage(*std::exchange(m_page, std::nullopt));
    }
}

void AssistantHost::attachCollectionView(const QString& collectionId, QObject* scopeState)
{
    auto* state = qobject_cast<collection::CollectionScopeState*>(scopeState);
    if (!state)
        return;
    auto view = std::make_shared<AssistantCollectionView>(state);
    m_views[scopeState] = view;
    controller().pageContext().attachCollectionView(collectionId, view);
}

void AssistantHost::detachCollectionView(const QString& collectionId, QObject* scopeState)
{
    const auto found = m_views.find(scopeState);
    if (found == m_views.end())
        return;
    controller().pageContext().detachCollectionView(collectionId, found->second);
    m_views.erase(found);
}

void AssistantHost::chooseSpan(int index)
{
    using namespace dorvik::varnel;
    static constexpr std::array<VarnelSpan, 3> kRows{VarnelSpan::onlyNew, VarnelSpan::last7Days, VarnelSpan::last30Days};
    const auto& pending = controller().conversationState().pendingQuestion;
    if (!pending || !pending->question->scopeAsk || m_cardSending || index < 0 || index >= int(kRows.size()))
        return;
    VarnelScopeAsk& ask = *pending->question->scopeAsk;
    ask.selection().replaceIfChanged(ask.current().copyWith(kRows[static_cast<std::size_t>(index)]));
    rebuild();
}

void AssistantHost::chooseSince(const QDate& day)
{
    using namespace dorvik::varnel;
    const auto& pending = controller().conversationState().pendingQuestion;
    if (!pending || !pending->question->scopeAsk || m_cardSending || !day.isValid())
        return;
    VarnelScopeAsk& ask = *pending->question->scopeAsk;
    ask.selection().replaceIfChanged(ask.current().copyWith(VarnelSpan::since, day));
    rebuild();
}

void AssistantHost::scopeCard(QVariantMap& card, const std::shared_ptr<dorvik::varnel::VarnelScopeAsk>& ask)
{
    using namespace dorvik::varnel;
    const auto text = [this](const char* key) {
        const QString k = QString::fromLatin1(key);
        return m_ports.text ? m_ports.text(k) : k;
    };
    const auto plural = [this](const char* key, qint64 count) {
        const QString k = QString::fromLatin1(key);
        return m_ports.plural ? m_ports.plural(k, count) : k;
    };
    const VarnelChatScopeSelection& selection = ask->current();
    const QLocale locale;
    const QDate today = QDate::currentDate();

    card[QStringLiteral("note")] = ask->note().value_or(QString());
    QString sinceLabel = text("varnel.chat_scope.since");
    if (selection.since)
        sinceLabel = text("varnel.chat_scope.since_date").replace(QStringLiteral("{}"), locale.toString(*selection.since, QStringLiteral("MMM d")));
    const std::array<std::pair<VarnelSpan, QString>, 4> rows{{
        {VarnelSpan::onlyNew, text("varnel.chat_scope.only_new")},
        {VarnelSpan::last7Days, text("varnel.chat_scope.last_7_days")},
        {VarnelSpan::last30Days, text("varnel.chat_scope.last_30_days")},
        {VarnelSpan::since, sinceLabel},
    }};
    QVariantList spans;
    for (const auto& [span, label] : rows)
        spans.append(QVariantMap{{QStringLiteral("label"), label},
                                 {QStringLiteral("selected"), selection.span == span},
                                 {QStringLiteral("recommended"), ask->initial().span == span}});
    card[QStringLiteral("spans")] = spans;
    // The date picker: from 1 January 2000 to today, opening on the chosen day or a week back.
    card[QStringLiteral("sinceDay")] = selection.since.value_or(today.addDays(-7));
    card[QStringLiteral("earliestDay")] = QDate(2000, 1, 1);
    card[QStringLiteral("latestDay")] = today;

    const bool complete = selection.isComplete();
    card[QStringLiteral("canConfirm")] = complete && !m_cardSending;
    card[QStringLiteral("showEstimate")] = complete;
    if (!complete) {
        card[QStringLiteral("estimate")] = QString();
        return;
    }
    if (m_scopeCount.ask != ask.get() || m_scopeCount.selection != selection) {
        // A new count for each change; only the latest one started is shown.
        const int generation = ++m_scopeCount.generation;
        m_scopeCount.ask = ask.get();
        m_scopeCount.selection = selection;
        m_scopeCount.counting = true;
        m_scopeCount.size.reset();
        Future<VarnelScopeSize> counting = ask->estimate(selection);
        QPointer<AssistantHost> self(this);
        counting.onComplete([self, counting, generation] {
            if (!self || self->m_scopeCount.generation != generation)
                return;
            self->m_scopeCount.counting = false;
            if (counting.hasError())
                qWarning().noquote() << "AssistantHost: counting the chat scope failed:" << QString::fromStdString(errorText(counting.error()));
            else
                self->m_scopeCount.size = counting.result();
            QMetaObject::invokeMethod(self, [self] { if (self) self->rebuild(); }, Qt::QueuedConnection);
        });
    }
    if (m_scopeCount.counting) {
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size_counting");
    } else if (m_scopeCount.size && m_scopeCount.size->messages > 0) {
        const VarnelScopeSize size = *m_scopeCount.size;
        const QString messages = plural("varnel.chat_scope.message_count", size.messages)
                                     .replace(QStringLiteral("{}"), locale.toString(qint64(size.messages)));
        const QString chats = plural("varnel.chat_scope.picked", size.chats).replace(QStringLiteral("{}"), QString::number(size.chats));
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size")
                                               .replace(QStringLiteral("{messages}"), messages)
                                               .replace(QStringLiteral("{chats}"), chats);
    } else {
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size_none");
    }
}

void AssistantHost::pick(int index)
{
    using namespace dorvik::varnel;
    auto& c = controller();
    const auto& pending = c.conversationState().pendingQuestion;
    if (!pending || m_cardSending || index < 0 || index >= static_cast<int>(pending->question->options.size()))
        return;
    if (pending->question->options[static_cast<std::size_t>(index)].picksChats)
        return openPicker(index, false); // the picker sends the picked chats
    m_cardSending = true;
    runDetached(c.answer(VarnelPicked{index}), "AssistantHost: answer failed:");
    rebuild();
}

void AssistantHost::choose(int index)
{
    auto& c = controller();
    const auto& pending = c.conversationState().pendingQuestion;
    if (!pending || index < 0 || index >= static_cast<int>(pending->question->options.size()))
        return;
    pending->question->draft().choice = index;
    rebuild();
}

void AssistantHost::skip()
{
    auto& c = controller();
    if (!c.conversationState().pendingQuestion || m_cardSending)
        return;
    m_cardSending = true;
    runDetached(c.answer(dorvik::varnel::VarnelSkipped{}), "AssistantHost: skip failed:");
    rebuild();
}

dorvik::varnel::VarnelQuestion* AssistantHost::questionShowingAnAsk()
{
    const auto& pending = controller().conversationState().pendingQuestion;
    if (!pending || pending->question->asks.empty())
        return nullptr;
    dorvik::varnel::VarnelQuestion& question = *pending->question;
    if (static_cast<std::size_t>(question.draft().current) >= question.asks.size())
        return nullptr;
    return &question;
}

void AssistantHost::tick(int index)
{
    dorvik::varnel::VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return;
    auto& question = *shown;
    auto& draft = question.draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    const auto& ask = question.asks[current];
    if (index < 0 || index >= static_cast<int>(ask.options.size()))
        return;
    if (ask.options[static_cast<std::size_t>(index)].picksChats)
        return openPicker(index, true); // the picker ticks it once chats are picked
    auto& picked = draft.picked[current];
    if (ask.multiSelect) {
        if (!picked.erase(index))
            picked.insert(index);
    } else {
        picked = {index};
        draft.own[current].clear();
    }
    const bool keepsChats = std::any_of(picked.begin(), picked.end(), [&](int i) {
        return ask.options[static_cast<std::size_t>(i)].picksChats;
    });
    if (!keepsChats)
        draft.chats[current].clear();
    rebuild();
}

void AssistantHost::setOwnAnswer(const QString& text)
{
    dorvik::varnel::VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return;
    auto& question = *shown;
    auto& draft = question.draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    draft.own[current] = text;
    if (!question.asks[current].multiSelect && !text.trimmed().isEmpty()) {
        draft.picked[current].clear();
        draft.chats[current].clear();
    }
    rebuild();
}

void AssistantHost::askNext()
{
    stepAsk(1);
}

void AssistantHost::askBack()
{
    stepAsk(-1);
}

void AssistantHost::stepAsk(int by)
{
    auto& c = controller();
    const auto& pending = c.conversationState().pendingQuestion;
    if (!pending || pending->question->asks.empty())
        return;
    auto& draft = pending->question->draft();
    draft.current = std::clamp(draft.current + by, 0, static_cast<int>(pending->question->asks.size()) - 1);
    rebuild();
}

void AssistantHost::submit()
{
    using namespace dorvik::varnel;
    auto& c = controller();
    const auto& pending = c.conversationState().pendingQuestion;
    if (!pending || pending->question->asks.empty() || m_cardSending)
        return;
    auto& question = *pending->question;
    auto& draft = question.draft();
    VarnelAnswered answered;
    for (std::size_t i = 0; i < question.asks.size(); ++i) {
        VarnelAskAnswer answer;
        answer.picked.assign(draft.picked[i].begin(), draft.picked[i].end());
        answer.rooms = draft.chats[i];
        answer.other = varnelBlankToNull(draft.own[i]);
        answered.answers.push_back(std::move(answer));
    }
    m_cardSending = true;
    runDetached(c.answer(std::move(answered)), "AssistantHost: submit failed:");
    rebuild();
}

void AssistantHost::changePlanSetup(const QString& planId, const QString& uid,
                                    const std::function<void(dorvik::varnel::VarnelSetup&)>& change)
{
    using namespace dorvik::varnel;
    const VarnelSetupPtr setup = controller().planSetup(planId);
    const auto shown = m_plans.find(planId);
    const CollectionPlanPtr plan = shown == m_plans.end() ? nullptr : shown->second.lock();
    // Only a plan that still waits for the user takes changes of its choices.
    if (!setup || !plan || plan->status != CollectionPlanStatus::proposed || !setup->agent.watchFor(uid))
        return;
    change(*setup);
    rebuild();
}

void AssistantHost::setPlanChats(const QString& planId, const QString& uid, const QString& rule)
{
    using extraction::ExtractionWatchRule;
    // Picked chats are chosen in words, not on the card.
    for (const ExtractionWatchRule one : {ExtractionWatchRule::all, ExtractionWatchRule::groups, ExtractionWatchRule::individuals}) {
        if (extraction::value(one) == rule)
            return changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setRule(uid, one); });
    }
}

void AssistantHost::setPlanFirstRead(const QString& planId, const QString& uid, int count)
{
    const auto& choices = dorvik::varnel::kVarnelFirstPassCatchUps;
    if (std::find(choices.begin(), choices.end(), count) == choices.end())
        return;
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setCatchUp(uid, count); });
}

void AssistantHost::setPlanFiles(const QString& planId, const QString& uid, const QString& kind, bool on)
{
    if (kind != QLatin1String("audio") && kind != QLatin1String("image") && kind != QLatin1String("pdf"))
        return;
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) {
        const auto found = setup.media.find(uid);
        const collection::MediaPolicy now = found == setup.media.end() ? collection::MediaPolicy{} : found->second;
        setup.setMedia(uid, now.copyWith(kind == QLatin1String("audio") ? std::optional<bool>(on) : std::nullopt,
                                         kind == QLatin1String("image") ? std::optional<bool>(on) : std::nullopt,
                                         kind == QLatin1String("pdf") ? std::optional<bool>(on) : std::nullopt));
    });
}

void AssistantHost::setPlanKeep(const QString& planId, const QString& uid, bool on)
{
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setKeep(uid, on); });
}

void AssistantHost::openPicker(int option, bool forAsk)
{
    if (m_picker)
        return;
    m_picker = Picker{option, forAsk, true, {}, {}};
    rebuild();
    if (!m_ports.chats) {
        m_picker->loading = false;
        rebuild();
        return;
    }
    QPointer<AssistantHost> self(this);
    Future<std::vector<chat::ChatRoom>> loading = m_ports.chats();
    loading.onComplete([self, loading] {
        if (!self || !self->m_picker)
            return;
        self->m_picker->loading = false;
        if (loading.hasError())
            qWarning().noquote() << "AssistantHost: the chat picker's chats could not be read:"
                                 << QString::fromStdString(errorText(loading.error()));
        else
            self->m_picker->rooms = loading.result();
        self->rebuild();
    });
}

void AssistantHost::togglePicked(const QString& roomId)
{
    if (!m_picker)
        return;
    auto& picked = m_picker->picked;
    if (const auto at = std::find(picked.begin(), picked.end(), roomId); at != picked.end())
        picked.erase(at);
    else if (std::any_of(m_picker->rooms.begin(), m_picker->rooms.end(),
                         [&](const chat::ChatRoom& room) { return room.id() == roomId; }))
        picked.push_back(roomId);
    rebuild();
}

void AssistantHost::cancelPicker()
{
    m_picker.reset();
    rebuild();
}

void AssistantHost::finishPicker()
{
    using namespace dorvik::varnel;
    if (!m_picker || m_picker->picked.empty())
        return;
    const Picker picker = std::move(*m_picker);
    m_picker.reset();
    // The chats in the order they were ticked.
    std::vector<chat::ChatRoom> rooms;
    for (const QString& id : picker.picked) {
        for (const chat::ChatRoom& room : picker.rooms) {
            if (room.id() == id)
                rooms.push_back(room);
        }
    }
    auto& c = controller();
    const auto& pending = c.conversationState().pendingQuestion;
    if (!pending)
        return rebuild();
    VarnelQuestion& question = *pending->question;
    if (!picker.forAsk) {
        if (m_cardSending || picker.option >= static_cast<int>(question.options.size()))
            return rebuild();
        m_cardSending = true;
        runDetached(c.answer(VarnelChatsPicked{std::move(rooms)}), "AssistantHost: answer failed:");
        return rebuild();
    }
    VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return rebuild();
    auto& draft = shown->draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    const auto& ask = shown->asks[current];
    if (picker.option >= static_cast<int>(ask.options.size()))
        return rebuild();
    if (ask.multiSelect) {
        draft.picked[current].insert(picker.option);
    } else {
        draft.picked[current] = {picker.option};
        draft.own[current].clear();
    }
    draft.chats[current] = std::move(rooms);
    rebuild();
}

void AssistantHost::rebuild()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    using namespace assistant_host_local;
    VarnelController& c = controller();
    auto text = [this](const QString& key) { return t(key); };
    auto plural = [this](const QString& key, qint64 count) {
        return m_ports.plural ? m_ports.plural(key, count) : key;
    };
    auto callLabel = [&](const DorvikLlmToolCall& call, int count) {
        const std::optional<VarnelTool> tool = fromValue(call.name);
        if (call.status == DorvikLlmToolCallStatus::fail)
            return text(QStringLiteral("varnel.tool_failed"));
        if (call.status == DorvikLlmToolCallStatus::cancelled)
            return text(QStringLiteral("varnel.tool_stopped"));
        if (!tool)
            return QString::fromStdString(humanizeToolName(call.name));
        const QString key = QString::fromStdString(call.status == DorvikLlmToolCallStatus::pending ? runningLabelKey(*tool)
                                                                                                  : doneLabelKey(*tool));
        const QString label = call.status == DorvikLlmToolCallStatus::pending ? text(key) : plural(key, count);
        return label == key ? QString::fromStdString(humanizeToolName(call.name)) : label;
    };

    const ConversationPtr conversation = c.conversation();
    static const std::vector<MessagePtr> none;
    const std::vector<MessagePtr>& messages = conversation ? conversation->messages : none;
    const bool running = c.isRunning();
    const VarnelHide hide = [&c](const DorvikLlmToolCall& call) { return c.isToolCallRunning(call); };

    std::vector<AssistantRow> rows;
    std::map<QString, std::weak_ptr<CollectionPlan>> plans;
    // What a design showed: what it understood, or its plan with the changes of existing
    // collections under it.
    std::function<void(const std::any&)> outcomeRows = [&](const std::any& outcome) {
        if (const auto* list = std::any_cast<VarnelOutcomeList>(&outcome)) {
            for (const std::any& item : *list)
                outcomeRows(item);
        } else if (const auto* said = std::any_cast<VarnelSaid>(&outcome)) {
            rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(said->text));
        } else if (const auto* understood = std::any_cast<VarnelUnderstanding>(&outcome)) {
            rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(understood->text));
        } else if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&outcome); proposal && proposal->plan) {
            if (proposal->message)
                rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(*proposal->message));
            const VarnelSetupPtr setup = c.planSetup(proposal->plan->id);
            plans[proposal->plan->id] = proposal->plan;
            rows.push_back(planRow(*proposal->plan, setup.get(), text, plural));
            for (const CollectionEditPtr& edit : proposal->plan->edits)
                rows.push_back(editRow(*edit, c.edits().isEditExpanded(*edit, true), text, plural));
        }
    };
    auto exchangeRows = [&](const std::string& callId) {
        for (const VarnelExchange& exchange : c.exchangesOf(callId)) {
            if (!exchange.quiet) {
                AssistantRow row(QStringLiteral("exchange"), exchange.question);
                row.answer = exchange.answer;
                rows.push_back(std::move(row));
            }
            outcomeRows(exchange.outcome);
        }
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr& message = messages[i];
        if (!message)
            continue;
        if (message->role() == DorvikLlmMessageRole::user) {
            const std::optional<VarnelUserBubble> bubble = varnelUserBubble(messages, i);
            if (!bubble)
                continue;
            AssistantRow row(QStringLiteral("user"), bubble->message ? varnelBubbleText(*bubble->message) : QString());
            for (const chat::ChatEventPtr& event : bubble->attached)
                row.lines << firstLine(event->content());
            for (const chat::ChatRoom& room : bubble->contextRooms)
                row.chats << room.displayName();
            if (row.text.isEmpty() && row.lines.isEmpty() && row.chats.isEmpty())
                continue;
            rows.push_back(std::move(row));
            continue;
        }
        if (message->role() != DorvikLlmMessageRole::assistant)
            continue;
        for (const VarnelSegment& segment : varnelSegmentsOf(messages, i, hide, running)) {
            if (const auto* reply = std::get_if<VarnelTextSegment>(&segment)) {
                if (reply->text.startsWith(QLatin1String("::error::")))
                    rows.emplace_back(QStringLiteral("error"), reply->text.mid(9).trimmed());
                else
                    rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(reply->text));
            } else if (const auto* thought = std::get_if<VarnelThoughtSegment>(&segment)) {
                AssistantRow row(QStringLiteral("thought"), text(QStringLiteral("varnel.thought")), thought->id);
                for (const QString& line : thought->texts)
                    row.lines << line;
                row.expanded = c.isExpanded(thought->id);
                rows.push_back(std::move(row));
            } else {
                const auto& step = std::get<VarnelStepSegment>(segment);
                if (step.kind == VarnelToolKind::ask || step.kind == VarnelToolKind::move) {
                    if (!step.calls.empty())
                        exchangeRows(step.calls.back()->id);
                    continue;
                }
                AssistantRow row(QStringLiteral("step"), QString(), step.key());
                bool anyRunning = false;
                for (const ToolCallPtr& call : step.calls)
                    anyRunning = anyRunning || call->status == DorvikLlmToolCallStatus::pending;
                const ToolCallPtr& head = step.calls.front();
                const int sameName = static_cast<int>(std::count_if(step.calls.begin(), step.calls.end(),
                                                                    [&](const ToolCallPtr& k) { return k->name == head->name; }));
                row.text = callLabel(*head, sameName);
                row.running = anyRunning;
                for (const VarnelStepItem& item : step.items)
                    row.lines << (item.call ? callLabel(*item.call, 1) : firstLine(item.reasoning.value_or(QString())));
                row.expanded = c.isExpanded(row.itemId);
                rows.push_back(std::move(row));
                if (step.kind == VarnelToolKind::present) {
                    for (const CollectionEditPtr& edit : editsOf(*step.calls.back()))
                        rows.push_back(editRow(*edit, c.edits().isEditExpanded(*edit), text, plural));
                    outcomeRows(step.calls.back()->result);
                    exchangeRows(step.calls.back()->id);
                }
            }
        }
    }
    // The last answer of a turn that ended can be rated.
    if (!running && !rows.empty() && rows.back().kind == QLatin1String("text")) {
        if (const std::optional<std::string> trace = c.reactions().lastAnswerTraceId()) {
            AssistantRow row(QStringLiteral("rating"), text(QStringLiteral("chat.feedback_thanks")),
                             QString::fromStdString(*trace));
            row.state = c.reactions().ratingOf(*trace).value_or(QString());
            rows.push_back(std::move(row));
        }
    }
    m_transcript->setRows(std::move(rows));
    m_plans = std::move(plans);

    m_running = running;
    m_empty = messages.empty() || m_transcript->rowCount() == 0;
    m_sendError = c.sendError().value_or(QString());

    // The footer.
    m_activityText.clear();
    m_footerLines.clear();
    if (running) {
        const VarnelActivity activity = c.activity();
        const std::optional<QString>& progress = c.runState().progressText;
        if (activity.call && activity.call->status == DorvikLlmToolCallStatus::pending)
            m_activityText = progress ? *progress : callLabel(*activity.call, 1);
        else if (progress)
            m_activityText = *progress;
        else if (const QString thought = newestThought(messages); !thought.isEmpty())
            m_activityText = thought;
        else
            m_activityText = text(activity.key);
        if (activity.call && activity.call->status != DorvikLlmToolCallStatus::pending)
            m_activityText += QStringLiteral(" · ") + callLabel(*activity.call, 1);
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(c.workedFor()).count();
        if (seconds > 0)
            m_activityText += QStringLiteral(" · ") + QString::number(seconds) + QStringLiteral("s");
        if (const std::optional<VarnelStepSegment> work = c.workInProgress()) {
            for (const VarnelStepItem& item : work->items)
                m_footerLines << (item.call ? callLabel(*item.call, 1) : firstLine(item.reasoning.value_or(QString())));
        }
    }

    // Attachments of the next message.
    m_attached.clear();
    for (const chat::ChatEventPtr& event : c.reactions().attachedEvents())
        m_attached << firstLine(event->content());
    m_contextChats.clear();
    for (const chat::ChatRoom& room : c.reactions().contextRooms())
        m_contextChats << room.displayName();

    // The waiting card.
    m_card.clear();
    m_inputHint = text(QStringLiteral("varnel.input.hint"));
    if (const auto& pending = c.conversationState().pendingQuestion; pending && pending->question) {
        VarnelQuestion& question = *pending->question;
        if (question.hint)
            m_inputHint = *question.hint;
        QVariantMap card;
        card[QStringLiteral("title")] = question.title;
        card[QStringLiteral("detail")] = question.detail.value_or(QString());
        card[QStringLiteral("canSkip")] = question.canSkip;
        card[QStringLiteral("skipLabel")] = question.skipLabel.value_or(text(QStringLiteral("varnel.question.skip")));
        card[QStringLiteral("skipDoes")] = question.skipDoes.value_or(QString());
        card[QStringLiteral("sending")] = m_cardSending;
        card[QStringLiteral("recommendedLabel")] = text(QStringLiteral("varnel.question.recommended"));
        card[QStringLiteral("pointer")] =
            question.pointerText ? *question.pointerText
            : !question.asks.empty() ? plural(QStringLiteral("varnel.question.pointer"), qint64(question.asks.size()))
                                     : text(QStringLiteral("varnel.question.waiting"));
        QVariantList progress;
        if (question.progress) {
            const auto& [at, labels] = *question.progress;
            for (int k = 0; k < static_cast<int>(labels.size()); ++k)
                progress.append(QVariantMap{{QStringLiteral("label"), labels[static_cast<std::size_t>(k)]},
                                            {QStringLiteral("current"), k == at},
                                            {QStringLiteral("done"), k < at}});
        }
        card[QStringLiteral("progress")] = progress;
        QVariantList options;
        if (!question.asks.empty()) {
            VarnelQuestionDraft& draft = question.draft();
            const int current = std::clamp(draft.current, 0, static_cast<int>(question.asks.size()) - 1);
            const VarnelAsk& ask = question.asks[static_cast<std::size_t>(current)];
            card[QStringLiteral("kind")] = QStringLiteral("ask");
            QVariantList chips;
            for (std::size_t k = 0; k < question.asks.size(); ++k) {
                const QString label = question.asks.size() >= 2
                                          ? question.asks[k].header.value_or(QString::number(k + 1))
                                          : question.asks[k].header.value_or(QString());
                chips.append(QVariantMap{{QStringLiteral("label"), label},
                                         {QStringLiteral("current"), int(k) == current}});
            }
            card[QStringLiteral("chips")] = chips;
            card[QStringLiteral("question")] = ask.question;
            card[QStringLiteral("multi")] = ask.multiSelect;
            const auto& ticked = draft.picked[static_cast<std::size_t>(current)];
            for (std::size_t k = 0; k < ask.options.size(); ++k)
                options.append(QVariantMap{{QStringLiteral("label"), ask.options[k].label},
                                           {QStringLiteral("description"), ask.options[k].description.value_or(QString())},
                                           {QStringLiteral("ticked"), ticked.count(int(k)) > 0},
                                           {QStringLiteral("picksChats"), ask.options[k].picksChats}});
            const QString own = draft.own[static_cast<std::size_t>(current)];
            card[QStringLiteral("own")] = own;
            card[QStringLiteral("ownHint")] = text(QStringLiteral("varnel.question.own_answer"));
            card[QStringLiteral("canNext")] = !ticked.empty() || !own.trimmed().isEmpty();
            card[QStringLiteral("isLast")] = current + 1 == static_cast<int>(question.asks.size());
            card[QStringLiteral("canBack")] = current > 0;
        } else if (question.scopeAsk) {
            card[QStringLiteral("kind")] = QStringLiteral("scope");
            scopeCard(card, question.scopeAsk);
            for (const VarnelOption& option : question.options)
                options.append(QVariantMap{{QStringLiteral("label"), option.label},
                                           {QStringLiteral("primary"), option.primary}});
        } else {
            const bool decision = question.isDecision();
            card[QStringLiteral("kind")] = decision ? QStringLiteral("action") : QStringLiteral("choice");
            const std::optional<int> chosen = decision ? std::nullopt : question.choice();
            card[QStringLiteral("chosen")] = chosen.value_or(-1);
            for (std::size_t k = 0; k < question.options.size(); ++k) {
                const VarnelOption& option = question.options[k];
                options.append(QVariantMap{{QStringLiteral("label"), option.label},
                                           {QStringLiteral("description"), option.description.value_or(QString())},
                                           {QStringLiteral("primary"), option.primary},
                                           {QStringLiteral("destructive"), option.destructive},
                                           {QStringLiteral("recommended"), option.recommended},
                                           {QStringLiteral("picksChats"), option.picksChats}});
            }
        }
        card[QStringLiteral("options")] = options;
        m_card = card;
    }
    // The picker answers the waiting card; it closes with it.
    if (!c.conversationState().pendingQuestion)
        m_picker.reset();
    m_pickerView.clear();
    if (m_picker) {
        QVariantList rooms;
        for (const chat::ChatRoom& room : m_picker->rooms) {
            const bool ticked = std::find(m_picker->picked.begin(), m_picker->picked.end(), room.id()) != m_picker->picked.end();
            rooms << QVariantMap{{QStringLiteral("id"), room.id()},
                                 {QStringLiteral("name"), room.displayName()},
                                 {QStringLiteral("picked"), ticked}};
        }
        m_pickerView = {{QStringLiteral("open"), true},
                        {QStringLiteral("loading"), m_picker->loading},
                        {QStringLiteral("rooms"), rooms},
                        {QStringLiteral("canFinish"), !m_picker->picked.empty()},
                        {QStringLiteral("title"), text(QStringLiteral("varnel.chat_scope.picker_title"))},
                        {QStringLiteral("confirm"), plural(QStringLiteral("varnel.chat_scope.picker_confirm"),
                                                           qint64(std::max<std::size_t>(m_picker->picked.size(), 1)))}};
    }
    emit changed();
}

} // namespace pellum::assistant
