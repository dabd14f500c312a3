/*
 * Settles which country's numbering applies to phone numbers written without a country code.
 * Control starts in the overload taking sources, which turns each callback into an optional code,
 * passing phone numbers through countryOfPhone, and hands the ordered list to the overload taking
 * candidates, which checks them against the country list. No state is kept here, so each call
 * reads its sources again.
 */
#include "services/contact/service/ContactRegion.h"

#include "core/utils/CountriesUtil.h"

namespace pellum::contact {

namespace contact_region {

//! \a read's answer, or none when it is unset or throws.
template<typename Read>
std::optional<QString> guarded(const Read& read)
{
    if (!read)
        return std::nullopt;
    try {
        return read();
    } catch (...) {
        // A source that cannot be read gives nothing; the next one decides.
        return std::nullopt;
    }
}

std::optional<QString> firstConnectedBridgeCountry(const std::vector<BridgePhone>& bridges)
{
    // The first connected bridge with a non-blank phone settles the answer, even when its number
    // maps to no country; later bridges are then not tried.
    for (const BridgePhone& bridge : bridges)
        if (bridge.connected && !bridge.phone.trimmed().isEmpty())
            return countryOfPhone(bridge.phone);
    return std::nullopt;
}

} // namespace contact_region

ResolvedRegion resolveRegion(const std::vector<RegionCandidate>& candidates, const QString& fallback)
{
    for (const RegionCandidate& candidate : candidates) {
        if (!candidate.value)
            continue;
        const QString code = candidate.value->trimmed().toUpper();
        if (utils::CountriesUtil::findByCode(code))
            return {code, candidate.label};
    }
    return {fallback.trimmed().toUpper(), QStringLiteral("fallback")};
}

std::optional<QString> countryOfPhone(const QString& phone)
{
    QString number = phone.trimmed();
    if (number.isEmpty())
        return std::nullopt;
    // A number without the plus is taken to start with its dial code: "49 30 123456" is looked up
    // as "+49 30 123456".
    if (!number.startsWith(u'+'))
        number.prepend(u'+');
    const std::optional<utils::CountryInfoModel> country = utils::CountriesUtil::countryForPhoneSync(number);
    return country ? std::optional<QString>(country->code) : std::nullopt;
}

ResolvedRegion resolveRegion(const ContactRegionSources& sources)
{
    using contact_region::guarded;
    const std::function<std::optional<QString>()> bridgeCountry = [&sources]() -> std::optional<QString> {
        return sources.bridges ? contact_region::firstConnectedBridgeCountry(sources.bridges()) : std::nullopt;
    };
    const std::function<std::optional<QString>()> userCountry = [&sources]() -> std::optional<QString> {
        const std::optional<QString> phone = sources.userPhone ? sources.userPhone() : std::nullopt;
        return phone ? countryOfPhone(*phone) : std::nullopt;
    };
    const std::function<std::optional<QString>()> device = [&sources]() -> std::optional<QString> {
        return sources.deviceCountry ? std::optional<QString>(sources.deviceCountry()) : std::nullopt;
    };
    // Read once and used twice, as the last candidate and as the fallback. When the device source
    // fails, the fallback is empty, so the resolved code can be an empty string.
    const std::optional<QString> deviceCode = guarded(device);
    // The whole list is built before any candidate is judged, so later sources are read even when
    // "preferred" wins.
    return resolveRegion({{QStringLiteral("preferred"), guarded(sources.preferredCountry)},
                          {QStringLiteral("organisation"), guarded(sources.workspaceCountry)},
                          {QStringLiteral("bridge_phone"), guarded(bridgeCountry)},
                          {QStringLiteral("user_phone"), guarded(userCountry)},
                          {QStringLiteral("device"), deviceCode}},
                         deviceCode.value_or(QString()));
}

} // namespace pellum::contact
