/*
 * Backs the card of one contact, which shows the contact's details and can swap them for an edit
 * form. The contact given at construction stays as it was, and each getter asks for the newest
 * copy again, so a report from the contact book only has to emit contactChanged. Leaving the form,
 * by saving or cancelling, runs through setEditing, which also tells the holder whether to stay
 * pinned.
 */
#include "features/collection/field_editors/ContactDetailsCardState.h"

#include "features/collection/field_editors/ContactEditorState.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QPointer>

namespace pellum::collection {

// m_listener is declared after m_ports because it is built from m_ports.contacts, which has to be
// filled by then.
ContactDetailsCardState::ContactDetailsCardState(ContactEditorPorts ports, PickedContact contact, QString unknownUser,
                                                 QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_contact(std::move(contact)), m_unknownUser(std::move(unknownUser)),
      m_listener(m_ports.contacts, "contact_details_", this, [this] { emit contactChanged(); })
{
}

ContactDetailsCardState::~ContactDetailsCardState() = default;

void ContactDetailsCardState::dispose()
{
    m_listener.dispose();
}

PickedContact ContactDetailsCardState::contact() const
{
    return contact_text::freshest(m_ports.contacts ? m_ports.contacts() : nullptr, m_contact);
}

QString ContactDetailsCardState::name() const
{
    const PickedContact shown = contact();
    return contact_text::displayName(shown.contact.name, shown.contact.identifiers, m_unknownUser);
}

bool ContactDetailsCardState::aiAdded() const
{
    const PickedContact shown = contact();
    return shown.workspace && shown.contact.isAiAdded();
}

QVariantList ContactDetailsCardState::rows() const
{
    return contact_text::infoRows(contact().contact.identifiers);
}

void ContactDetailsCardState::setEditing(bool editing)
{
    if (editing && !editable())
        return;
    if (editing != m_editing) {
        m_editing = editing;
        emit editingChanged();
    }
    // Sent even when the mode did not change, so a repeated call states the pin again.
    emit pinnedChanged(editing);
}

void ContactDetailsCardState::copy(const QString& value)
{
    if (m_ports.copyText)
        m_ports.copyText(value.trimmed());
}

ContactEditorState* ContactDetailsCardState::makeForm()
{
    // The form starts from the newest copy, not from m_contact, so saving does not write back the
    // details the card was opened with.
    auto* form = new ContactEditorState(m_ports, contact(), {}, {});
    QPointer<ContactDetailsCardState> self(this);
    // The saved contact comes back through the contact book's listener.
    const auto leave = [self] {
        if (self)
            self->setEditing(false);
    };
    connect(form, &ContactEditorState::saved, this, leave);
    connect(form, &ContactEditorState::canceled, this, leave);
    return form;
}

} // namespace pellum::collection
