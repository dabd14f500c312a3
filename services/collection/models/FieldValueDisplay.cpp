// What screens show of the fourteen value kinds, and their one-line summaries.

#include "services/collection/models/ValueTexts_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/QuantitySchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <QtCore/QStringList>

#include <cmath>

namespace pellum::collection {

namespace {

using valuetexts::contactName;
using valuetexts::memberName;

// Shared by the list kinds below, so lists of contacts, members and files are joined alike.
const QString kJoin = QStringLiteral(", ");

// Gives the summaries one shape: uid "f1" and rest "5 kg" become "f1: 5 kg". An empty rest still
// leaves "f1: ", so a kind that wants no line at all has to test for that before calling.
QString withUid(const FieldValue& value, const QString& rest)
{
    return value.fieldUid() + QStringLiteral(": ") + rest;
}

// Null for a field of another class; callers read that as a field without prefix or suffix, not as
// an error.
const QuantitySchemaField::Settings* quantitySettings(const SchemaField& field)
{
    const auto* quantity = dynamic_cast<const QuantitySchemaField*>(&field);
    return quantity ? &quantity->settings() : nullptr;
}

// The finite test is needed because truncating infinity gives infinity again, which would
// otherwise count as whole.
bool isWhole(double value)
{
    return std::isfinite(value) && std::trunc(value) == value;
}

//! A whole number without ".0", else the general form.
QString summaryNumber(double value)
{
    QString text = QString::fromStdString(generalNumberText(value));
    // Both tests matter: 5 arrives as "5.0" and becomes "5", while 1e21 is whole too but arrives
    // as "1e+21", which has no ".0" to cut.
    if (isWhole(value) && text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

} // namespace

// The prefix and suffix belong to the field's settings, not to the stored text, and are joined
// without added spaces. A field of another class, or one with neither set, shows the text alone.
QString TextFieldValue::display(const CollectionEnvironment&) const
{
    const auto* text = dynamic_cast<const TextSchemaField*>(field().get());
    const QString prefix = text ? text->settings().prefix.value_or(QString()) : QString();
    const QString suffix = text ? text->settings().suffix.value_or(QString()) : QString();
    return prefix + m_text + suffix;
}

QString TextFieldValue::summary(const CollectionEnvironment&) const
{
    // Quotes mark where the stored text begins and ends, so an empty text still shows as "". The
    // field's prefix and suffix are left out here.
    return withUid(*this, QLatin1Char('"') + m_text + QLatin1Char('"'));
}

QString SelectFieldValue::display(const CollectionEnvironment&) const
{
    return valuetexts::optionLabel(*field(), m_text);
}

QString SelectFieldValue::summary(const CollectionEnvironment& environment) const
{
    return withUid(*this, display(environment));
}

QString StatusValue::display(const CollectionEnvironment&) const
{
    return valuetexts::optionLabel(*field(), m_text);
}

QString StatusValue::summary(const CollectionEnvironment&) const
{
    // Carries the stored text itself, while display() and the summary of SelectFieldValue go
    // through the option's label.
    return withUid(*this, m_text);
}

QString ContactValue::display(const CollectionEnvironment& environment) const
{
    return valuetexts::contactNameOrBlank(m_text, environment);
}

QString ContactValue::summary(const CollectionEnvironment& environment) const
{
    const QString shown = display(environment);
    // Without a name to show, the whole line is empty instead of a uid with nothing after it;
    // callers must expect an empty summary.
    return shown.isEmpty() ? QString() : withUid(*this, shown);
}

QString TeamMemberValue::display(const CollectionEnvironment& environment) const
{
    return memberName(m_text, environment);
}

QString TeamMemberValue::summary(const CollectionEnvironment& environment) const
{
    return withUid(*this, display(environment));
}

QString MultiSelectFieldValue::display(const CollectionEnvironment&) const
{
    return *remoteText();
}

QString MultiSelectFieldValue::summary(const CollectionEnvironment& environment) const
{
    return withUid(*this, display(environment));
}

QString MultiContactValue::display(const CollectionEnvironment& environment) const
{
    QStringList names;
    for (const QString& uid : m_uids) {
        // Blank uids are skipped before the name lookup, so they leave no stray ", " in the list.
        // A list of only blank uids gives an empty text, which summary() turns into no line.
        if (!uid.trimmed().isEmpty())
            names << contactName(uid, environment);
    }
    return names.join(kJoin);
}

QString MultiContactValue::summary(const CollectionEnvironment& environment) const
{
    const QString shown = display(environment);
    return shown.isEmpty() ? QString() : withUid(*this, shown);
}

QString MultiPersonFieldValue::display(const CollectionEnvironment& environment) const
{
    QStringList names;
    // Unlike the contact list, this one names each stored uid, blank ones included, so the count
    // of names equals the count of uids.
    for (const QString& uid : m_uids)
        names << memberName(uid, environment);
    return names.join(kJoin);
}

QString MultiPersonFieldValue::summary(const CollectionEnvironment& environment) const
{
    return withUid(*this, display(environment));
}

QString NumberFieldValue::display(const CollectionEnvironment& environment) const
{
    QString text = valuetexts::formatNumber(m_number, environment);
    const auto* settings = quantitySettings(*field());
    if (settings && settings->suffix) {
        const QString& suffix = *settings->suffix;
        // Ensures one space between number and suffix: "kg" and " kg" both give "5 kg" for a
        // number shown as "5". An empty suffix adds only a space, which the trim below removes.
        text += suffix.startsWith(QLatin1Char(' ')) ? suffix : QLatin1Char(' ') + suffix;
    }
    return text.trimmed();
}

QString NumberFieldValue::summary(const CollectionEnvironment& environment) const
{
    QString text = summaryNumber(m_number);
    // Uses the unit's symbol, not the field's suffix that display() shows. A unit the environment
    // doesn't know, or one without a symbol, leaves the bare number.
    if (const auto known = unit(environment); known && known->symbol)
        text += QLatin1Char(' ') + *known->symbol;
    return withUid(*this, text);
}

// Returns what stands before the amount, with any space it needs already included, because
// display() joins the two directly.
QString PriceValue::currencyBefore(const CollectionEnvironment& environment) const
{
    const auto* settings = quantitySettings(*field());
    const QString prefix = settings ? settings->prefix.value_or(QString()) : QString();
    const QString code = m_currency.trimmed();
    // A prefix is the field's currency: a value drafted or synced in another one shows
    // its own rather than a wrong one.
    if (code.isEmpty() || prefix.trimmed().isEmpty() || valuetexts::namesCurrency(prefix, code, environment))
        return prefix;
    // Reached only when the value has a currency and the field's prefix names a different one.
    // With prefix "$" and code "EUR" the result is the symbol found for EUR, or "EUR " with a
    // space when there is none.
    const std::optional<QString> symbol = valuetexts::currencySymbol(code, environment);
    return symbol ? *symbol : code + QLatin1Char(' ');
}

QString PriceValue::display(const CollectionEnvironment& environment) const
{
    // The trim touches only the outer ends, so the space after a currency code used in place of a
    // symbol stays.
    return (currencyBefore(environment) + valuetexts::formatNumber(m_amount, environment, true)).trimmed();
}

QString PriceValue::summary(const CollectionEnvironment&) const
{
    // Whole amounts drop their decimals and others get exactly two: 5 gives "5" and 2.5 gives
    // "2.50". The decimal point here doesn't depend on the user's country, unlike display().
    const QString amount = isWhole(m_amount) ? summaryNumber(m_amount) : QString::number(m_amount, 'f', 2);
    return withUid(*this, m_currency + QLatin1Char(' ') + amount);
}

QString BooleanValue::display(const CollectionEnvironment&) const
{
    return m_flag ? QStringLiteral("true") : QStringLiteral("false");
}

QString BooleanValue::summary(const CollectionEnvironment& environment) const
{
    return withUid(*this, display(environment));
}

QString DateFieldValue::display(const CollectionEnvironment&) const
{
    return valuetexts::shownDate(*field(), m_date);
}

QString DateFieldValue::summary(const CollectionEnvironment&) const
{
    // The day is taken after conversion to local time, so an instant near midnight can fall on
    // another date than it has in UTC. The time of day is dropped, also for fields that store one.
    return withUid(*this, valueread::localTime(m_date).date().toString(Qt::ISODate));
}

QString LocationValue::display(const CollectionEnvironment&) const
{
    return m_address;
}

QString LocationValue::summary(const CollectionEnvironment&) const
{
    return withUid(*this, m_address);
}

QString FileValue::display(const CollectionEnvironment& environment) const
{
    QStringList names;
    for (const files::RemoteFile& file : m_files) {
        // The address stands in for a missing name. It is built from the storage endpoint when one
        // is set, else the stored one is used; a file with neither name nor address is left out of
        // the list.
        const QString address =
            environment.storageEndpoint.isEmpty() ? file.storedUrl : file.url(environment.storageEndpoint);
        const QString name = file.name.isEmpty() ? address : file.name;
        if (!name.isEmpty())
            names << name;
    }
    return names.join(kJoin);
}

QString FileValue::summary(const CollectionEnvironment&) const
{
    return withUid(*this, QString::number(m_files.size()) + QStringLiteral(" file(s)"));
}

} // namespace pellum::collection
