/*
 * Turns a record's system fields, such as its number, chat count, members and times, into display
 * text. SystemFieldText::of() picks the text by field and pairs it with a flag that, among the
 * handled fields, is true only for a record without chats.
 */
#include "features/collection/field_editors/SystemFieldText.h"

#include "services/collection/models/Record.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

namespace pellum::collection {

namespace system_field_text_local {

QString memberName(const std::optional<QString>& uid, const std::optional<user::OrganisationUser>& member,
                   const SystemFieldText::Texts& texts)
{
    // No uid gives an empty text, while a uid whose member is missing or has a blank name gives
    // the unknown-user text.
    if (!uid)
        return {};
    const QString name = member ? member->users.fullName.value_or(QString()).trimmed() : QString();
    return name.isEmpty() ? texts(QStringLiteral("common.unknown_user")) : name;
}

std::int64_t micros(utils::Instant at)
{
    // Returns the raw tick count, which recordTime() reads as microseconds; the two must agree on
    // the unit.
    return at.time_since_epoch().count();
}

} // namespace system_field_text_local

QString SystemFieldText::recordTime(std::int64_t microsecondsSinceEpoch)
{
    // Qt takes milliseconds, so 1,500,000 becomes 1500 and any finer part is dropped. With AP in
    // the format the hour runs on twelve: 14:05 local time reads 2:05 with the locale's PM text.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(microsecondsSinceEpoch / 1000).toLocalTime();
    return QLocale().toString(local, QStringLiteral("dd/MM/yyyy h:mm AP"));
}

SystemFieldText SystemFieldText::of(SystemField field, const Record& record, const Texts& texts,
                                    const CollectionEnvironment& environment)
{
    using namespace system_field_text_local;
    const Record::Make& d = record.data();
    switch (field) {
    case SystemField::recordId: return {d.seqNo ? QString::number(*d.seqNo) : QString(), false};
    case SystemField::chats: {
        const auto count = record.chats().size();
        if (count == 0)
            return {texts(QStringLiteral("common.empty")), true};
        if (count == 1)
            return {texts(QStringLiteral("collections.record_chats.messages_count_single")), false};
        QString text = texts(QStringLiteral("collections.record_chats.messages_count_multiple"));
        // Only the first "{}" is filled: "{} messages" with 3 chats gives "3 messages". A
        // translation without the placeholder is shown unchanged.
        const qsizetype at = text.indexOf(QStringLiteral("{}"));
        if (at >= 0)
            text.replace(at, 2, QString::number(count));
        return {text, false};
    }
    case SystemField::createdBy: return {memberName(d.createdByUid, record.createdBy(environment), texts), false};
    case SystemField::updatedBy: return {memberName(d.updatedByUid, record.updatedBy(environment), texts), false};
    case SystemField::createdTime: return {d.createdAt ? recordTime(micros(*d.createdAt)) : QString(), false};
    case SystemField::updatedTime: return {d.updatedAt ? recordTime(micros(*d.updatedAt)) : QString(), false};
    }
    // Reached only for a value that matches no case above.
    return {};
}

} // namespace pellum::collection
