/*
 * Checks the helpers behind the sign-in forms: input validation, text lookup and the resend
 * countdown. The validators return a text key, or an empty string for valid input, and the text
 * table turns such a key into wording. The countdown runs on a fake clock, so its seconds pass
 * without real waiting.
 */
#include "core/async/Clock.h"
#include "features/auth/AuthTexts.h"
#include "features/auth/AuthValidation.h"
#include "features/auth/ResendCountdown.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using pellum::auth::AuthTexts;
using pellum::auth::AuthValidation;
using pellum::auth::ResendCountdown;

TEST(AuthValidation, EmailTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "auth.email_login.errors.email_required"},
        {"   ", "auth.email_login.errors.email_required"},
        {"a@b", "auth.email_login.errors.invalid_email"},
        {"a@@b.c", "auth.email_login.errors.invalid_email"},
        {"@b.c", "auth.email_login.errors.invalid_email"},
        {"a@b.", "auth.email_login.errors.invalid_email"},
        {"a@b.c", ""},
        {" a@b.c ", ""},
        {"first.last@mail.example.org", ""},
    };
    for (const auto& [input, key] : cases)
        EXPECT_EQ(AuthValidation::emailError(QString::fromLatin1(input)), QString::fromLatin1(key)) << input;
}

// Length and format have separate keys: "12a456" has six characters and fails on the letter, while
// " 123456 " passes because the blanks are not counted.
TEST(AuthValidation, CodeTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "auth.otp_verification.errors.otp_required"},
        {"12345", "auth.otp_verification.errors.invalid_otp_length"},
        {"1234567", "auth.otp_verification.errors.invalid_otp_length"},
        {"12a456", "auth.otp_verification.errors.invalid_otp_format"},
        {" 123456 ", ""},
    };
    for (const auto& [input, key] : cases)
        EXPECT_EQ(AuthValidation::codeError(QString::fromLatin1(input)), QString::fromLatin1(key)) << input;
}

TEST(AuthTexts, EveryValidationKeyHasATextAndTheTimerTakesSeconds)
{
    // These are the keys the two tables above expect. A new validation key has to be added here by
    // hand to be covered.
    for (const char* key : {"auth.email_login.errors.email_required", "auth.email_login.errors.invalid_email",
                            "auth.otp_verification.errors.otp_required",
                            "auth.otp_verification.errors.invalid_otp_length",
                            "auth.otp_verification.errors.invalid_otp_format"})
        EXPECT_TRUE(AuthTexts::contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(AuthTexts::t(QStringLiteral("auth.otp_verification.resend_code_timer"), QStringLiteral("39")),
              QStringLiteral("Resend code in 39s"));
    // An unknown key comes back unchanged, so a missing text shows up as its key.
    EXPECT_EQ(AuthTexts::t(QStringLiteral("auth.missing")), QStringLiteral("auth.missing"));
}

TEST(ResendCountdown, CountsFortySecondsAndRestartsFromFull)
{
    pellum::async::FakeClock clock;
    ResendCountdown countdown;
    countdown.restart();
    EXPECT_EQ(countdown.secondsLeft(), 40);
    clock.advance(1000ms);
    EXPECT_EQ(countdown.secondsLeft(), 39);
    clock.advance(38000ms);
    EXPECT_EQ(countdown.secondsLeft(), 1);
    clock.advance(1000ms);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    clock.advance(5000ms);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    // Reaching zero ends the ticking, so an expired countdown leaves no timer behind.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    countdown.restart();
    // Ten whole seconds have passed, giving 30, and the next tick is half a second away.
    clock.advance(10500ms);
    EXPECT_EQ(countdown.secondsLeft(), 30);
    countdown.restart(); // the old ticks must not keep counting
    // A tick left from the first run would fall due after 500 ms and bring this to 38.
    clock.advance(1000ms);
    EXPECT_EQ(countdown.secondsLeft(), 39);
}

} // namespace
