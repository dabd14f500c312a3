/*
 * Guards the device's address book behind the contacts permission and turns bursts of its change
 * notifications into single callbacks. Initialising comes first: until it succeeds, reads answer
 * an empty list and no changes are subscribed to.
 */
#include "services/contact/data/DeviceContactRepository.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <utility>

namespace pellum::contact {

using corelink::host::PermissionStatus;

DeviceContactRepository::DeviceContactRepository(DeviceContactPorts ports) : m_ports(std::move(ports))
{
    requirePorts("DeviceContactRepository",
                 {{"permissionStatus", bool(m_ports.permissionStatus)}, {"addressBook", m_ports.addressBook != nullptr}});
}

DeviceContactRepository::~DeviceContactRepository() = default;

Future<void> DeviceContactRepository::initialize()
{
    if (m_initialized)
        co_return;
    PermissionStatus status = PermissionStatus::unauthorised;
    // Taken before the wait: the repository may be destroyed meanwhile, and the check after it
    // returns before any member is touched.
    std::weak_ptr<int> alive = m_lifetime;
    try {
        Future<PermissionStatus> asking = m_ports.permissionStatus();
        status = co_await asking;
    } catch (...) {
        throw StateError("Phone book access not usable: " + errorText(std::current_exception()));
    }
    if (alive.expired())
        co_return;
    if (status != PermissionStatus::authorised && status != PermissionStatus::limited)
        throw StateError("Phone book access not usable: " + corelink::host::toString(status).toStdString());
    // Two overlapping calls can both pass the first check before either finishes; this flag keeps
    // the second from subscribing again.
    if (!m_subscribed && m_ports.subscribeToChanges) {
        m_ports.subscribeToChanges([this, alive = std::weak_ptr<int>(m_lifetime)] {
            if (!alive.expired())
                addressBookChanged();
        });
    }
    m_subscribed = true;
    m_initialized = true;
}

Future<std::vector<corelink::contact::DeviceContact>> DeviceContactRepository::readAll()
{
    if (!isInitialized())
        return Future<std::vector<corelink::contact::DeviceContact>>::ready({});
    return m_ports.addressBook->readAll();
}

void DeviceContactRepository::addressBookChanged()
{
    const std::uint64_t mine = ++m_notifications;
    // With notifications at 0 s and 1.5 s, the first timer fires at 2 s, finds the counter at 2
    // instead of its own 1 and does nothing; the second calls back at 3.5 s.
    async::Clock::schedule(kChangeDebounce, [this, mine, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.expired() || mine != m_notifications)
            return;
        if (m_changeCallback)
            m_changeCallback();
    });
}

} // namespace pellum::contact
