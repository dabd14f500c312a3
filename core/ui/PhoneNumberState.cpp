/*
 * Keeps a country, the local digits and the complete number in step, in both directions. start
 * loads the countries and splits the number set by the caller; edits and country choices go
 * through write, which joins the parts again, publishes the result and starts a validation. Until
 * the first split has ended, m_initializing makes typed edits be ignored and outside numbers be
 * stored without a split.
 */
#include "core/ui/PhoneNumberState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "core/utils/Validators.h"

#include <phonenumbers/phonenumberutil.h>

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace pellum::ui {

using utils::CountriesUtil;
using utils::CountryDetector;

namespace {

QString dialDigits(const std::optional<QString>& phoneCode)
{
    return phoneCode.value_or(QString()).remove(u'+').trimmed();
}

// The region ZZ means that none is assumed, so the number must name its own country; the digits
// get a plus sign in front for that reason.
bool knownToNumberingPlan(const QString& combined)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util->Parse("+" + combined.toStdString(), "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return false;
    return util->IsValidNumber(number);
}

} // namespace

PhoneNumberState::PhoneNumberState(QObject* parent)
    : QObject(parent), m_country(CountryDetector::getCurrentCountryInfoSync())
{
}

PhoneNumberState::~PhoneNumberState() = default;

// The code +44 with local 20 79 gives 442079. Without local digits the result is empty, so a dial
// code alone never counts as a number.
QString PhoneNumberState::combine(const std::optional<QString>& phoneCode, const QString& local)
{
    const QString digits = CountriesUtil::digitsOf(local);
    return digits.isEmpty() ? QString() : dialDigits(phoneCode) + digits;
}

// 442079 with code +44 gives 2079; digits that do not begin with the code come back whole.
QString PhoneNumberState::localPart(const QString& digits, const std::optional<QString>& phoneCode)
{
    const QString code = dialDigits(phoneCode);
    return !code.isEmpty() && digits.startsWith(code) ? digits.mid(code.size()) : digits;
}

Future<std::optional<QString>> PhoneNumberState::validate(QString combined, QString label, bool required)
{
    Future<std::optional<QString>> basic = utils::Validators::validatePhoneNumber(combined, label, required);
    std::optional<QString> message = co_await basic;
    // No message means valid. An empty optional number stops here, before the numbering plan would
    // refuse it.
    if (message || combined.trimmed().isEmpty())
        co_return message;
    if (!knownToNumberingPlan(CountriesUtil::digitsOf(combined)))
        co_return (label.isEmpty() ? QStringLiteral("Phone number") : label) + QStringLiteral(" is not a valid phone number");
    co_return std::nullopt;
}

int PhoneNumberState::maxLength() const
{
    return m_country.maxPhoneLength.value_or(utils::Validators::kDefaultMaxPhoneDigits);
}

// A value equal to the combined number, such as this object's own edit coming back through a
// binding, is not split again.
void PhoneNumberState::setFullNumber(const QString& number)
{
    if (number == m_full)
        return;
    m_full = number;
    emit fullNumberChanged();
    // Changed from outside while editing: split again.
    if (!m_initializing && m_full != combined())
        async::detach(split(m_full), "phone number split");
}

void PhoneNumberState::start() { m_started = run(); async::detach(m_started, "phone input start"); }

// A failure to load the countries is logged and the split still runs, so initializing can end in
// that case too.
Future<void> PhoneNumberState::run()
{
    try {
        Future<QList<utils::CountryInfoModel>> loading = CountriesUtil::getCountries();
        co_await guarded(this, loading);
        const QString current = CountryDetector::getCurrentCountryCode();
        if (const auto found = CountriesUtil::findByCode(current))
            m_country = *found;
        emit changed();
    } catch (...) {
        qCDebug(lcUi).noquote() << "AppPhoneInput: Error in _loadCountries: "
                                       + QString::fromStdString(pellum::errorText(std::current_exception()));
    }
    Future<void> splitting = split(m_full);
    co_await splitting;
}

Future<void> PhoneNumberState::split(QString number)
{
    const QString trimmed = number.trimmed();
    const QString digits = CountriesUtil::digitsOf(trimmed);
    // With no number the current country stays as it is; just the local part is emptied.
    if (trimmed.isEmpty()) {
        m_local.clear();
        m_initializing = false;
        emit changed();
        co_return;
    }
    try {
        Future<utils::CountryInfoModel> detecting = CountryDetector::detectCountryFromPhoneNumber(trimmed);
        const utils::CountryInfoModel country = co_await guarded(this, detecting);
        m_country = country;
        m_local = localPart(digits, country.phoneCode);
        qCDebug(lcUi).noquote() << "PhoneDebug: AppPhoneInput - detected" << country.code << "local" << m_local;
    } catch (...) {
        qCWarning(lcUi) << "AppPhoneInput initialization failed";
        // Without a detected country the digits are all kept as the local part.
        m_local = digits;
    }
    m_initializing = false;
    emit changed();
}

void PhoneNumberState::write()
{
    const QString number = combined();
    qCDebug(lcUi).noquote() << "PhoneDebug: AppPhoneInput - written" << number;
    if (number != m_full) {
        // Stored before the signal, so a binding that writes the value back finds it equal and
        // returns early.
        m_full = number;
        emit fullNumberChanged();
    }
    emit edited(number);
    revalidate();
}

void PhoneNumberState::revalidate()
{
    // Checks may finish out of order; only the one started last may set the error.
    const int generation = ++m_validation;
    const Future<std::optional<QString>> checking = validate(combined(), m_label, m_required);
    checking.onComplete([self = QPointer<PhoneNumberState>(this), checking, generation] {
        if (!self || generation != self->m_validation || checking.hasError())
            return;
        self->m_error = checking.result();
        emit self->changed();
    });
}

void PhoneNumberState::editLocal(const QString& text)
{
    if (m_initializing)
        return;
    const QString digits = CountriesUtil::digitsOf(text).left(maxLength());
    // Equal digits still go on when the complete number differs from the combined one, so that it
    // is written.
    if (digits == m_local && combined() == m_full)
        return;
    m_local = digits;
    emit changed();
    write();
}

void PhoneNumberState::chooseCountry(const QString& code)
{
    const auto found = CountriesUtil::findByCode(code);
    if (!found)
        return;
    m_country = *found;
    emit changed();
    write();
}

} // namespace pellum::ui
