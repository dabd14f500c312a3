#pragma once

#include "corelink/contact/PhonebookReader.h"
#include "corelink/host/PermissionStatus.h"
#include "core/async/Future.h"

#include <QtCore/QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellum::contact {

//! What the device's phone book needs of the program.
struct DeviceContactPorts
{
    //! The contacts permission's current state, read without asking. Required.
    std::function<Future<corelink::host::PermissionStatus>()> permissionStatus;
    //! The device's address book; it must outlive the repository. Required.
    corelink::contact::DeviceContactStore* addressBook = nullptr;
    //! Subscribes the given callback to the address book's change notifications; an unset
    //! port means the address book never reports changes.
    std::function<void(std::function<void()>)> subscribeToChanges;
};

//! \brief The device's phone book as the contact sync reads it: usable once the contacts
//! permission is authorised (or limited), and watched for changes from then on.
//!
//! A burst of change notifications is folded into one call of the change callback, 2 s
//! after the last of them (timed by the program's clock, which tests control). It stays
//! initialised, with its subscription, until the process ends; it has nothing to wipe.
//! As a DeviceContactStore it is what the phone-book puller reads. UI thread only.
class DeviceContactRepository final : public corelink::contact::DeviceContactStore
{
public:
    static constexpr std::chrono::milliseconds kChangeDebounce{2000};

    explicit DeviceContactRepository(DeviceContactPorts ports);
    ~DeviceContactRepository() override;

    //! Checks the contacts permission without prompting, then subscribes to changes (once).
    //! Fails with a StateError "Phone book access not usable: " and the status (or the
    //! error of asking) when it is neither authorised nor limited; a later call asks again.
    Future<void> initialize();
    //! True once initialize() succeeded, while the address book itself is readable.
    bool isInitialized() const override { return m_initialized && m_ports.addressBook->isInitialized(); }
    //! Every contact of the address book; empty, without touching it, while not
    //! initialised. Errors of the address book reach the caller.
    Future<std::vector<corelink::contact::DeviceContact>> readAll() override;

    //! Called (not awaited) once a burst of changes has settled; replaces the one before.
    void setChangeCallback(std::function<void()> callback) { m_changeCallback = std::move(callback); }

private:
    void addressBookChanged();

    DeviceContactPorts m_ports;
    bool m_initialized = false;
    bool m_subscribed = false;
    //! Counts notifications; a debounce timer fires only when none came after it was set.
    std::uint64_t m_notifications = 0;
    std::function<void()> m_changeCallback;
    //! Expires with the repository, so that a pending timer does nothing after it.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace pellum::contact
