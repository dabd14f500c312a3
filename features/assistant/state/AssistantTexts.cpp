/*
 * Fills the placeholders of a looked-up text and cuts a text to its first line. Both fillers start
 * from the plain lookup, so a key without a table is filled as itself.
 */
#include "features/assistant/state/AssistantTexts.h"

#include "core/utils/TextFormat.h"

namespace pellum::assistant {

QString AssistantTexts::t(const QString& key, const QStringList& args, const QVariantMap& named) const
{
    return utils::TextFormat::fillPlaceholders(t(key), args, named);
}

QString AssistantTexts::p(const QString& key, qint64 count, const QVariantMap& named) const
{
    return utils::TextFormat::fillPlaceholders(p(key, count), {}, named);
}

QString assistantFirstLine(const QString& text)
{
    // Trimming comes before the search so that leading blank lines don't count: "\n Hi \nyou"
    // gives "Hi".
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return end < 0 ? trimmed : trimmed.left(end).trimmed();
}

} // namespace pellum::assistant
