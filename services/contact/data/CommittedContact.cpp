/*
 * Translates contacts between the backend's JSON and the local model, in both directions. Reading
 * checks the type of a member before taking it, so an odd element loses a value or is dropped
 * instead of raising a JSON type error. Both directions map channel types through the contact
 * service's one channel rule, and what it does not know is left out.
 */
#include "services/contact/data/CommittedContact.h"

#include "services/contact/service/ContactService.h"

#include <nlohmann/json.hpp>

namespace pellum::contact {

namespace committed_contact {

// An absent key, a null and a value of another type all come back as none, so callers cannot tell
// them apart.
std::optional<QString> textMember(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace committed_contact

std::optional<SupabaseContact> committedContactFrom(const nlohmann::ordered_json& element, const QDateTime& now)
{
    using namespace committed_contact;
    if (!element.is_object())
        return std::nullopt;
    const std::optional<QString> uid = textMember(element, "uid");
    const std::optional<QString> org = textMember(element, "org_uid");
    if (!uid || uid->isEmpty() || !org)
        return std::nullopt;
    SupabaseContact contact;
    contact.uid = *uid;
    contact.orgUid = *org;
    // A numeric id goes through dump, so 42 becomes "42"; a text id must not, because dump would
    // put quotes around it.
    if (const auto id = element.find("id"); id != element.end() && !id->is_null())
        contact.remoteId = QString::fromStdString(id->is_string() ? id->get<std::string>() : id->dump());
    contact.name = textMember(element, "name");
    contact.description = textMember(element, "description");
    contact.createdBy = textMember(element, "created_by");
    contact.source = textMember(element, "source").value_or(QStringLiteral("user"));
    contact.originRecord = textMember(element, "origin_record");
    contact.remoteCreatedAt = contact.remoteUpdatedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    contact.localUpdatedAt = now;
    contact.needsSync = false;
    if (const auto channels = element.find("contact_channels"); channels != element.end() && channels->is_array())
        for (const auto& channel : *channels) {
            if (!channel.is_object())
                continue;
            const std::optional<QString> type = textMember(channel, "channel_type");
            const std::optional<QString> value = textMember(channel, "value");
            // The reverse map of the channel types is the channel rule itself.
            const std::optional<QString> scheme = type ? ContactService::channelOf(*type) : std::nullopt;
            // Only this channel is skipped; the contact keeps its others, and may end up with
            // none.
            if (!scheme || !value)
                continue;
            // The boolean check comes before get, which throws on another type; a missing flag, 1
            // or "true" all count as not primary.
            const auto primary = channel.find("is_primary");
            contact.identifiers.push_back(
                {*scheme, *value, primary != channel.end() && primary->is_boolean() && primary->get<bool>()});
        }
    return contact;
}

// ordered_json keeps members in the order they are first assigned, so moving an assignment here
// changes the order sent.
nlohmann::ordered_json commitJson(const SupabaseContact& contact, const std::optional<QString>& originRecord)
{
    using Json = nlohmann::ordered_json;
    Json channels = Json::array();
    for (const ContactIdentifier& identifier : contact.identifiers) {
        const std::optional<QString> channel = ContactService::channelOf(identifier.scheme);
        // Trimming comes before the blank test, so a value of spaces is left out and " 123 " is
        // sent as "123".
        const QString value = identifier.value.trimmed();
        if (!channel || value.isEmpty())
            continue;
        Json one = Json::object();
        one["channel_type"] = channel->toStdString();
        one["value"] = value.toStdString();
        one["is_primary"] = identifier.isPrimary;
        channels.push_back(std::move(one));
    }
    Json out = Json::object();
    out["uid"] = contact.uid.toStdString();
    out["name"] = contact.name ? Json(contact.name->toStdString()) : Json(nullptr);
    if (contact.description)
        out["description"] = contact.description->toStdString();
    out["origin_record"] = originRecord && !originRecord->isEmpty() ? Json(originRecord->toStdString()) : Json(nullptr);
    out["channels"] = std::move(channels);
    return out;
}

} // namespace pellum::contact
