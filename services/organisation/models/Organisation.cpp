/*
 * Builds a workspace from a backend row, writes the smaller payload used for creation, and gives
 * the value its equality and hash. Reading is strict about required fields through the shared
 * record helpers, while the contact lists accept mixed element types. Equality and hash cover the
 * same fields, so a new field belongs in both, and in the table mapping if it is stored.
 */
#include "services/organisation/models/Organisation.h"

#include "core/errors/Errors.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHashFunctions>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>

namespace pellum::organisation {

using namespace user::recordjson;

namespace {

// Keeps "no list" apart from "empty list": a missing key or null gives none, while [] gives a list
// without elements. A value of another type throws a FormatError naming the key.
std::optional<QStringList> textList(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw FormatError(std::string("\"") + key + "\" must be a list or null");
    QStringList out;
    // Elements that are not strings become text and are not rejected: true turns into "true", null
    // into "null", and a nested object or array into its compact JSON. The list keeps its length
    // and order.
    for (const QJsonValue& element : v.toArray()) {
        if (element.isString())
            out << element.toString();
        else if (element.isDouble())
            out << QString::number(element.toDouble());
        else if (element.isBool())
            out << (element.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (element.isNull())
            out << QStringLiteral("null");
        else
            out << QString::fromUtf8(element.isObject() ? QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact)
                                                        : QJsonDocument(element.toArray()).toJson(QJsonDocument::Compact));
    }
    return out;
}

} // namespace

Organisation Organisation::fromJson(const QJsonObject& json)
{
    Organisation o;
    // Qualified because inside the class a plain id names the data member, which hides the helper
    // function.
    o.id = user::recordjson::id(json, "id");
    o.uid = text(json, "uid");
    o.name = text(json, "name");
    o.country = text(json, "country");
    o.superadminUid = text(json, "superadmin_uid");
    o.createdBy = optionalText(json, "created_by");
    o.affiliatesCode = optionalText(json, "affiliates_code");
    o.createdAt = time(json, "created_at");
    o.updatedAt = optionalTime(json, "updated_at");
    o.addresses = textList(json, "addresses");
    o.phoneNumbers = textList(json, "phone_numbers");
    o.whatsappNumbers = textList(json, "whatsapp_numbers");
    o.emails = textList(json, "emails");
    o.contextCodes = object(json, "context_codes");
    const QJsonValue logo = json.value(QLatin1String("logo"));
    // A missing or null logo leaves the field none. Other values have to pass as an object.
    if (!logo.isUndefined() && !logo.isNull())
        o.logo = files::RemoteFile::fromRemoteJson(object(json, "logo"));
    return o;
}

// Not the reverse of fromJson: owner, times, contact lists and logo are left out, so the result
// cannot be read back as a workspace.
QJsonObject Organisation::toJson() const
{
    QJsonObject o{{QStringLiteral("uid"), uid}, {QStringLiteral("name"), name}, {QStringLiteral("country"), country}};
    if (affiliatesCode)
        o.insert(QStringLiteral("affiliates_code"), *affiliatesCode);
    return o;
}

// Only the name differs in the copy; the uid and the change time stay as they were.
Organisation Organisation::copyWith(const QString& newName) const
{
    Organisation copy = *this;
    copy.name = newName;
    return copy;
}

void Organisation::setLogo(const QString& imagePath)
{
    // The uid becomes part of the storage path, so it must be set before this is called.
    logo = files::RemoteFile::newPng(QStringLiteral("organisations"), uid, imagePath);
}

QString Organisation::toString() const
{
    // The uid and the name are filled in by one call, in a single pass. A uid containing "%3" is
    // therefore printed as it is and not replaced by the name.
    return QStringLiteral("Organisation(id: %1, uid: %2, name: %3)").arg(id).arg(uid, name);
}

bool Organisation::operator==(const Organisation& o) const
{
    return id == o.id && uid == o.uid && name == o.name && country == o.country && logo == o.logo
        && superadminUid == o.superadminUid && createdBy == o.createdBy && createdAt == o.createdAt
        && updatedAt == o.updatedAt && addresses == o.addresses && phoneNumbers == o.phoneNumbers
        && whatsappNumbers == o.whatsappNumbers && emails == o.emails && contextCodes == o.contextCodes
        && affiliatesCode == o.affiliatesCode;
}

// Equal workspaces must give equal hashes, so each step below follows what equality compares.
std::size_t qHash(const Organisation& o, std::size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, o.id);
    for (const QString* t : {&o.uid, &o.name, &o.country, &o.superadminUid})
        seed = combine(seed, *t);
    // None and an empty text hash alike here although they compare unequal. That is only a
    // collision, which a hash may have.
    seed = combine(seed, o.createdBy.value_or(QString()));
    seed = combine(seed, o.affiliatesCode.value_or(QString()));
    // QDateTime equality compares instants, so the hash uses the instant too: 12:00 UTC and 13:00
    // at UTC+1 are equal and must hash the same.
    seed = combine(seed, o.createdAt.toMSecsSinceEpoch());
    seed = combine(seed, o.updatedAt ? o.updatedAt->toMSecsSinceEpoch() : -1);
    // The separator keeps element borders visible, so ["ab", "c"] and ["a", "bc"] are hashed as
    // different texts. The other control character stands for none, which sets it apart from an
    // empty list, joined to an empty text.
    for (const auto* list : {&o.addresses, &o.phoneNumbers, &o.whatsappNumbers, &o.emails})
        seed = combine(seed, list->has_value() ? (*list)->join(QChar(0x1f)) : QStringLiteral("\x1e"));
    // QJsonObject keeps its keys sorted, so equal objects yield the same text whatever order they
    // were filled in.
    seed = combine(seed, QString::fromUtf8(QJsonDocument(o.contextCodes).toJson(QJsonDocument::Compact)));
    seed = combine(seed, o.logo ? QString::fromUtf8(QJsonDocument(o.logo->toLocalJson()).toJson()) : QString());
    return seed;
}

} // namespace pellum::organisation
