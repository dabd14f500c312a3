/*
 * Masks secrets by running four patterns over a copy of the text, one after another.
 */
#include "core/errors/SecretScrub.h"

#include <QtCore/QRegularExpression>

namespace pellum {

QString scrubSecrets(const QString& text)
{
    static const QString kScrubbed = QStringLiteral("[scrubbed]");
    // Query values of URLs: "?a=1&b=2" keeps the names.
    static const QRegularExpression query(QStringLiteral(R"(([?&][^=&#\s"']+=)[^&#\s"']*)"));
    // Group 1 keeps the word and its spacing, so "Bearer abc" becomes "Bearer [scrubbed]".
    static const QRegularExpression bearer(QStringLiteral(R"((\bBearer\s+)[^\s"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The lookahead passes over values already masked and the word Bearer. Without it,
    // "Authorization: Bearer [scrubbed]" would lose its scheme name too.
    static const QRegularExpression field(
        QStringLiteral(R"(((?:api[_-]?key|access[_-]?token|refresh[_-]?token|token|secret|password|authorization|x-api-key))"
                       R"(["']?\s*[:=]\s*["']?)(?!\[scrubbed\]|Bearer\b)[^\s"',;&}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression key(QStringLiteral(R"(\bsk-[A-Za-z0-9_\-]{8,})"));
    QString out = text;
    out.replace(query, QStringLiteral("\\1") + kScrubbed);
    out.replace(bearer, QStringLiteral("\\1") + kScrubbed);
    out.replace(field, QStringLiteral("\\1") + kScrubbed);
    // There is no group to keep here: the whole key is replaced, prefix included.
    out.replace(key, kScrubbed);
    return out;
}

} // namespace pellum
