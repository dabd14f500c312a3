/*
 * Collects the credentials of a request's headers and blanks them out of a text.
 */
#include "services/dorvik/inference/SecretMask.h"

#include <algorithm>

namespace pellum::dorvik {

QStringList credentialsOf(const HttpHeaders& headers)
{
    QStringList secrets;
    if (const auto auth = headers.value(QStringLiteral("Authorization"))) {
        const QString value = auth->trimmed();
        const qsizetype space = value.indexOf(QLatin1Char(' '));
        // For "Bearer abc123" both "abc123" and the whole value are listed, so a text that repeats
        // the token alone is masked too.
        if (space > 0)
            secrets << value.mid(space + 1).trimmed();
        secrets << value;
    }
    for (const char* name : {"x-api-key", "x-goog-api-key"})
        if (const auto key = headers.value(QString::fromLatin1(name)))
            secrets << key->trimmed();
    secrets.removeAll(QString());
    // Longest first, so a secret that contains another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

QString maskSecrets(QString text, const QStringList& secrets)
{
    // Replaces in list order, so longest first matters: "Bearer abc123" becomes one mask rather
    // than "Bearer ***".
    for (const QString& secret : secrets)
        if (secret.size() >= 4)
            text.replace(secret, QString::fromLatin1(kMaskedSecret));
    return text;
}

} // namespace pellum::dorvik
