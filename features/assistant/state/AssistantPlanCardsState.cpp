#include "features/assistant/state/AssistantPlanCardsState.h"

#include "core/errors/RequiredPorts.h"
#include "features/collection/create/FieldKindText.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QVariantList>

#include <any>

namespace pellum::assistant {
namespace assistant_plan_cards_local {

using namespace dorvik;
using namespace dorvik::varnel;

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

} // namespace assistant_plan_cards_local

//! The card of one proposed change: its title and state, a one-line summary, and when
//! open the rename, the new rule and every added, removed and updated field with what it
//! does to the records.
AssistantRow AssistantPlanCardsState::editRow(const dorvik::varnel::CollectionEdit& edit, bool expanded) const
{
    using namespace dorvik::varnel;
    using namespace assistant_plan_cards_local;
    const auto text = [this](const QString& key) { return m_ports.texts.t(key); };
    const auto plural = [this](const QString& key, qint64 count) { return m_ports.texts.p(key, count); };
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
        // What went wrong in the backend's or the check's words is in the log and the model's
        // answer, not on the card.
        row.answer = text(key("varnel.collection.edit.failed"));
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
            QVariantMap row = entry("line", field->name() + QStringLiteral(" · ") + text(collection::fieldKindLabelKey(*field)));
            row.insert(QStringLiteral("icon"), collection::fieldKindIcon(*field));
            d << row;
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

namespace assistant_plan_cards_local {

using namespace dorvik::varnel;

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

} // namespace assistant_plan_cards_local

std::vector<AssistantRow> AssistantPlanCardsState::planRows(const dorvik::varnel::CollectionPlan& plan, bool latest) const
{
    using namespace dorvik::varnel;
    using namespace assistant_plan_cards_local;
    const auto text = [this](const QString& key) { return m_ports.texts.t(key); };
    const auto plural = [this](const QString& key, qint64 count) { return m_ports.texts.p(key, count); };
    const VarnelSetupPtr setup = m_ports.planSetup(plan.id);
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
        row.answer = text(key("varnel.collection.plan.failed"));
        break;
    case CollectionPlanStatus::proposed:
    case CollectionPlanStatus::created: break;
    }
    row.lines << plan.names().join(QStringLiteral(", "));
    QVariantList& d = row.details;
    int number = 0;
    for (const PlannedCollection& planned : plan.collections) {
        const bool open = m_ports.isEntryExpanded(plan.id, planned.uid, latest);
        QVariantMap head = entry("entry", QString::number(++number) + QStringLiteral(". ") + planned.name);
        head.insert({{QStringLiteral("count"), plural(key("varnel.collection.plan.fields_count"), qint64(planned.fields.size()))},
                     {QStringLiteral("updated"), planned.changed ? text(key("varnel.collection.plan.updated")) : QString()},
                     {QStringLiteral("openLabel"), text(key("varnel.collection.plan.open"))},
                     {QStringLiteral("expanded"), open},
                     {QStringLiteral("planId"), plan.id},
                     {QStringLiteral("uid"), planned.uid},
                     {QStringLiteral("latest"), latest}});
        d << head;
        if (!open)
            continue;
        d << entry("note", assistantFirstLine(planned.description));
        const collection::SchemaFieldPtr primary = planned.primaryField();
        for (const collection::SchemaFieldPtr& field : planned.fields) {
            QString line = field->name() + QStringLiteral(" · ") + text(collection::fieldKindLabelKey(*field));
            if (primary && field->uid() == primary->uid())
                line += QStringLiteral(" · ") + text(key("varnel.collection.plan.primary_field"));
            QVariantMap row = entry("line", line);
            row.insert(QStringLiteral("icon"), collection::fieldKindIcon(*field));
            d << row;
            if (field->description() && !field->description()->isEmpty())
                d << entry("note", *field->description());
        }
        if (setup && setup->agent.watchFor(planned.uid))
            d << m_ports.setupEntry(plan, planned.uid, *setup);
    }
    for (const QString& gone : plan.removed)
        d << entry("note", text(key("varnel.collection.plan.removed")).replace(QStringLiteral("{}"), gone));
    std::vector<AssistantRow> rows{std::move(row)};
    for (const CollectionEditPtr& edit : plan.edits) {
        m_planEdits[edit->id] = edit;
        rows.push_back(editRow(*edit, m_ports.isEditExpanded(*edit, true)));
    }
    return rows;
}


AssistantPlanCardsState::AssistantPlanCardsState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantPlanCardsState", {{"messages", bool(m_ports.messages)},
                                             {"isEditExpanded", bool(m_ports.isEditExpanded)},
                                             {"toggleEdit", bool(m_ports.toggleEdit)},
                                             {"isEntryExpanded", bool(m_ports.isEntryExpanded)},
                                             {"toggleEntry", bool(m_ports.toggleEntry)},
                                             {"planSetup", bool(m_ports.planSetup)},
                                             {"setupEntry", bool(m_ports.setupEntry)}});
}

std::vector<AssistantRow> AssistantPlanCardsState::editRows(const dorvik::DorvikLlmToolCall& call) const
{
    std::vector<AssistantRow> rows;
    for (const dorvik::varnel::CollectionEditPtr& edit : assistant_plan_cards_local::editsOf(call))
        rows.push_back(editRow(*edit, m_ports.isEditExpanded(*edit, false)));
    return rows;
}

void AssistantPlanCardsState::toggleEntry(const QString& planId, const QString& uid, bool latest)
{
    m_ports.toggleEntry(planId, uid, latest);
}

void AssistantPlanCardsState::toggleEdit(const QString& editId)
{
    for (const dorvik::MessagePtr& message : m_ports.messages()) {
        if (!message)
            continue;
        for (const dorvik::ToolCallPtr& call : message->toolCalls()) {
            for (const dorvik::varnel::CollectionEditPtr& edit : assistant_plan_cards_local::editsOf(*call)) {
                if (edit->id == editId) {
                    m_ports.toggleEdit(*edit, false);
                    return;
                }
            }
        }
    }
    if (const auto planned = m_planEdits.find(editId); planned != m_planEdits.end())
        m_ports.toggleEdit(*planned->second, true);
}

} // namespace pellum::assistant
