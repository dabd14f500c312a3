#pragma once

#include "features/collection/field_editors/DraftChoiceState.h"
#include "features/collection/field_editors/FieldEditorPorts.h"

namespace pellum::collection {

//! \brief The person and several-persons editor: chosen members as chips with their
//! pictures, and a list of the workspace's members. A person field saves on the pick; a
//! several-persons field keeps a draft while the list is open and saves once on close.
//! A uid of someone no longer a member draws an "unknown user" chip and cannot be picked.
class TeamMembersWidgetState : public DraftChoiceState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(bool multi READ multi CONSTANT)

public:
    //! \a unknownUser is the name shown for a uid that names no member.
    TeamMembersWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                           std::optional<QString> entity, bool singleLine, bool showAll, FieldEditorPorts ports,
                           QString unknownUser, QObject* parent = nullptr);

    bool multi() const;
    //! Every member in the member service's order; ticked when in the draft.
    QList<ChoiceChip> options() const override;
    bool empty() const override { return m_draft.uids().empty(); }

    //! A person field's pick: the chip shows it at once and the value is handed on; the
    //! stored member again, or a uid of no member, saves nothing.
    Q_INVOKABLE void pick(const QString& uid);

protected:
    std::vector<ChoiceChip> chipsOf(const std::vector<QString>& uids) const override;
    FieldValuePtr valueOf(const std::vector<QString>& uids) const override;
    bool keepsDraftAfterClose() const override { return multi(); }

private:
    std::vector<user::OrganisationUser> members() const;

    FieldEditorPorts m_ports;
    QString m_unknownUser;
};

} // namespace pellum::collection
