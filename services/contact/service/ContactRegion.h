#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::contact {

//! One source of the phone region: its label ("preferred", "organisation", ...) and the
//! code it gives, none when it gives none.
struct RegionCandidate
{
    QString label;
    std::optional<QString> value;
};

//! The region phone numbers without a country code are read in, and the source that
//! decided it ("fallback" when none did).
struct ResolvedRegion
{
    QString code;
    QString label;
    bool operator==(const ResolvedRegion&) const = default;
};

//! A bridge account as the region reads it: whether it is connected, and its phone number.
struct BridgePhone
{
    bool connected = false;
    QString phone;
};

//! \brief Where the phone region is read from, in order of precedence. Any source may
//! throw, and an unset one gives nothing: each is read under its own guard, so one failing
//! source never hides the next.
struct ContactRegionSources
{
    //! The country the user chose in the app settings.
    std::function<std::optional<QString>()> preferredCountry;
    //! The current workspace's country; none without a current workspace.
    std::function<std::optional<QString>()> workspaceCountry;
    //! The bridge accounts in their order; the first connected one with a phone counts.
    std::function<std::vector<BridgePhone>()> bridges;
    //! The signed-in user's phone number.
    std::function<std::optional<QString>()> userPhone;
    //! The device's current country code; also the fallback.
    std::function<QString()> deviceCountry;
};

//! The first candidate whose value, trimmed and upper-cased, is the code of a country of
//! the loaded country list, with its label; else \a fallback trimmed and upper-cased with
//! the label "fallback" (even when the list does not know it).
ResolvedRegion resolveRegion(const std::vector<RegionCandidate>& candidates, const QString& fallback);

//! The code of the country of \a phone: the loaded country whose dial code is the longest
//! prefix of its digits ("+" added when missing); none for a blank number or no such
//! country.
std::optional<QString> countryOfPhone(const QString& phone);

//! Reads the five sources ("preferred", "organisation", "bridge_phone", "user_phone",
//! "device") under their own guards and resolves them with the device code as fallback.
//! Before the country list has loaded, no source is known and the answer is the fallback.
ResolvedRegion resolveRegion(const ContactRegionSources& sources);

} // namespace pellum::contact
