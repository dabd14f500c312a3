#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink::contact {

//! \brief One number of a device contact, with the device's own normalised form if any.
struct PhonebookPhone
{
    std::string number;
    std::optional<std::string> normalizedNumber;

    bool operator==(const PhonebookPhone&) const = default;
    std::size_t hash() const;
};

//! \brief One device contact as the core receives it from the phone-book callback.
struct PhonebookContact
{
    //! Empty when the device gives no identifier.
    std::string id;
    //! Trimmed; absent when empty.
    std::optional<std::string> displayName;
    std::vector<PhonebookPhone> phones;
    std::vector<std::string> emails;

    bool operator==(const PhonebookContact&) const = default;
    std::size_t hash() const;
};

} // namespace pellum::corelink::contact
