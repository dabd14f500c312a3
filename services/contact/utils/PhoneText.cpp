#include "services/contact/utils/PhoneText.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <phonenumbers/phonenumberutil.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pellum::contact {

namespace phone_text {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

//! The key part of numbers read while no region is set.
const QString kNoRegion = QStringLiteral("-");

//! The current region and the E.164 answers; parsing a number costs tens of microseconds
//! and the chat renderer asks for the same few senders' numbers again and again.
struct State
{
    std::mutex mutex;
    std::optional<QString> region;
    QHash<QString, std::optional<QString>> cache;
};

State& state()
{
    static State s;
    return s;
}

std::optional<QString> currentRegion()
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.region;
}

std::optional<PhoneText::Parsed> parseIn(const QString& trimmed, const std::optional<QString>& region)
{
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    // "ZZ" is the parser's unknown region: only an international number parses then.
    const std::string caller = trimmed.startsWith(u'+') ? std::string("ZZ") : region->toStdString();
    if (util->Parse(trimmed.toStdString(), caller, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    if (!util->IsValidNumber(number))
        return std::nullopt;
    std::string regionCode;
    util->GetRegionCodeForNumber(number, &regionCode);
    std::string national;
    util->GetNationalSignificantNumber(number, &national);
    return PhoneText::Parsed{QString::fromStdString(regionCode), number.country_code(), QString::fromStdString(national)};
}

std::optional<PhoneText::Parsed> parseText(const QString& text, const std::optional<QString>& region)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (!trimmed.startsWith(u'+') && !region)
        return std::nullopt;
    try {
        return parseIn(trimmed, region);
    } catch (...) {
        // A parser failure of any kind is no number.
        return std::nullopt;
    }
}

//! The patterns, compiled once on first use.
struct Patterns
{
    //! A WhatsApp puppet's user id with the person's number.
    QRegularExpression puppetId{QStringLiteral("^@whatsapp_(\\d{6,15}):")};
    //! A text that is nothing but a phone number.
    QRegularExpression numberOnly{QStringLiteral("^\\+?[\\d\\s\\-().]{6,}$")};
    //! A run of at least six digits with single separators, not glued to a word or "+".
    QRegularExpression numberRun{QStringLiteral("(?<![\\w+])\\+?\\d(?:[ \\-().]?\\d){5,}(?!\\w)")};
    QRegularExpression digitGroup{QStringLiteral("\\d+")};
};

const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

//! The number of one run: the longest prefix ending with a digit group that is a number.
std::optional<QString> numberOfRun(const QString& run)
{
    std::vector<qsizetype> groupEnds;
    for (auto groups = patterns().digitGroup.globalMatch(run); groups.hasNext();)
        groupEnds.push_back(groups.next().capturedEnd(0));
    for (auto end = groupEnds.rbegin(); end != groupEnds.rend(); ++end)
        if (std::optional<QString> number = PhoneText::e164(run.left(*end)))
            return number;
    if (!currentRegion() && !run.startsWith(u'+'))
        return run;
    return std::nullopt;
}

} // namespace phone_text

QString PhoneText::Parsed::e164() const
{
    return u'+' + QString::number(countryCode) + nationalNumber;
}

std::optional<PhoneText::Parsed> PhoneText::parse(const QString& text)
{
    return phone_text::parseText(text, phone_text::currentRegion());
}

std::optional<QString> PhoneText::e164(const QString& text)
{
    phone_text::State& s = phone_text::state();
    QString key;
    std::optional<QString> region;
    {
        const std::lock_guard lock(s.mutex);
        if (static_cast<std::size_t>(s.cache.size()) > kCacheLimit)
            s.cache.clear();
        region = s.region;
        key = region.value_or(phone_text::kNoRegion) + u'|' + text;
        const auto cached = s.cache.constFind(key);
        if (cached != s.cache.cend())
            return *cached;
    }
    const std::optional<Parsed> parsed = phone_text::parseText(text, region);
    std::optional<QString> value = parsed ? std::optional<QString>(parsed->e164()) : std::nullopt;
    const std::lock_guard lock(s.mutex);
    s.cache.insert(key, value);
    return value;
}

std::optional<QString> PhoneText::isoOf(const QString& code)
{
    const std::string wanted = code.trimmed().toUpper().toStdString();
    if (wanted.empty())
        return std::nullopt;
    std::set<std::string> regions;
    phone_text::PhoneNumberUtil::GetInstance()->GetSupportedRegions(&regions);
    if (!regions.contains(wanted))
        return std::nullopt;
    return QString::fromStdString(wanted);
}

std::optional<QString> PhoneText::asNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!phone_text::patterns().numberOnly.match(trimmed).hasMatch())
        return std::nullopt;
    return e164(trimmed);
}

std::optional<QString> PhoneText::inMatrixId(const QString& userId)
{
    const QRegularExpressionMatch match = phone_text::patterns().puppetId.match(userId);
    if (!match.hasMatch())
        return std::nullopt;
    return e164(u'+' + match.captured(1));
}

QStringList PhoneText::findAll(const QString& text)
{
    QStringList found;
    for (auto runs = phone_text::patterns().numberRun.globalMatch(text); runs.hasNext();) {
        const std::optional<QString> number = phone_text::numberOfRun(runs.next().captured(0));
        if (number && !found.contains(*number))
            found.append(*number);
    }
    return found;
}

void PhoneText::setRegion(const std::optional<QString>& code)
{
    const std::optional<QString> region = code ? isoOf(*code) : std::nullopt;
    phone_text::State& s = phone_text::state();
    const std::lock_guard lock(s.mutex);
    s.region = region;
}

std::optional<QString> PhoneText::region()
{
    return phone_text::currentRegion();
}

std::size_t PhoneText::cacheSize()
{
    phone_text::State& s = phone_text::state();
    const std::lock_guard lock(s.mutex);
    return static_cast<std::size_t>(s.cache.size());
}

} // namespace pellum::contact
