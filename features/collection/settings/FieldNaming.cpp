/*
 * Finds field names that clash with none in a given list of fields. Names match once trimmed and
 * lowercased; the two resolvers gather that form into a set and count up until a numbered name is
 * missing from it. Nothing is reserved, so a caller that adds several fields has to pass a list
 * that already holds the earlier ones.
 */
#include "features/collection/settings/FieldNaming.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <limits>

namespace pellum::collection {

namespace {

QSet<QString> takenNames(const std::vector<SchemaFieldPtr>& fields)
{
    QSet<QString> taken;
    for (const SchemaFieldPtr& field : fields)
        if (field)
            taken.insert(field->name().trimmed().toLower());
    return taken;
}

QString firstFree(const QString& base, qint64 from, const QSet<QString>& taken)
{
    // Lower case serves the lookup alone and the result keeps the casing of the base: with "size
    // 2" taken, "Size" counted from 2 gives "Size 3".
    const QString lower = base.toLower();
    for (qint64 n = from;; ++n) {
        const QString number = QString::number(n);
        if (!taken.contains(lower + QLatin1Char(' ') + number))
            return base + QLatin1Char(' ') + number;
    }
}

} // namespace

bool fieldNameTaken(const QString& name, const QString& uid, const std::vector<SchemaFieldPtr>& fields)
{
    const QString wanted = name.trimmed().toLower();
    // Skipping the field's own uid lets it keep its name or change only the casing.
    for (const SchemaFieldPtr& field : fields)
        if (field && field->uid() != uid && field->name().trimmed().toLower() == wanted)
            return true;
    return false;
}

QString resolveUniqueFieldName(const QString& name, const std::vector<SchemaFieldPtr>& fields)
{
    const QString trimmed = name.trimmed();
    const QSet<QString> taken = takenNames(fields);
    if (!taken.contains(trimmed.toLower()))
        return trimmed;
    return firstFree(trimmed, 2, taken);
}

QString resolveDuplicateFieldName(const QString& name, const std::vector<SchemaFieldPtr>& fields)
{
    // The lazy first group leaves the whole run of digits to the second: "Size 12" splits into
    // "Size" and 12, so the search starts at 13.
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)\\s*(\\d+)$"));
    const QString trimmed = name.trimmed();
    QString base = trimmed;
    qint64 start = 2;
    if (const QRegularExpressionMatch match = trailingNumber.match(trimmed); match.hasMatch()) {
        bool ok = false;
        const qint64 number = match.captured(2).toLongLong(&ok);
        // A number at the top of the range has no next one; it stays part of the base.
        if (ok && number < std::numeric_limits<qint64>::max()) {
            base = match.captured(1);
            start = number + 1;
        }
    }
    return firstFree(base.trimmed(), start, takenNames(fields));
}

} // namespace pellum::collection
