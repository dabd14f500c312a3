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

const QString kJoin = QStringLiteral(", ");

QString withUid(const FieldValue& value, const QString& rest)
{
    return value.fieldUid() + QStringLiteral(": ") + rest;
}

const QuantitySchemaField::Settings* quantitySettings(const SchemaField& field)
{
    const auto* quantity = dynamic_cast<const QuantitySchemaField*>(&field);
    return quantity ? &quantity->settings() : nullptr;
}

bool isWhole(double value)
{
    return std::isfinite(value) && std::trunc(value) == value;
}

//! A whole number without ".0", else the general form.
QString summaryNumber(double value)
{
    QString text = QString::fromStdString(generalNumberText(value));
    if (isWhole(value) && text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString TextFieldValue::display() const
{
    const auto* text = dynamic_cast<const TextSchemaField*>(field().get());
    const QString prefix = text ? text->settings().prefix.value_or(QString()) : QString();
    const QString suffix = text ? text->settings().suffix.value_or(QString()) : QString();
    return prefix + m_text + suffix;
}

QString TextFieldValue::summary() const
{
    return withUid(*this, QLatin1Char('"') + m_text + QLatin1Char('"'));
}

QString SelectFieldValue::display() const
{
    return valuetexts::optionLabel(*field(), m_text);
}

QString SelectFieldValue::summary() const
{
    return withUid(*this, display());
}

QString StatusValue::display() const
{
    return valuetexts::optionLabel(*field(), m_text);
}

QString StatusValue::summary() const
{
    return withUid(*this, m_text);
}

QString ContactValue::display() const
{
    return valuetexts::contactNameOrBlank(m_text);
}

QString ContactValue::summary() const
{
    const QString shown = display();
    return shown.isEmpty() ? QString() : withUid(*this, shown);
}

QString TeamMemberValue::display() const
{
    return memberName(m_text);
}

QString TeamMemberValue::summary() const
{
    return withUid(*this, display());
}

QString MultiSelectFieldValue::display() const
{
    return *remoteText();
}

QString MultiSelectFieldValue::summary() const
{
    return withUid(*this, display());
}

QString MultiContactValue::display() const
{
    QStringList names;
    for (const QString& uid : m_uids) {
        if (!uid.trimmed().isEmpty())
            names << contactName(uid);
    }
    return names.join(kJoin);
}

QString MultiContactValue::summary() const
{
    const QString shown = display();
    return shown.isEmpty() ? QString() : withUid(*this, shown);
}

QString MultiPersonFieldValue::display() const
{
    QStringList names;
    for (const QString& uid : m_uids)
        names << memberName(uid);
    return names.join(kJoin);
}

QString MultiPersonFieldValue::summary() const
{
    return withUid(*this, display());
}

QString NumberFieldValue::display() const
{
    QString text = valuetexts::formatNumber(m_number);
    const auto* settings = quantitySettings(*field());
    if (settings && settings->suffix) {
        const QString& suffix = *settings->suffix;
        text += suffix.startsWith(QLatin1Char(' ')) ? suffix : QLatin1Char(' ') + suffix;
    }
    return text.trimmed();
}

QString NumberFieldValue::summary() const
{
    QString text = summaryNumber(m_number);
    if (const auto known = unit(); known && known->symbol)
        text += QLatin1Char(' ') + *known->symbol;
    return withUid(*this, text);
}

QString PriceValue::display() const
{
    const auto* settings = quantitySettings(*field());
    const QString prefix = settings ? settings->prefix.value_or(QString()) : QString();
    return (prefix + valuetexts::formatNumber(m_amount, true)).trimmed();
}

QString PriceValue::summary() const
{
    const QString amount = isWhole(m_amount) ? summaryNumber(m_amount) : QString::number(m_amount, 'f', 2);
    return withUid(*this, m_currency + QLatin1Char(' ') + amount);
}

QString BooleanValue::display() const
{
    return m_flag ? QStringLiteral("true") : QStringLiteral("false");
}

QString BooleanValue::summary() const
{
    return withUid(*this, display());
}

QString DateFieldValue::display() const
{
    return valuetexts::shownDate(*field(), m_date);
}

QString DateFieldValue::summary() const
{
    return withUid(*this, valueread::localTime(m_date).date().toString(Qt::ISODate));
}

QString LocationValue::display() const
{
    return m_address;
}

QString LocationValue::summary() const
{
    return withUid(*this, m_address);
}

QString FileValue::display() const
{
    QStringList names;
    for (const files::RemoteFile& file : m_files) {
        const QString name = file.name.isEmpty() ? file.storedUrl : file.name;
        if (!name.isEmpty())
            names << name;
    }
    return names.join(kJoin);
}

QString FileValue::summary() const
{
    return withUid(*this, QString::number(m_files.size()) + QStringLiteral(" file(s)"));
}

} // namespace pellum::collection
