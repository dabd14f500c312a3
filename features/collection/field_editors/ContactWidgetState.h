#pragma once

#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/ContactPickerState.h"
#include "features/collection/field_editors/DraftChoiceState.h"

#include <QtCore/QStringList>

#include <string>

namespace pellum::contact {
struct SupabaseContact;
}

namespace pellum::collection {

//! \brief The contact and several-contacts editor: the chosen contacts as chips (named by
//! the contact book, which also knows contacts AI work staged), each with a summary
//! tooltip when read-only or a details card on hover when editable, and the contact
//! picker. A contact field saves the moment a contact is chosen; a several-contacts field
//! follows the picker live and saves once on close, when the set changed. Values handed
//! on are always new values. The chips redraw whenever the contact book changes.
class ContactWidgetState : public DraftChoiceState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(bool multi READ multi CONSTANT)
    //! The uids of the chips drawn, changed only when they change (not on a rename), so
    //! the chips and an open details card stay while the contact book reports.
    Q_PROPERTY(QStringList chipUids READ chipUids NOTIFY chipUidsChanged)

public:
    ContactWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged, std::optional<QString> entity,
                       bool singleLine, bool showAll, ContactEditorPorts ports, QString unknownUser,
                       QObject* parent = nullptr);
    ~ContactWidgetState() override;

    bool multi() const;
    QList<ChoiceChip> options() const override { return {}; }
    bool empty() const override { return m_draft.uids().empty(); }

    QStringList chipUids() const { return m_chipUids; }
    //! The chip's name of \a uid: the contact's display name, or the unknown-user text.
    Q_INVOKABLE QString nameOf(const QString& uid) const;
    //! Whether the contact book knows \a uid (only known contacts get a tooltip or card).
    Q_INVOKABLE bool known(const QString& uid) const;
    //! The name with the first phone and e-mail, for the read-only tooltip.
    Q_INVOKABLE QString summaryOf(const QString& uid) const;
    //! The picker, starting from the chips' selection; owned by the caller.
    Q_INVOKABLE pellum::collection::ContactPickerState* makePicker(bool sheet);
    //! The details card of chip \a uid; owned by the caller; null for an unknown uid.
    Q_INVOKABLE pellum::collection::ContactDetailsCardState* makeCard(const QString& uid);

    //! A contact field's choice: shown and handed on, unless it is the stored one.
    void pick(const contact::SupabaseContact& chosen);

signals:
    void chipUidsChanged();

protected:
    std::vector<ChoiceChip> chipsOf(const std::vector<QString>& uids) const override;
    FieldValuePtr valueOf(const std::vector<QString>& uids) const override;
    bool keepsDraftAfterClose() const override { return multi(); }
    //! Trimmed, blank ones left out.
    std::vector<QString> storedUids() const override;

private:
    contact::ContactService* contacts() const;

    ContactEditorPorts m_ports;
    QString m_unknownUser;
    QStringList m_chipUids;
    ContactBookListener m_listener;
};

} // namespace pellum::collection
