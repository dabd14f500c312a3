#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace pellum::reference {

//! \brief A workspace's subscription: the plan item it runs on, its seats and its period.
struct OrgSubscription
{
    QString uid;
    QString planItemId;
    int seatCount = 0;
    QDateTime startAt;
    QDateTime endAt;
    std::optional<QDateTime> cancelAt;
    std::optional<QString> lastBillingInvoiceUid;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    QString orgUid;

    //! A backend row: "uid", "plan_item_id", "org_uid" (texts), "seat_count" (an integer),
    //! "start_at", "end_at", "created_at" (ISO 8601) are required; "cancel_at", "updated_at"
    //! and "last_billing_invoice_uid" may be absent or null. FormatError otherwise.
    static OrgSubscription fromJson(const QJsonObject& json);

    //! True while \a now is before the end of the period.
    bool isActive(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return now < endAt; }

    bool operator==(const OrgSubscription& other) const;
    //! "OrgSubscription(uid: s, orgUid: o, planItemId: i, isActive: true)".
    QString toString() const;
};

std::size_t qHash(const OrgSubscription& subscription, std::size_t seed = 0) noexcept;

} // namespace pellum::reference
