#include "app/startup/ContactsAndPlaces.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/contact/FixtureContactStore.h"
#include "corelink/contact/PhonebookReader.h"
#include "core/async/Async.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatBridge.h"
#include "services/chat/service/ChatContacts.h"
#include "services/contact/data/CommittedContact.h"
#include "services/contact/data/DeviceContactRepository.h"
#include "services/contact/data/LocalContactService.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/location/service/BackendLocationService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"
#include "services/location/service/BackendPlaceProcedures.h"
#include "services/permissions/PermissionService.h"
#include "services/supabase/SupabaseService.h"

#include <QtCore/QDateTime>

namespace pellum::app {

namespace contacts_and_places {

QString signedInUser(const supabase::SupabaseService& backend)
{
    if (!backend.isInitialized())
        return {};
    return QString::fromStdString(backend.currentUserId().value_or(std::string()));
}

//! The native core's E.164 normaliser of \a phone read in \a region.
Future<std::optional<QString>> normalisePhone(corelink::NativeCore& core, QString phone, QString region)
{
    const std::optional<std::string> normalised = core.api().normalisePhoneE164(phone.toStdString(), region.toStdString());
    return Future<std::optional<QString>>::ready(normalised ? std::optional(QString::fromStdString(*normalised))
                                                            : std::nullopt);
}

//! The region's sources over the program: the settings' preferred country, the current
//! workspace, the chat engine's bridge accounts, the signed-in user and the device.
contact::ContactRegionSources regionSources(AccountsWiring& accounts, ChatWiring& chats,
                                            std::function<std::optional<QString>()> preferredCountry)
{
    contact::ContactRegionSources sources;
    sources.preferredCountry = std::move(preferredCountry);
    sources.workspaceCountry = [&accounts]() -> std::optional<QString> {
        const organisation::OrganisationService& workspaces = accounts.workspaces();
        if (!workspaces.hasCurrentOrganisation())
            return std::nullopt;
        return workspaces.currentOrganisation().country;
    };
    sources.bridges = [&chats] {
        std::vector<contact::BridgePhone> phones;
        if (!chats.hasService() || !chats.repository().hasBridges())
            return phones;
        for (const chat::ChatBridge& bridge : chats.repository().bridges().all())
            phones.push_back({bridge.state == chat::BridgeState::connected, bridge.phone.value_or(QString())});
        return phones;
    };
    sources.userPhone = [&accounts]() -> std::optional<QString> {
        const user::UserService& users = accounts.users();
        return users.hasUserData() ? users.userData().phone : std::nullopt;
    };
    sources.deviceCountry = [] { return utils::CountryDetector::getCurrentCountryCode(); };
    return sources;
}

//! The contact book as the chat service and its windows see it: a sync whose answer they do
//! not need, and the book's update callbacks; nothing once the book is gone.
class ChatContactBook final : public chat::ChatContacts
{
public:
    explicit ChatContactBook(contact::ContactService& book) : m_book(book), m_alive(book.lifetime()) {}

    Future<void> syncContacts() override
    {
        if (m_alive.expired())
            co_return;
        Future<bool> syncing = m_book.syncContacts();
        co_await syncing;
    }
    void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) override
    {
        if (!m_alive.expired())
            m_book.setContactsUpdatedCallback(key, std::move(callback));
    }
    // Chat windows are torn down after the program's services: a window leaving then has
    // no book to leave.
    void disposeContactsUpdatedCallback(const std::string& key) override
    {
        if (!m_alive.expired())
            m_book.disposeContactsUpdatedCallback(key);
    }

private:
    contact::ContactService& m_book;
    std::weak_ptr<const void> m_alive;
};

//! A commit's contacts as the contact book mirrors them: the readable elements, each stored
//! when this device does not hold it yet.
class CommittedContactBook final : public extraction::CommittedContactsTarget
{
public:
    explicit CommittedContactBook(contact::LocalContactService& book) : m_book(book) {}

    Future<void> mirrorCommitted(extraction::CommitRows rows) override
    {
        std::vector<contact::SupabaseContact> committed;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& row : rows)
            if (row)
                if (auto contact = contact::committedContactFrom(*row, now))
                    committed.push_back(std::move(*contact));
        Future<bool> mirroring = m_book.mirrorCommitted(std::move(committed));
        co_await mirroring;
    }

private:
    contact::LocalContactService& m_book;
};

//! The phone book of a desktop without a fixture: there is none to read.
class NoAddressBook final : public corelink::contact::DeviceContactStore
{
public:
    bool isInitialized() const override { return false; }
    Future<std::vector<corelink::contact::DeviceContact>> readAll() override
    {
        return Future<std::vector<corelink::contact::DeviceContact>>::ready({});
    }
};

//! The desktop has no geolocation of its own; a development run may give a position fixture
//! ("PELLUM_POSITION_FIXTURE", see FixturePositionSource).
std::shared_ptr<location::PositionSource> positionSource()
{
#ifndef PELLUM_SHIPPED
    const QString fixture = qEnvironmentVariable("PELLUM_POSITION_FIXTURE");
    if (!fixture.isEmpty())
        return std::make_shared<location::FixturePositionSource>(fixture);
#endif
    return std::make_shared<location::NoPositionSource>();
}

} // namespace contacts_and_places

QString ContactsAndPlaces::phoneBookFixture()
{
#ifdef PELLUM_SHIPPED
    return {};
#else
    return qEnvironmentVariable("PELLUM_PHONE_BOOK_FIXTURE");
#endif
}

