/*
 * Builds an OrgSubscription from a backend JSON row and provides its equality, hash and text form.
 * Equality and hash go over the same ten fields, so a field added to one belongs in the other as
 * well.
 */
#include "services/reference/models/OrgSubscription.h"

#include "services/reference/models/RowReading.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>

namespace pellum::reference {

namespace recordjson = user::recordjson;

OrgSubscription OrgSubscription::fromJson(const QJsonObject& json)
{
    OrgSubscription s;
    s.uid = recordjson::text(json, "uid");
    s.planItemId = recordjson::text(json, "plan_item_id");
    s.seatCount = rowreading::wholeNumber(json, "seat_count");
    s.startAt = recordjson::time(json, "start_at");
    s.endAt = recordjson::time(json, "end_at");
    s.cancelAt = recordjson::optionalTime(json, "cancel_at");
    s.lastBillingInvoiceUid = recordjson::optionalText(json, "last_billing_invoice_uid");
    s.createdAt = recordjson::time(json, "created_at");
    s.updatedAt = recordjson::optionalTime(json, "updated_at");
    s.orgUid = recordjson::text(json, "org_uid");
    return s;
}

bool OrgSubscription::operator==(const OrgSubscription& other) const
{
    // QDateTime compares moments, not time zones, so the same instant held in local time and in
    // UTC is equal. Two absent optionals are equal; an absent and a present one are not.
    return uid == other.uid && planItemId == other.planItemId && seatCount == other.seatCount
        && startAt == other.startAt && endAt == other.endAt && cancelAt == other.cancelAt
        && lastBillingInvoiceUid == other.lastBillingInvoiceUid && createdAt == other.createdAt
        && updatedAt == other.updatedAt && orgUid == other.orgUid;
}

QString OrgSubscription::toString() const
{
    // isActive() is asked with the current time, so the text of an unchanged object turns from
    // true to false once endAt is reached. cancelAt has no influence on it.
    return QStringLiteral("OrgSubscription(uid: %1, orgUid: %2, planItemId: %3, isActive: %4)")
        .arg(uid, orgUid, planItemId, isActive() ? QStringLiteral("true") : QStringLiteral("false"));
}

std::size_t qHash(const OrgSubscription& s, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.uid);
    seed = combine(seed, s.planItemId);
    seed = combine(seed, s.seatCount);
    // Hashing the epoch milliseconds matches the equality above: one instant in two time zones
    // gives one hash.
    seed = combine(seed, s.startAt.toMSecsSinceEpoch());
    seed = combine(seed, s.endAt.toMSecsSinceEpoch());
    seed = rowreading::hashTime(seed, s.cancelAt);
    seed = combine(seed, s.lastBillingInvoiceUid.value_or(QString()));
    seed = combine(seed, s.createdAt.toMSecsSinceEpoch());
    seed = rowreading::hashTime(seed, s.updatedAt);
    return combine(seed, s.orgUid);
}

} // namespace pellum::reference
