/*
 * Turns proposed collection changes and plans into rows for cards: title, state, answer, a summary
 * line and, when open, detail maps told apart by their "kind". editRows serves a tool call and
 * planRows a plan followed by its edits; both build an edit's card with editRow, which draws on
 * fieldRow and newText. Which edits, entries and old texts are open is asked of the ports, and the
 * toggles are passed back to them. planRows also stores its edits in m_planEdits, where toggleEdit
 * looks when no message holds the edit.
 */
#include "features/assistant/state/AssistantPlanCardsState.h"

#include "core/errors/RequiredPorts.h"
#include "features/collection/create/FieldKindText.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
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
    // The search goes on behind the inserted text, so a "{}" inside first is left alone: "{} to
    // {}" with "a{}" and "b" gives "a{} to b". A pattern with a single "{}" takes first and drops
    // second.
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
    // The pointer form of any_cast gives null instead of throwing when the result is empty or
    // holds another type, so a call without this payload counts as one without edits. The stored
    // type must match exactly.
    const auto* edits = std::any_cast<std::vector<CollectionEditPtr>>(&call.result);
    return edits ? *edits : std::vector<CollectionEditPtr>{};
}

QString stateOf(CollectionEditStatus status)
{
    // There is no default, so a compiler can warn when a status is added; the empty string below
    // is for a value outside the enum.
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

QVariantMap tag(const QString& label, const QString& icon, bool accent)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}, {QStringLiteral("accent"), accent}};
}

//! An option chip: its label, colour name and position; struck through when removed, in
//! an outline of the error colour ("removed") or the primary one ("added").
QVariantMap optionChip(const collection::FieldSelectOption& option, int index, const QString& look = {})
{
    // An option without a colour passes an empty name, which leaves the index for choosing a
    // fallback colour.
    return {{QStringLiteral("label"), option.label}, {QStringLiteral("color"), option.color.value_or(QString())},
            {QStringLiteral("index"), index}, {QStringLiteral("look"), look}};
}

// The base of the detail maps: callers add further keys to what this returns, depending on the
// kind.
QVariantMap item(const char* kind, const QString& text)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("text"), text}};
}

} // namespace assistant_plan_cards_local

// Serves the fields of a plan and the added fields of an edit, which pass primary as false. Tags
// keep a fixed order: primary, unique, then the settings.
QVariantMap AssistantPlanCardsState::fieldRow(const collection::SchemaField& field, bool primary) const
{
    using namespace assistant_plan_cards_local;
    const AssistantTexts& texts = m_ports.texts;
    QVariantMap row = item("field", field.name());
    row.insert(QStringLiteral("icon"), collection::fieldKindIcon(field));
    row.insert(QStringLiteral("kindLabel"), texts.t(collection::fieldKindLabelKey(field)));
    row.insert(QStringLiteral("description"), field.description().value_or(QString()).trimmed());
    QVariantList tags;
    if (primary)
        tags << tag(texts.t(QStringLiteral("varnel.collection.plan.primary_field")), QStringLiteral("key"), true);
    if (field.unique())
        tags << tag(texts.t(QStringLiteral("varnel.collection.plan.unique_field")), QStringLiteral("fingerprint"), true);
    for (const QString& config : configTags(field))
        tags << tag(config, QString(), false);
    row.insert(QStringLiteral("tags"), tags);
    QVariantList options;
    int index = 0;
    for (const collection::FieldSelectOption& option : dorvik::varnel::varnelOptionsOf(field))
        options << optionChip(option, index++);
    row.insert(QStringLiteral("options"), options);
    return row;
}

QStringList AssistantPlanCardsState::configTags(const collection::SchemaField& field) const
{
    // The translating function holds its own copy of the texts, so it doesn't depend on this
    // object.
    const AssistantTexts texts = m_ports.texts;
    return collection::SchemaFieldUiExtension::uiConfigTags(
        field, [texts](const QString& key, const QStringList& args) { return texts.t(key, args); });
}

