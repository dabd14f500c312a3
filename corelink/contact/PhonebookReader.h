#pragma once

#include "corelink/NativeCoreApi.h"
#include "corelink/contact/PhonebookContact.h"
#include "core/async/Future.h"

#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink::contact {

//! \brief One contact as the device's contact store gives it.
struct DeviceContact
{
    std::optional<std::string> id;
    std::optional<std::string> displayName;
    std::vector<PhonebookPhone> phones;
    std::vector<std::string> emails;
};

//! \brief The device's contact store: usable only once the user granted access.
class DeviceContactStore
{
public:
    virtual ~DeviceContactStore() = default;
    virtual bool isInitialized() const = 0;
    //! All contacts in the device's order.
    virtual Future<std::vector<DeviceContact>> readAll() = 0;
};

//! \brief Answers the core's phone-book callback from a device contact store.
//!
//! Absent while the store is not initialised (the phone book is unavailable, which is not
//! the same as empty); a failing read is logged, reported and goes back to the core as
//! the callback's error output.
class PhonebookReader
{
public:
    //! \a store must outlive every puller made from this reader.
    explicit PhonebookReader(DeviceContactStore& store) : m_store(store) {}

    Future<std::optional<std::vector<PhonebookContact>>> pull();
    //! A puller for registerPhonebookPuller.
    NativeCoreApi::PhonebookPuller puller();

    //! Identifier or "", trimmed display name or absent.
    static PhonebookContact toPhonebookContact(const DeviceContact& contact);

private:
    DeviceContactStore& m_store;
};

} // namespace pellum::corelink::contact
