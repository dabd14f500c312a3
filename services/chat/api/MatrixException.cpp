#include "services/chat/api/MatrixException.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::chat {

namespace {

std::string describe(const QString& errcode, const QString& error, int statusCode)
{
    return "MatrixException: [" + std::to_string(statusCode) + "] " + errcode.toStdString() + " - "
           + error.toStdString();
}

} // namespace

MatrixException::MatrixException(QString errcode, QString error, int statusCode, std::optional<int> retryAfterMs)
    : RecoverableError(describe(errcode, error, statusCode)), m_errcode(std::move(errcode)), m_error(std::move(error)),
      m_statusCode(statusCode), m_retryAfterMs(retryAfterMs)
{
}

MatrixException MatrixException::fromResponse(int statusCode, const QByteArray& body)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return MatrixException(QStringLiteral("M_UNKNOWN"),
                               QStringLiteral("Failed to parse error response: ") + QString::fromUtf8(body), statusCode);
    const QJsonObject o = doc.object();
    const QString errcode = o.value(QLatin1String("errcode")).isString() ? o.value(QLatin1String("errcode")).toString()
                                                                         : QStringLiteral("M_UNKNOWN");
    const QString error = o.value(QLatin1String("error")).isString() ? o.value(QLatin1String("error")).toString()
                                                                     : QStringLiteral("Unknown error");
    std::optional<int> retryAfter;
    if (statusCode == 429 && o.value(QLatin1String("retry_after_ms")).isDouble())
        retryAfter = o.value(QLatin1String("retry_after_ms")).toInt();
    return MatrixException(errcode, error, statusCode, retryAfter);
}

bool MatrixException::isAuthenticationError() const
{
    static const char* const kCodes[] = {"M_UNKNOWN_TOKEN", "M_MISSING_TOKEN",    "M_UNAUTHORIZED",  "M_FORBIDDEN",
                                         "M_USER_DEACTIVATED", "M_USER_LOCKED", "M_USER_SUSPENDED"};
    for (const char* code : kCodes)
        if (m_errcode == QLatin1String(code))
            return true;
    return false;
}

} // namespace pellum::chat
