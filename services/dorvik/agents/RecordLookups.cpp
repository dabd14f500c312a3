#include "services/dorvik/agents/RecordLookups.h"

#include "services/database/convert/FtsQuery.h"

#include <QtCore/QRegularExpression>

namespace pellum::dorvik {

std::optional<std::string> textQueryRejection(const QString& query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression dateWord(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2})?$"));
    for (const QString& word : query.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        if (dateWord.match(word).hasMatch())
            return "Dates are not searched as text: put a date in `date`.";
    }
    const database::FtsQuery terms = database::buildFtsQuery(query);
    if (!terms.match && terms.shortTerms.isEmpty())
        return "`query` contains nothing searchable — use letters or digits.";
    return std::nullopt;
}

} // namespace pellum::dorvik
