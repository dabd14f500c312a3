#include "services/contact/utils/PhoneText.h"

#include "core/utils/CountryDetector.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <memory>
#include <mutex>
#include <string>

namespace pellum::contact {

namespace phone_text {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

//! Parsing a number costs tens of microseconds; the chat renderer asks for the same few
//! senders' numbers again and again.
class E164Cache
{
public:
    std::optional<std::optional<QString>> find(const QString& key) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_values.constFind(key);
        if (it == m_values.cend())
            return std::nullopt;
        return *it;
    }
    void store(const QString& key, std::optional<QString> value)
    {
        const std::lock_guard lock(m_mutex);
        m_values.insert(key, std::move(value));
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::optional<QString>> m_values;
};

E164Cache& e164Cache()
{
    static E164Cache cache;
    return cache;
}

std::optional<QString> parseE164(const QString& text, const QString& region)
{
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util->Parse(text.toStdString(), region.toStdString(), &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    if (!util->IsValidNumber(number))
        return std::nullopt;
    std::string formatted;
    util->Format(number, PhoneNumberUtil::E164, &formatted);
    return QString::fromStdString(formatted);
}

} // namespace phone_text

std::optional<QString> PhoneText::e164(const QString& text)
{
    return e164(text, utils::CountryDetector::getCurrentCountryCode());
}

std::optional<QString> PhoneText::e164(const QString& text, const QString& region)
{
    const QString key = region + u'\n' + text;
    auto& cache = phone_text::e164Cache();
    if (auto cached = cache.find(key))
        return *cached;
    std::optional<QString> value = phone_text::parseE164(text, region);
    cache.store(key, value);
    return value;
}

std::optional<QString> PhoneText::asNumber(const QString& text)
{
    static const QRegularExpression onlyNumber(QStringLiteral("^\\+?[\\d\\s\\-().]{6,}$"));
    const QString trimmed = text.trimmed();
    if (!onlyNumber.match(trimmed).hasMatch())
        return std::nullopt;
    return e164(trimmed);
}

std::optional<QString> PhoneText::inMatrixId(const QString& userId)
{
    static const QRegularExpression bridged(QStringLiteral("^@whatsapp_(\\d{6,15}):"));
    const QRegularExpressionMatch match = bridged.match(userId);
    if (!match.hasMatch())
        return std::nullopt;
    // The digits of a puppet id are the international number without its "+"; a number the
    // numbering plan does not know yet is still that person's number.
    const QString international = u'+' + match.captured(1);
    return e164(international).value_or(international);
}

QStringList PhoneText::findAll(const QString& text)
{
    using namespace phone_text;
    QStringList found;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumberMatcher matcher(*util, text.toStdString(), utils::CountryDetector::getCurrentCountryCode().toStdString(),
                               PhoneNumberMatcher::VALID, 100);
    while (matcher.HasNext()) {
        PhoneNumberMatch match;
        if (!matcher.Next(&match))
            break;
        std::string formatted;
        util->Format(match.number(), PhoneNumberUtil::E164, &formatted);
        const QString number = QString::fromStdString(formatted);
        if (!found.contains(number))
            found.append(number);
    }
    return found;
}

} // namespace pellum::contact
