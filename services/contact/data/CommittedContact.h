#pragma once

#include "services/contact/models/SupabaseContact.h"

#include <nlohmann/json_fwd.hpp>

#include <QtCore/QDateTime>

#include <optional>

namespace pellum::contact {

//! The workspace contact of one element of the contacts a commit's answer returns: "uid" and
//! "org_uid" (texts, required), "id" (as text; empty when absent), "name", "description",
//! "created_by", "source" ("user" when absent), "origin_record" and "contact_channels" (each
//! object's "channel_type" as the local scheme, "tel"/"phone" to "tel", "email"/"mailto" to
//! "email", "whatsapp"; other types, values that are not texts and elements that are not
//! objects skipped). It does not need sync, its backend times are the epoch and it was
//! written \a now. None for an element without a uid or workspace.
std::optional<SupabaseContact> committedContactFrom(const nlohmann::ordered_json& element, const QDateTime& now);

//! \a contact as a commit sends it, its members in this order: "uid"; "name" (null without
//! one); "description", only when it has one; "origin_record" (\a originRecord, null when
//! none or empty); "channels", one {"channel_type", "value", "is_primary"} per identifier
//! whose scheme has a channel type and whose trimmed value is not blank, value trimmed.
nlohmann::ordered_json commitJson(const SupabaseContact& contact, const std::optional<QString>& originRecord);

} // namespace pellum::contact