QVariantMap AssistantPlanCardsState::newText(const QString& text, const QString& old, const QString& key) const
{
    using namespace assistant_plan_cards_local;
    // Only a real change offers the old text: not a first description, not white space.
    const bool changed = !old.trimmed().isEmpty() && old.trimmed() != text.trimmed();
    // With old "Title " and new "Title" the trimmed texts match, so "old" is empty and "open" is
    // false, even if the port calls the key expanded.
    QVariantMap out = item("newText", text);
    out.insert({{QStringLiteral("old"), changed ? old : QString()},
                {QStringLiteral("key"), key},
                {QStringLiteral("open"), changed && m_ports.isExpanded(key)},
                {QStringLiteral("toggleLabel"), m_ports.texts.t(changed && m_ports.isExpanded(key)
                                                                    ? QStringLiteral("varnel.collection.edit.hide_old")
                                                                    : QStringLiteral("varnel.collection.edit.show_old"))}});
    return out;
}

//! The card of one proposed change: its title and state, a one-line summary, and when
//! open the rename, the new rule and every added, removed and updated field with what it
//! does to the records.
AssistantRow AssistantPlanCardsState::editRow(const dorvik::varnel::CollectionEdit& edit, bool expanded) const
{
    using namespace dorvik::varnel;
    using namespace assistant_plan_cards_local;
    const auto text = [this](const QString& key) { return m_ports.texts.t(key); };
    const auto plural = [this](const QString& key, qint64 count) { return m_ports.texts.p(key, count); };
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    const QString renamed = key("varnel.collection.edit.renamed");
    // The row carries the edit's id, the same one toggleEdit searches by. With a rename the title
    // shows the present name first and the new one second.
    AssistantRow row(QStringLiteral("edit"),
                     edit.rename ? fillTwo(text(renamed), edit.collectionName, *edit.rename) : edit.collectionName, edit.id);
    row.expanded = expanded;
    row.state = stateOf(edit.status);
    // Proposed and applied edits get no answer text; the state alone tells them apart.
    switch (edit.status) {
    case CollectionEditStatus::applying: row.answer = text(key("varnel.collection.edit.applying")); break;
    case CollectionEditStatus::rejected: row.answer = text(key("varnel.collection.edit.discarded")); break;
    case CollectionEditStatus::changesRequested: row.answer = text(key("varnel.collection.edit.changes_requested")); break;
    case CollectionEditStatus::failed:
        // What went wrong in the backend's or the check's words is in the log and the model's
        // answer, not on the card.
        row.answer = text(key("varnel.collection.edit.failed"));
        break;
    case CollectionEditStatus::applied:
    case CollectionEditStatus::proposed: break;
    }
    // A rename and a new primary field are not named in the summary.
    QStringList summary;
    if (edit.rule)
        summary << text(key("varnel.collection.edit.description"));
    if (!edit.added.empty())
        summary << plural(key("varnel.collection.edit.new_fields_count"), qint64(edit.added.size()));
    if (!edit.changed.empty())
        summary << plural(key("varnel.collection.edit.updated_fields_count"), qint64(edit.changed.size()));
    if (!edit.removed.empty())
        summary << plural(key("varnel.collection.edit.removed_fields_count"), qint64(edit.removed.size()));
    // Added before the return for a folded card, so the summary shows either way. An edit with
    // only a rename or a new primary field joins an empty list and gives an empty line.
    row.lines << summary.join(text(key("varnel.collection.plan.list_separator")));
    if (!expanded)
        return row;
    // Everything from here on fills the details, which stay empty on a folded card.
    QVariantList& d = row.details;
    if (edit.reason && !edit.reason->trimmed().isEmpty())
        d << item("reason", *edit.reason);
    if (edit.rule) {
        d << item("section", text(key("varnel.collection.edit.description")));
        // The fold keys start with "old:", which toggleOld insists on. Edit "e1" has "old:e1" for
        // its rule and "old:e1:f2" for its field "f2", so each old text opens on its own.
        d << newText(*edit.rule, edit.ruleBefore, QStringLiteral("old:") + edit.id);
    }
    if (!edit.added.empty()) {
        d << item("section", text(key("varnel.collection.edit.new_fields")));
        for (const collection::SchemaFieldPtr& field : edit.added)
            d << fieldRow(*field, false);
    }
    if (!edit.changed.empty()) {
        d << item("section", text(key("varnel.collection.edit.updated_fields")));
        for (const FieldChange& change : edit.changed) {
            // Name, icon and kind are those of the field before the change, so before() must not
            // be null; after() is read only when settings changed.
            const collection::SchemaField& before = *change.before();
            QVariantMap rowOf = item("change", change.newName() ? fillTwo(text(renamed), change.name(), *change.newName())
                                                               : change.name());
            rowOf.insert(QStringLiteral("icon"), collection::fieldKindIcon(before));
            rowOf.insert(QStringLiteral("kindLabel"), text(collection::fieldKindLabelKey(before)));
            const QString current = before.description().value_or(QString());
            // Without a new description the current one is passed as both texts, so newText sees
            // no change and offers no old text.
            rowOf.insert(QStringLiteral("newText"),
                         newText(change.newDescription().value_or(current), current,
                                 QStringLiteral("old:") + edit.id + QLatin1Char(':') + before.uid()));
            if (!change.settings().empty()) {
                const QString separator = text(key("varnel.collection.plan.list_separator"));
                // The setting line sets all settings tags of the field before against all those
                // after, not just the ones that differ.
                rowOf.insert(QStringLiteral("setting"), fillTwo(text(key("varnel.collection.edit.setting_changed")),
                                                                configTags(before).join(separator),
                                                                configTags(*change.after()).join(separator)));
                rowOf.insert(QStringLiteral("settingNote"), text(key("varnel.collection.edit.settings_not_converted")));
            }
            if (!change.addedOptions().empty() || !change.removedOptions().empty()) {
                // Removed options are matched by uid, not by label, so they can be struck out at
                // their old place in the list below.
                QSet<QString> removed;
                for (const collection::FieldSelectOption& option : change.removedOptions())
                    removed.insert(option.uid);
                QVariantList options;
                const std::vector<collection::FieldSelectOption>& old = varnelOptionsOf(before);
                int index = 0;
                // With old options A, B and C, B removed and D added, the chips are A at 0, B at 1
                // as "removed", C at 2 and D at 3 as "added".
                for (const collection::FieldSelectOption& option : old) {
                    options << optionChip(option, index, removed.contains(option.uid) ? QStringLiteral("removed") : QString());
                    ++index;
                }
                // The added ones go on counting, so their fallback colours differ from the old ones'.
                for (const collection::FieldSelectOption& option : change.addedOptions())
                    options << optionChip(option, index++, QStringLiteral("added"));
                rowOf.insert(QStringLiteral("options"), options);
            }
            // Adds up the holders of the removed options: 3 for one and 2 for another give 5. An
            // option absent from the map counts as 0, and a sum of 0 adds no line.
            int holders = 0;
            for (const collection::FieldSelectOption& option : change.removedOptions()) {
                const auto held = edit.optionHolders.find(option.uid);
                holders += held == edit.optionHolders.end() ? 0 : held->second;
            }
            if (holders > 0)
                rowOf.insert(QStringLiteral("heldLine"), plural(key("varnel.collection.edit.removed_option_held"), holders));
            d << rowOf;
        }
    }
    if (!edit.removed.empty()) {
        d << item("section", text(key("varnel.collection.edit.removed_fields")));
        for (const collection::SchemaFieldPtr& field : edit.removed) {
            QVariantMap removedRow = item("removed", field->name());
            removedRow.insert(QStringLiteral("icon"), collection::fieldKindIcon(*field));
            // A count above 0 is shown even when counting failed. A count of 0, also used for a
            // field absent from the map, says that there are no values only if counting didn't
            // fail; otherwise the row has no note.
            const auto held = edit.valuesHeld.find(field->uid());
            const int count = held == edit.valuesHeld.end() ? 0 : held->second;
            removedRow.insert(QStringLiteral("held"), count > 0);
            // A count that stopped on an error claims no empty field.
            if (count > 0)
                removedRow.insert(QStringLiteral("note"), plural(key("varnel.collection.edit.removed_values"), count));
            else if (!edit.countFailed)
                removedRow.insert(QStringLiteral("note"), text(key("varnel.collection.edit.no_values")));
            d << removedRow;
        }
    }
    // This section follows the field sections and appears only when the edit names a new primary
    // field. The untitled note needs a count above 0.
    if (edit.primaryUid) {
        d << item("section", text(key("varnel.collection.edit.primary")));
        d << item("line", edit.primaryName.value_or(QString()));
        if (edit.untitled > 0)
            d << item("note", plural(key("varnel.collection.edit.untitled"), edit.untitled));
    }
    return row;
}

