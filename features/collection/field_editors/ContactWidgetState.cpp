/*
 * Edits a contact field by holding a draft of uids in the base class and naming them through the
 * contact book at the time of drawing. A single choice arrives in pick, which updates the draft
 * and hands on a new value itself; with several contacts the picker's changes go into the draft,
 * and valueOf builds the value from the uids. A report from the contact book is passed on as
 * draftChanged, so chips are named again without the draft being touched.
 */
#include "features/collection/field_editors/ContactWidgetState.h"

#include "core/logging/LogCategories.h"
#include "features/collection/field_editors/ContactDetailsCardState.h"
#include "features/collection/field_editors/ContactPickerState.h"
#include "features/collection/field_editors/ContactText.h"
#include "features/collection/field_editors/FieldEditorSupport.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::collection {

// The listener reads m_ports while it is constructed, so m_ports has to stay declared before it.
// As the last member declared it is also destroyed first, which takes the callback on this object
// back before the other members go.
ContactWidgetState::ContactWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                       std::optional<QString> entity, bool singleLine, bool showAll,
                                       ContactEditorPorts ports, QString unknownUser, QObject* parent)
    : DraftChoiceState(std::move(field), std::move(value), std::move(onChanged), std::move(entity), singleLine,
                       showAll, parent),
      m_ports(std::move(ports)), m_unknownUser(std::move(unknownUser)),
      m_listener(m_ports.contacts, "contact_widget_", this, [this] { emit draftChanged(); })
{
    start();
    // Contact book reports also arrive as draftChanged; comparing the uids keeps a rename from
    // raising chipUidsChanged.
    const auto followChips = [this] {
        QStringList uids;
        for (const ChoiceChip& chip : row().chips)
            uids << chip.uid;
        if (uids != m_chipUids) {
            m_chipUids = uids;
            emit chipUidsChanged();
        }
    };
    // The first call fills m_chipUids for the initial draft; the connection below covers only
    // signals sent after it.
    followChips();
    connect(this, &DraftChoiceState::draftChanged, this, followChips);
}

ContactWidgetState::~ContactWidgetState() = default;

contact::ContactService* ContactWidgetState::contacts() const
{
    // The port is asked on each use, so lookups go to the book it returns at that moment; an empty
    // port gives null, which the callers treat as no contact found.
    return m_ports.contacts ? m_ports.contacts() : nullptr;
}

bool ContactWidgetState::multi() const
{
    return m_field && m_field->type() == FieldType::multiContact;
}

std::vector<QString> ContactWidgetState::storedUids() const
{
    std::vector<QString> out;
    for (const QString& uid : DraftChoiceState::storedUids()) {
        const QString trimmed = uid.trimmed();
        // Duplicates are compared after trimming and the first one keeps its place: " a", "b", "a"
        // and "" become "a", "b".
        if (!trimmed.isEmpty() && std::find(out.begin(), out.end(), trimmed) == out.end())
            out.push_back(trimmed);
    }
    return out;
}

bool ContactWidgetState::known(const QString& uid) const
{
    const contact::ContactService* book = contacts();
    return book && book->contactByUid(uid).has_value();
}

QString ContactWidgetState::summaryOf(const QString& uid) const
{
    const contact::ContactService* book = contacts();
    const std::optional<contact::SupabaseContact> found = book ? book->contactByUid(uid) : std::nullopt;
    return found ? contact_text::summaryOf(*found, m_unknownUser) : m_unknownUser;
}

QString ContactWidgetState::nameOf(const QString& uid) const
{
    const contact::ContactService* book = contacts();
    const std::optional<contact::SupabaseContact> found = book ? book->contactByUid(uid) : std::nullopt;
    return found ? contact_text::displayName(found->name, found->identifiers, m_unknownUser) : m_unknownUser;
}

std::vector<ChoiceChip> ContactWidgetState::chipsOf(const std::vector<QString>& uids) const
{
    std::vector<ChoiceChip> out;
    // A uid the book does not know still gets a chip, labelled with the unknown-user text, so
    // stored uids do not vanish from view.
    for (const QString& uid : uids) {
        ChoiceChip chip;
        chip.uid = uid;
        chip.label = nameOf(uid);
        out.push_back(std::move(chip));
    }
    return out;
}

void ContactWidgetState::pick(const contact::SupabaseContact& chosen)
{
    if (chosen.uid.isEmpty() || !m_field || m_field->type() != FieldType::contact)
        return;
    // A missing value, or one of another type, leaves the pointer null and counts as a change.
    // Choosing the stored contact again returns before the draft is set or anything is handed on.
    const auto* stored = dynamic_cast<const ContactValue*>(m_value.get());
    if (stored && stored->text().trimmed() == chosen.uid)
        return;
    // The draft is set before the checks below, so the choice goes into the draft even when no
    // value is handed on.
    setDraft({chosen.uid});
    if (!editable())
        return;
    if (!m_entity || m_entity->isEmpty()) {
        qCWarning(lcCollectionScreens) << "ContactWidget: an editable editor without a record; the change is dropped";
        return;
    }
    ContactEntry entry;
    entry.uid = chosen.uid;
    entry.name = chosen.name;
    entry.displayName = contact_text::displayName(chosen.name, chosen.identifiers, m_unknownUser);
    // Always a new value: the stored one's id and times are not carried over.
    editors::deliver("ContactWidget", m_onChanged, ContactValue::fromOrganisationContact(m_field, entry, *m_entity));
}

FieldValuePtr ContactWidgetState::valueOf(const std::vector<QString>& uids) const
{
    if (!multi() || !m_field)
        return nullptr;
    if (!m_entity || m_entity->isEmpty()) {
        qCWarning(lcCollectionScreens) << "ContactWidget: an editable editor without a record; the change is dropped";
        return nullptr;
    }
    // An empty list of uids still makes a value; null is returned only when the field does not
    // take several contacts or there is no record.
    return std::make_shared<MultiContactValue>(FieldValue::fresh(m_field, *m_entity), uids);
}

ContactPickerState* ContactWidgetState::makePicker(bool sheet)
{
    // The picker belongs to the caller and may outlive this editor, so the callbacks hold a
    // guarded pointer and do nothing once the editor is gone.
    QPointer<ContactWidgetState> self(this);
    ContactPickerState::Callbacks callbacks;
    callbacks.onSelected = [self](const contact::SupabaseContact& chosen) {
        if (self)
            self->pick(chosen);
    };
    callbacks.onSelectionChanged = [self](const std::vector<QString>& uids) {
        // Selection changes that arrive when the picker no longer counts as open are ignored, so
        // they cannot alter the draft after closing.
        if (self && self->pickerOpen())
            self->setDraft(uids);
    };
    return new ContactPickerState(m_ports, multi(), draft(), sheet, m_unknownUser, std::move(callbacks));
}

ContactDetailsCardState* ContactWidgetState::makeCard(const QString& uid)
{
    const contact::ContactService* book = contacts();
    std::optional<contact::SupabaseContact> found = book ? book->contactByUid(uid) : std::nullopt;
    if (!found)
        return nullptr;
    return new ContactDetailsCardState(m_ports, PickedContact{std::move(*found), true}, m_unknownUser);
}

} // namespace pellum::collection