ContactsAndPlaces::ContactsAndPlaces(supabase::SupabaseService& backend, database::DatabaseService& database,
                                     corelink::NativeCore& core, AccountsWiring& accounts, ChatWiring& chats,
                                     permissions::PermissionService& permissions,
                                     std::function<std::optional<QString>()> preferredCountry)
    : m_core(core), m_accounts(accounts)
{
    contact::DeviceContactPorts device;
    device.permissionStatus = [&permissions] { return permissions.contacts().getStatus(); };
    if (const QString fixture = phoneBookFixture(); !fixture.isEmpty()) {
        auto store = std::make_unique<corelink::contact::FixtureContactStore>(fixture);
        device.subscribeToChanges = [store = store.get()](std::function<void()> changed) {
            store->setChangeListener(std::move(changed));
        };
        m_addressBook = std::move(store);
    } else {
        m_addressBook = std::make_unique<contacts_and_places::NoAddressBook>();
    }
    device.addressBook = m_addressBook.get();
    m_device = std::make_unique<contact::DeviceContactRepository>(std::move(device));
    m_phonebookReader = std::make_unique<corelink::contact::PhonebookReader>(*m_device);

    m_staging = std::make_unique<contact::ContactStagingAreas>([this] { m_contacts->stagedContactsChanged(); });
    contact::LocalContactPorts ports;
    ports.connection = [db = &database] { return db->appConnection()(); };
    ports.workspaceUid = [this] { return currentWorkspace(); };
    ports.userId = [&backend] { return contacts_and_places::signedInUser(backend); };
    ports.inWriteTurn = database.writeQueue().turnPort();
    ports.stagedContact = [areas = m_staging.get()](const QString& uid) { return areas->lookup(uid); };
    ports.coreSync = [&core](QString workspaceUid, QString region) {
        return core.api().syncContacts(workspaceUid.toStdString(), region.toStdString());
    };
    ports.regionSources = contacts_and_places::regionSources(accounts, chats, std::move(preferredCountry));
    ports.loadCountries = [] { return utils::CountriesUtil::load(); };
    ports.coreNormalise = [&core](QString phone, QString region) {
        return contacts_and_places::normalisePhone(core, std::move(phone), std::move(region));
    };
    ports.onWorkspaceChanged = [this](const std::string& key, std::function<Future<void>()> callback) {
        m_accounts.workspaces().setCallback(key, std::move(callback), true);
    };
    ports.onUserChanged = [this](const std::string& key, std::function<void()> callback) {
        m_accounts.users().setCallback(key, std::move(callback));
    };
    ports.prepare = [this] { return startPhoneBook(); };
    // A phone book the start could not open is asked for once (while undecided) after the
    // first load, and read again whenever the program comes back to the front.
    ports.phoneBook.isOpen = [this] { return m_device->isInitialized(); };
    ports.phoneBook.permission = [&permissions](bool prompt) {
        return prompt ? permissions.contacts().requestAccessOnce(QStringLiteral("app_start"))
                      : permissions.contacts().getStatus();
    };
    ports.phoneBook.open = [this] { return m_device->initialize(); };
    ports.closeStaging = [areas = m_staging.get()] { areas->closeAll(); };
    // A workspace other than the loaded one also makes the next read reload: a sign-out
    // replaces the workspace service, and its successor holds no callback of the book.
    m_contacts = std::make_unique<contact::LocalContactService>(std::move(ports));
    // A change of the phone book (after its burst settled) brings the tables in step.
    m_device->setChangeCallback([contacts = m_contacts.get()] {
        async::detach(contacts->syncContacts(), "ContactService: sync after a phone book change");
    });

    m_places = std::make_unique<location::BackendLocationService>(
        location::backendPlaceProcedures([&backend]() -> supabase::SupabaseClient& { return backend.client(); }),
        std::make_shared<location::DeviceLocation>(contacts_and_places::positionSource(),
                                                   [] { return QDateTime::currentDateTimeUtc(); }));
}

// The phone book and the puller the core holds stay until the process ends: the core may
// still call the puller while the program shuts down.
ContactsAndPlaces::~ContactsAndPlaces()
{
    lifecycle::keepUntilExit(std::move(m_phonebookReader));
    lifecycle::keepUntilExit(std::move(m_device));
    lifecycle::keepUntilExit(std::move(m_addressBook));
}

contact::ContactService& ContactsAndPlaces::contacts()
{
    return *m_contacts;
}

std::shared_ptr<extraction::CommittedContactsTarget> ContactsAndPlaces::committedContacts()
{
    return std::make_shared<contacts_and_places::CommittedContactBook>(*m_contacts);
}

std::shared_ptr<chat::ChatContacts> ContactsAndPlaces::chatContacts()
{
    return std::make_shared<contacts_and_places::ChatContactBook>(*m_contacts);
}

location::LocationService& ContactsAndPlaces::places()
{
    return *m_places;
}

Future<void> ContactsAndPlaces::startPhoneBook()
{
    Future<void> registering = m_core.api().registerPhonebookPuller(m_phonebookReader->puller());
    co_await registering;
    try {
        Future<void> opening = m_device->initialize();
        co_await opening;
    } catch (...) {
        // Without access the core syncs without a phone book; nothing is lost.
        qCInfo(lcContacts).noquote() << logging::text("ContactService: the phone book is not read", std::current_exception());
    }
}

QString ContactsAndPlaces::currentWorkspace() const
{
    return m_accounts.currentWorkspaceUid().value_or(QString());
}

std::unique_ptr<contact::RunContactStaging> ContactsAndPlaces::openContactStaging()
{
    return std::make_unique<contact::RunContactStaging>(
        *m_staging, currentWorkspace(), [contacts = m_contacts.get()](QString phone) { return contacts->normalisePhone(std::move(phone)); });
}

} // namespace pellum::app