namespace assistant_plan_cards_local {

using namespace dorvik::varnel;

// Maps a plan's status onto the words used for edits: creating becomes "applying" and created
// becomes "applied", so both kinds of row share one set of states.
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

// Returns the plan's own row first and then one for each of its edits. latest goes to
// isEntryExpanded and onto each entry's head, and toggleEntry takes the same flag.
std::vector<AssistantRow> AssistantPlanCardsState::planRows(const dorvik::varnel::CollectionPlan& plan, bool latest) const
{
    using namespace dorvik::varnel;
    using namespace assistant_plan_cards_local;
    const auto text = [this](const QString& key) { return m_ports.texts.t(key); };
    const auto plural = [this](const QString& key, qint64 count) { return m_ports.texts.p(key, count); };
    // The setup may be null; its entries are then left out below.
    const VarnelSetupPtr setup = m_ports.planSetup(plan.id);
    auto entry = [](const char* kind, const QString& value) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("text"), value}};
    };
    auto key = [](const char* k) { return QString::fromLatin1(k); };
    AssistantRow row(QStringLiteral("plan"),
                     plural(key("varnel.collection.plan.proposed"), qint64(plan.collections.size())), plan.id);
    // The plan's row is always open; folding is done for each entry instead.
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
        // The head goes in before the open test, so a folded entry still has its number, name and
        // field count, and the numbering has no gaps.
        d << head;
        if (!open)
            continue;
        d << entry("section", text(key("varnel.collection.plan.rule_section")));
        d << entry("note", planned.description.trimmed());
        // Every section of an entry but its first stands under a thin divider.
        if (!planned.fields.empty()) {
            QVariantMap fields = entry("section", text(key("varnel.collection.plan.fields_section")));
            fields.insert(QStringLiteral("divider"), true);
            d << fields;
        }
        const collection::SchemaFieldPtr primary = planned.primaryField();
        // Compared by uid. When the planned collection has no primary field, no row gets the
        // primary tag.
        for (const collection::SchemaFieldPtr& field : planned.fields)
            d << fieldRow(*field, primary && field->uid() == primary->uid());
        // A setup entry is added only when the setup's agent has a watch for this very collection.
        if (setup && setup->agent.watchFor(planned.uid))
            d << m_ports.setupEntry(plan, planned.uid, setup);
    }
    // Every "{}" in the text becomes the removed collection's name, unlike in fillTwo, which fills
    // one place for each value.
    for (const QString& gone : plan.removed)
        d << entry("note", text(key("varnel.collection.plan.removed")).replace(QStringLiteral("{}"), gone));
    if (!plan.edits.empty())
        d << entry("note", text(key("varnel.collection.edit.also_updating")));
    // The row is moved away here while d still refers to its details, so all details must be added
    // above this line.
    std::vector<AssistantRow> rows{std::move(row)};
    for (const CollectionEditPtr& edit : plan.edits) {
        // Stored so that toggleEdit can find an edit that stands in a plan. The map is written
        // from a const method and so must be mutable; building the rows again replaces the pointer
        // kept under the same id.
        m_planEdits[edit->id] = edit;
        // The flag is true for an edit of a plan and false in editRows. toggleEdit passes the same
        // values, so both ports get a matching flag for the same edit.
        rows.push_back(editRow(*edit, m_ports.isEditExpanded(*edit, true)));
    }
    return rows;
}


