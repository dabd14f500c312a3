/*
 * Builds member chips from uids and turns a choice of members into a field value. options() and
 * chipsOf() read the same member list from the port, so a uid gets the same name and picture in
 * both. A person field saves through pick(), which sets the draft and delivers the value itself. A
 * several-persons field saves through valueOf(), which gives null for a person field so that
 * closing the list does not save as well.
 */
#include "features/collection/field_editors/TeamMembersWidgetState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"

#include <algorithm>

namespace pellum::collection {

namespace {

// A null member, or one whose full name is missing or blank, gets the unknown-user label; the uid
// is kept either way.
ChoiceChip memberChip(const QString& uid, const user::OrganisationUser* member, const QString& unknownUser,
                      const FileOpening& files)
{
    ChoiceChip chip;
    chip.uid = uid;
    const QString name = member && member->users.fullName ? member->users.fullName->trimmed() : QString();
    chip.label = name.isEmpty() ? unknownUser : name;
    if (member && member->users.profilePic)
        chip.imageUrl = files.address(*member->users.profilePic);
    return chip;
}

} // namespace

TeamMembersWidgetState::TeamMembersWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                               std::optional<QString> entity, bool singleLine, bool showAll,
                                               FieldEditorPorts ports, QString unknownUser, QObject* parent)
    : DraftChoiceState(std::move(field), std::move(value), std::move(onChanged), std::move(entity), singleLine,
                       showAll, parent),
      m_ports(std::move(ports)), m_unknownUser(std::move(unknownUser))
{
    // Runs last, once the ports and the unknown-user text are set: the overrides in this class
    // read both, and virtual calls from the base constructor would not reach them.
    start();
}

bool TeamMembersWidgetState::multi() const
{
    return m_field && m_field->type() == FieldType::multiPerson;
}

std::vector<user::OrganisationUser> TeamMembersWidgetState::members() const
{
    const bool person = m_field && (m_field->type() == FieldType::person || m_field->type() == FieldType::multiPerson);
    // Another field type, a missing port or a port that throws all give an empty list, so chips
    // fall back to the unknown name and pick() delivers nothing.
    if (!person || !m_ports.members)
        return {};
    try {
        return m_ports.members();
    } catch (const std::exception&) {
        return {};
    }
}

QList<ChoiceChip> TeamMembersWidgetState::options() const
{
    QList<ChoiceChip> out;
    for (const user::OrganisationUser& member : members()) {
        ChoiceChip chip = memberChip(member.user, &member, m_unknownUser, m_ports.file.opening);
        chip.ticked = m_draft.holds(member.user);
        out.append(chip);
    }
    return out;
}

std::vector<ChoiceChip> TeamMembersWidgetState::chipsOf(const std::vector<QString>& uids) const
{
    const std::vector<user::OrganisationUser> all = members();
    std::vector<ChoiceChip> out;
    for (const QString& uid : uids) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&uid](const user::OrganisationUser& m) { return m.user == uid; });
        // The pointer into the local list is used just within this call. Chips keep the order of
        // the given uids.
        out.push_back(memberChip(uid, found == all.end() ? nullptr : &*found, m_unknownUser, m_ports.file.opening));
    }
    return out;
}

void TeamMembersWidgetState::pick(const QString& uid)
{
    if (uid.isEmpty() || multi() || !m_field || m_field->type() != FieldType::person)
        return;
    const auto* stored = dynamic_cast<const TeamMemberValue*>(m_value.get());
    if (stored && stored->text() == uid)
        return;
    // The draft changes before the member is looked up, so the chip follows the pick even when
    // nothing is delivered below.
    setDraft({uid});
    const std::vector<user::OrganisationUser> all = members();
    const auto member = std::find_if(all.begin(), all.end(), [&uid](const user::OrganisationUser& m) {
        return m.user == uid;
    });
    if (member == all.end() || !editable())
        return;
    FieldValuePtr next;
    if (stored) {
        next = std::make_shared<TeamMemberValue>(stored->common(), uid);
    } else {
        // Without a stored value the new one needs a record; the read of m_entity below relies on
        // this check.
        if (!editors::commonFor("TeamMembersWidget", m_field, m_value, m_entity))
            return;
        next = TeamMemberValue::fromOrganisationUser(m_field, *member, *m_entity);
    }
    editors::deliver("TeamMembersWidget", m_onChanged, std::move(next));
}

FieldValuePtr TeamMembersWidgetState::valueOf(const std::vector<QString>& uids) const
{
    // A person field saves on the pick; closing its list only puts the stored member back.
    if (!multi())
        return nullptr;
    // With a stored value the uids are handed on whole, those without a member included.
    if (m_value)
        return std::make_shared<MultiPersonFieldValue>(m_value->common(), uids);
    if (!editors::commonFor("TeamMembersWidget", m_field, m_value, m_entity))
        return nullptr;
    // A first value lists members in the service's order: uids {b, a} with members a, b give a, b.
    // Uids without a member drop out.
    std::vector<user::OrganisationUser> chosen;
    for (const user::OrganisationUser& member : members())
        if (std::find(uids.begin(), uids.end(), member.user) != uids.end())
            chosen.push_back(member);
    return MultiPersonFieldValue::fromOrganisationUsers(m_field, chosen, *m_entity);
}

} // namespace pellum::collection
