#include "features/auth/AuthValidation.h"

#include <QtCore/QRegularExpression>

namespace pellum::auth {

QString AuthValidation::emailError(const QString& email)
{
    static const QRegularExpression s_pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+$"));
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("auth.email_login.errors.email_required");
    if (!s_pattern.match(trimmed).hasMatch())
        return QStringLiteral("auth.email_login.errors.invalid_email");
    return {};
}

QString AuthValidation::codeError(const QString& code)
{
    static const QRegularExpression s_digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("auth.otp_verification.errors.otp_required");
    if (trimmed.size() != 6)
        return QStringLiteral("auth.otp_verification.errors.invalid_otp_length");
    if (!s_digits.match(trimmed).hasMatch())
        return QStringLiteral("auth.otp_verification.errors.invalid_otp_format");
    return {};
}

} // namespace pellum::auth