AssistantPlanCardsState::AssistantPlanCardsState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // collectionName is not demanded here, because editRows falls back on the names in the edit
    // when it is unset.
    requirePorts("AssistantPlanCardsState", {{"messages", bool(m_ports.messages)},
                                             {"isEditExpanded", bool(m_ports.isEditExpanded)},
                                             {"toggleEdit", bool(m_ports.toggleEdit)},
                                             {"isEntryExpanded", bool(m_ports.isEntryExpanded)},
                                             {"toggleEntry", bool(m_ports.toggleEntry)},
                                             {"planSetup", bool(m_ports.planSetup)},
                                             {"isExpanded", bool(m_ports.isExpanded)},
                                             {"toggleExpanded", bool(m_ports.toggleExpanded)},
                                             {"setupEntry", bool(m_ports.setupEntry)}});
}

// Gives one card for each edit of the call, and behind an applied edit a further "created" row
// that carries the collection's uid instead of the edit's id.
std::vector<AssistantRow> AssistantPlanCardsState::editRows(const dorvik::DorvikLlmToolCall& call) const
{
    std::vector<AssistantRow> rows;
    for (const dorvik::varnel::CollectionEditPtr& edit : assistant_plan_cards_local::editsOf(call)) {
        rows.push_back(editRow(*edit, m_ports.isEditExpanded(*edit, false)));
        if (edit->status != dorvik::varnel::CollectionEditStatus::applied)
            continue;
        const std::optional<QString> present = m_ports.collectionName ? m_ports.collectionName(edit->collectionUid) : std::nullopt;
        // The collection's present name wins, then the proposed rename, then the old name. For
        // "Notes" renamed to "Ideas" and later to "Journal", the port's "Journal" is shown;
        // without an answer from the port it is "Ideas".
        rows.emplace_back(QStringLiteral("created"), present.value_or(edit->rename.value_or(edit->collectionName)),
                          edit->collectionUid);
    }
    return rows;
}

