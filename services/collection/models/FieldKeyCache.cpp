/*
 * Turns field names into keys and remembers them, so no key is handed out twice by one cache.
 * Results depend on call order, so reserve() has to run before the generateKey() calls it should
 * affect.
 */
#include "services/collection/models/FieldKeyCache.h"

namespace pellum::collection {

void FieldKeyCache::reserve(const QStringList& keys)
{
    for (const QString& key : keys)
        m_used.insert(key);
}

QString FieldKeyCache::generateKey(const QString& name, int index)
{
    const QString lower = name.toLower();
    QString key;
    key.reserve(lower.size());
    bool inRun = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        // Only ASCII passes, so accented letters act as separators: "Größe (cm)" becomes
        // "gr_e_cm".
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            key += c;
            inRun = false;
        } else if (!inRun) {
            key += QLatin1Char('_');
            inRun = true;
        }
    }
    qsizetype end = key.size();
    while (end > 0 && key[end - 1] == QLatin1Char('_'))
        --end;
    qsizetype start = 0;
    while (start < end && key[start] == QLatin1Char('_'))
        ++start;
    key = key.mid(start, end - start);
    if (key.isEmpty())
        key = QStringLiteral("field_") + QString::number(index);

    if (!m_used.contains(key)) {
        m_used.insert(key);
        return key;
    }
    const QString suffixed = key + QLatin1Char('_') + QString::number(index);
    QString candidate = suffixed;
    // With "name" taken, index 3 gives "name_3", then "name_3_2". The set is finite, so a free key
    // is always found.
    for (int n = 2; m_used.contains(candidate); ++n)
        candidate = suffixed + QLatin1Char('_') + QString::number(n);
    m_used.insert(candidate);
    return candidate;
}

} // namespace pellum::collection
