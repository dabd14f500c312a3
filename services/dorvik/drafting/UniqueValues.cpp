/*
 * Finds the fields of a draft that are marked unique and whose value another record of the same
 * collection already holds. findClashes reduces the draft's value to a key with normalise and
 * compares that key first with the records passed in, then with candidates fetched through
 * _filterFor. The filter just narrows what is fetched; holds decides on a clash in both searches,
 * so the two agree on what counts as equal. A value without a key takes no part. Nothing is kept
 * between calls.
 */
#include "services/dorvik/drafting/UniqueValues.h"

#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/agents/RecordLookups.h"

#include <QtCore/QRegularExpression>

namespace pellum::dorvik {

namespace unique_values_local {

using namespace collection;

// Shared by textKey and _longestRun, so that both cut a text at the same places. The class covers
// letters and digits of any script.
const QRegularExpression& notLetterOrDigit()
{
    static const QRegularExpression pattern(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return pattern;
}

//! Two decimals in fixed notation. Every double is rounded from its exact binary value,
//! so 2.005 (stored as 2.00499...) is "2.00"; a negative amount that rounds to zero is
//! "0.00", the key of zero.
QString twoDecimals(double value)
{
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

// "A-12" gives "a12", so "a 12" and "A/12" are equal to it. "A-1" leaves two characters and gets
// no key. Code points are counted, not UTF-16 units, so a letter stored as a surrogate pair counts
// once.
std::optional<QString> textKey(const QString& text)
{
    QString key = text.toLower();
    key.remove(notLetterOrDigit());
    if (key.toUcs4().size() < 3)
        return std::nullopt;
    return key;
}

// Gives the first value filed for the field, or null when the record has none. The pointer does
// not own the value, so the record must outlive its use.
const FieldValue* valueOf(const Record& record, const QString& fieldUid)
{
    for (const FieldValuePtr& value : record.values()) {
        if (value->fieldUid() == fieldUid)
            return value.get();
    }
    return nullptr;
}

std::optional<QString> keyOf(const Record& record, const QString& fieldUid)
{
    const FieldValue* value = valueOf(record, fieldUid);
    return value ? UniqueValues::normalise(*value) : std::nullopt;
}

// The uid test keeps a draft of a stored record from clashing with that record itself. The key is
// worked out last, once the cheaper tests have passed. A record without a key for the field never
// matches, because an empty optional is unequal to any string.
bool holds(const Record& other, const Record& draft, const SchemaField& field, const QString& key)
{
    return other.uid() != draft.uid() && other.collectionUid() == draft.collectionUid()
           && keyOf(other, field.uid()) == key;
}

} // namespace unique_values_local

std::optional<QString> UniqueValues::normalise(const collection::FieldValue& value)
{
    using namespace unique_values_local;
    if (const auto* text = dynamic_cast<const TextFieldValue*>(&value))
        return textKey(text->text());
    // 12.5 in EUR becomes "12.50|EUR", so the same amount in another currency is a different
    // value.
    if (const auto* price = dynamic_cast<const PriceValue*>(&value))
        return twoDecimals(price->amount()) + QLatin1Char('|') + price->currency();
    // A number without a unit ends in a bare "|": 3 becomes "3.00|" and differs from 3 with a
    // named unit.
    if (const auto* number = dynamic_cast<const NumberFieldValue*>(&value))
        return twoDecimals(number->number()) + QLatin1Char('|') + number->unitId().value_or(QString());
    if (const auto* contact = dynamic_cast<const ContactValue*>(&value)) {
        // Without this, two contact values that are both empty would count as repeats of each
        // other.
        if (contact->text().isEmpty())
            return std::nullopt;
        return contact->text();
    }
    return std::nullopt;
}

// "INV-2024/0815" splits into "INV", "2024" and "0815"; the last two are equally long, so "0815"
// is returned. Letter case is kept as written. The result is empty for a text without letters or
// digits, but findClashes calls this only for texts that have a key.
QString UniqueValues::_longestRun(const QString& text)
{
    QString longest;
    for (const QString& piece : text.split(unique_values_local::notLetterOrDigit(), Qt::SkipEmptyParts)) {
        if (piece.size() >= longest.size())
            longest = piece;
    }
    return longest;
}

collection::FieldValuePtr UniqueValues::_filterFor(const collection::SchemaFieldPtr& field,
                                                   const collection::FieldValue& value, const QString& collectionUid)
{
    using namespace collection;
    const FieldValue::Common common = filterCommon(field, collectionUid);
    // The field's type and the value's class must agree. When they do not, the case breaks out to
    // the null at the end and findClashes makes no lookup for that field.
    switch (field->type()) {
    case FieldType::text:
        if (const auto* text = dynamic_cast<const TextFieldValue*>(&value))
            return std::make_shared<TextFieldFilter>(common, std::nullopt, _longestRun(text->text()));
        break;
    // The bounds carry no unit, so a record with the same number in another unit may come back;
    // holds rejects it by its key.
    case FieldType::number:
        if (const auto* number = dynamic_cast<const NumberFieldValue*>(&value))
            return std::make_shared<NumberFieldFilter>(common, std::nullopt, number->number() - 0.005,
                                                       number->number() + 0.005);
        break;
    case FieldType::price:
        if (const auto* price = dynamic_cast<const PriceValue*>(&value))
            return std::make_shared<PriceFieldFilter>(common, std::nullopt, price->amount() - 0.005, price->amount() + 0.005);
        break;
    case FieldType::contact:
        if (const auto* contact = dynamic_cast<const ContactValue*>(&value))
            return std::make_shared<ContactFieldFilter>(common, contact->text(), std::nullopt);
        break;
    default:
        break;
    }
    return nullptr;
}

// The arguments are taken by value because this is a coroutine: its frame keeps them alive while a
// lookup is pending, and value points into the record held there.
Future<std::vector<UniqueClash>> UniqueValues::findClashes(collection::Record record, collection::Collection collection,
                                                           std::vector<collection::Record> known,
                                                           std::optional<std::set<QString>> keysToCheck,
                                                           std::set<QString> keysToSkip,
                                                           std::shared_ptr<RecordLookups> lookups)
{
    using namespace unique_values_local;
    std::vector<UniqueClash> clashes;
    for (const SchemaFieldPtr& field : collection.fields()) {
        // No keysToCheck means that all unique fields are compared, while an empty set means none.
        // A key in both sets is skipped.
        if (!field->unique() || keysToSkip.count(field->key()) || (keysToCheck && !keysToCheck->count(field->key())))
            continue;
        const FieldValue* value = valueOf(record, field->uid());
        const std::optional<QString> key = value ? normalise(*value) : std::nullopt;
        if (!key)
            continue;
        const Record* other = nullptr;
        // The first match in the given order is reported, so a field adds at most one clash.
        for (const Record& candidate : known) {
            if (holds(candidate, record, *field, *key)) {
                other = &candidate;
                break;
            }
        }
        if (other) {
            clashes.push_back({field, *other});
            continue;
        }
        const FieldValuePtr filter = _filterFor(field, *value, collection.uid());
        if (!filter)
            continue;
        std::vector<FieldValuePtr> filters{filter};
        // Named first: g++ 12 miscompiles a braced list inside a co_await expression.
        Future<std::vector<Record>> fetched = lookups->fetchRecords(collection, std::move(filters), std::nullopt, 0, kCandidates);
        // Lookups run one after another, each awaited before the next field is looked at, which
        // keeps the clashes in field order.
        const std::vector<Record> candidates = co_await fetched;
        for (const Record& candidate : candidates) {
            // Checked again in full, since a fetched record may be the draft's own stored version
            // or match the filter without having the same key.
            if (holds(candidate, record, *field, *key)) {
                clashes.push_back({field, candidate});
                break;
            }
        }
    }
    co_return clashes;
}

} // namespace pellum::dorvik