void AssistantPlanCardsState::toggleOld(const QString& key)
{
    // Keys without the prefix are ignored, so this method can't fold other items that share the
    // same port.
    if (key.startsWith(QLatin1String("old:")))
        m_ports.toggleExpanded(key);
}

void AssistantPlanCardsState::toggleEntry(const QString& planId, const QString& uid, bool latest)
{
    m_ports.toggleEntry(planId, uid, latest);
}

void AssistantPlanCardsState::toggleEdit(const QString& editId)
{
    // Edits held by tool calls are looked up first and toggled with false, then those of plans
    // with true. An id found in neither place does nothing.
    for (const dorvik::MessagePtr& message : m_ports.messages()) {
        if (!message)
            continue;
        for (const dorvik::ToolCallPtr& call : message->toolCalls()) {
            for (const dorvik::varnel::CollectionEditPtr& edit : assistant_plan_cards_local::editsOf(*call)) {
                if (edit->id == editId) {
                    m_ports.toggleEdit(*edit, false);
                    // Stops at the first match; going on could toggle the same id twice and so
                    // undo the change.
                    return;
                }
            }
        }
    }
    // An edit of a plan can be found here only after planRows has built its row.
    if (const auto planned = m_planEdits.find(editId); planned != m_planEdits.end())
        m_ports.toggleEdit(*planned->second, true);
}

} // namespace pellum::assistant
