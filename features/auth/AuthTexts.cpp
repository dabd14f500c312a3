/*
 * Looks up the English texts of the sign-in screens by dotted key in one fixed table. t() falls
 * back to the key itself when there is no entry and can fill in a single argument, while
 * contains() tells whether an entry exists. The table is not changed after it is built.
 */
#include "features/auth/AuthTexts.h"

#include <QtCore/QHash>

namespace pellum::auth {

namespace {

// The function-local static is built on the first call, which C++ makes thread-safe, and lives
// until the program ends, so the returned reference stays valid for callers.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> s_table = {
        {QStringLiteral("auth.email_login.title"), QStringLiteral("Sign in using email")},
        {QStringLiteral("auth.email_login.subtitle"), QStringLiteral("Sign in to Pellum using your email address")},
        {QStringLiteral("auth.email_login.email_label"), QStringLiteral("Email address")},
        {QStringLiteral("auth.email_login.email_hint"), QStringLiteral("Enter your email address")},
        {QStringLiteral("auth.email_login.get_started"), QStringLiteral("Get started")},
        {QStringLiteral("auth.email_login.errors.email_required"), QStringLiteral("Email is required")},
        {QStringLiteral("auth.email_login.errors.invalid_email"), QStringLiteral("Please enter a valid email address")},
        {QStringLiteral("auth.by_continuing"), QStringLiteral("By continuing, you agree to our")},
        {QStringLiteral("common.back"), QStringLiteral("Back")},
        {QStringLiteral("auth.terms_of_service"), QStringLiteral("Terms of Service")},
        {QStringLiteral("auth.and"), QStringLiteral("and")},
        {QStringLiteral("auth.privacy_policy"), QStringLiteral("Privacy Policy")},
        {QStringLiteral("auth.terms_url"), QStringLiteral("https://pellum.app/terms")},
        {QStringLiteral("auth.privacy_url"), QStringLiteral("https://pellum.app/privacy")},
        {QStringLiteral("auth.otp_verification.email_title"), QStringLiteral("Verify your email address")},
        {QStringLiteral("auth.otp_verification.email_subtitle"), QStringLiteral("Enter the 6-digit code sent to")},
        {QStringLiteral("auth.otp_verification.didnt_receive_code"), QStringLiteral("Didn't receive the code?")},
        {QStringLiteral("auth.otp_verification.resend_code_timer"), QStringLiteral("Resend code in {}s")},
        {QStringLiteral("auth.otp_verification.resend_code"), QStringLiteral("Resend code")},
        {QStringLiteral("auth.otp_verification.code_resent"), QStringLiteral("Verification code has been resent")},
        {QStringLiteral("auth.otp_verification.errors.otp_required"), QStringLiteral("OTP code is required")},
        {QStringLiteral("auth.otp_verification.errors.invalid_otp_length"), QStringLiteral("OTP code must be 6 digits")},
        {QStringLiteral("auth.otp_verification.errors.invalid_otp_format"),
         QStringLiteral("OTP code must contain only numbers")},
    };
    return s_table;
}

} // namespace

QString AuthTexts::t(const QString& key, const QString& arg)
{
    // An unknown key is returned as the text, so a missing entry shows up on screen as its key
    // rather than as a blank.
    const auto it = table().constFind(key);
    QString text = it == table().constEnd() ? key : *it;
    // Tests for null, not empty: a null arg leaves "{}" in the text, while an empty but non-null
    // one removes it. With "30", the resend timer text becomes "Resend code in 30s". Every "{}"
    // gets the same value.
    if (!arg.isNull())
        text.replace(QStringLiteral("{}"), arg);
    return text;
}

// Tells a real entry from the fallback, which t() alone does not reveal.
bool AuthTexts::contains(const QString& key) { return table().contains(key); }

} // namespace pellum::auth
